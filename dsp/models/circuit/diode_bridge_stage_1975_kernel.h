// The diode bridge's per-sample kernel over a lane type (see
// circuit_lanes.h). The state S is a DiodeBridgeStage1975 itself (one
// channel) or a struct with the same clipper fields in lanes (both
// channels). Each lane runs its own Newton solve.
#pragma once

#include <type_traits>

#include "dsp/models/circuit/circuit_kernel_isa.h"
#include "dsp/models/circuit/circuit_lanes.h"
#include "dsp/models/circuit/diode_bridge_stage_1975.h"

// The clipper's running state apart from predictorReady (the chaos
// oscillator runs at the host rate, on its own).
#define VURU_DIODE_BRIDGE_STATE(X) \
    X(nodeVolts) X(prevNodeVolts) X(prevDrive) X(prevCharge) X(prevCurrent) \
        X(predictorInverseSlope) X(predictorCurvature)

namespace varnholt::dsp::circuit_kernels {

namespace diode {
constexpr double kInputScale = 0.22;
constexpr double kSourceConductance = 1.0 / 2200.0;
constexpr double kParallelConductance = 1.0 / 15000.0;
constexpr double kForwardSat = 2.6e-4;
constexpr double kForwardVt = 0.34;
constexpr double kReverseSat = 3.2e-4;
constexpr double kReverseVt = 0.38;
constexpr double kLinearCap = 3.6e-9;
constexpr double kJunctionCharge = 5.525e-10;
constexpr double kJunctionVolts = 0.85;
constexpr double kOutputScale = 2.15;
// Multiplies instead of divisions at the head of each evaluation's chains.
constexpr double kInvForwardVt = 1.0 / kForwardVt;
constexpr double kInvReverseVt = 1.0 / kReverseVt;
constexpr double kInvJunctionVolts = 1.0 / kJunctionVolts;
}  // namespace diode

// The branch exponentials e^(v/Vf) and e^(-v/Vr).
template <class T>
struct DiodeExps {
    T forward;
    T reverse;
};

template <class T>
VURU_CIRCUIT_INLINE DiodeExps<T> diodeExps(T v) noexcept {
    if constexpr (std::is_same_v<T, double>) {
        // One channel: both exponentials in the two lanes of one register,
        // half the instructions (each lane is the scalar result bit for bit).
        const lanes::Pair e = lanes::expCallFree(lanes::Pair{v * diode::kInvForwardVt, v * -diode::kInvReverseVt});
        return {e[0], e[1]};
    } else {
        return {lanes::expCallFree(v * diode::kInvForwardVt), lanes::expCallFree(v * -diode::kInvReverseVt)};
    }
}

template <class T>
VURU_CIRCUIT_INLINE T diodeShuntCurrent(T v, DiodeExps<T> e) noexcept {
    using namespace diode;
    // Each term rounded on its own: which product the FMA kernel would fuse
    // depends on the surrounding code, and the stored current must equal
    // the element function's bit for bit.
    const T linear = lanes::rounded(v * kParallelConductance);
    const T forward = lanes::rounded(kForwardSat * (e.forward - 1.0));
    const T reverse = lanes::rounded(kReverseSat * (e.reverse - 1.0));
    return linear + forward - reverse;
}

template <class T>
VURU_CIRCUIT_INLINE T diodeShuntConductance(DiodeExps<T> e) noexcept {
    using namespace diode;
    return kParallelConductance + (kForwardSat / kForwardVt) * e.forward + (kReverseSat / kReverseVt) * e.reverse;
}

// The junction charge and sqrt(1 + (v / Vj)^2), which its slope reuses.
template <class T>
struct DiodeCharge {
    T charge;
    T root;
};

template <class T>
VURU_CIRCUIT_INLINE DiodeCharge<T> diodeJunctionChargeWithRoot(T v) noexcept {
    using namespace diode;
    const lanes::AsinhWithRoot<T> a = lanes::asinhWithRoot(v * kInvJunctionVolts);
    return {kLinearCap * v + kJunctionCharge * a.value, a.root};
}

template <class T>
VURU_CIRCUIT_INLINE T diodeJunctionCharge(T v) noexcept {
    return diodeJunctionChargeWithRoot(v).charge;
}

template <class T>
VURU_CIRCUIT_INLINE T diodeJunctionCapacitance(T v) noexcept {
    using namespace diode;
    const T r = v * kInvJunctionVolts;
    return kLinearCap + (kJunctionCharge / kJunctionVolts) / lanes::sqrt(1.0 + r * r);
}

// 1 / r'(v) for the current balance r, r' = fs C(v) + (G + i'(v)) / 2, from
// the branch exponentials and the charge's root at v: with C = Cl + (Qj / Vj)
// / root, one division over root instead of two. The terms without the
// exponentials are summed while those are still being computed, so only two
// multiply-adds stand between them and the division.
template <class T>
VURU_CIRCUIT_INLINE T diodeBalanceInverseSlope(double fs, DiodeExps<T> e, T root) noexcept {
    using namespace diode;
    const T rest = (fs * kLinearCap + 0.5 * (kSourceConductance + kParallelConductance)) * root +
                   fs * (kJunctionCharge / kJunctionVolts);
    const T forward = (0.5 * kForwardSat / kForwardVt) * root;
    const T reverse = (0.5 * kReverseSat / kReverseVt) * root;
    return root / (e.forward * forward + (e.reverse * reverse + rest));
}

// r''(v) / (2 r'(v)), the second-order term of the balance's Taylor series
// in units of the first: with q'' = -(Qj / Vj^2) x / root^3 for x = v / Vj
// and i'' = (Is_f / Vf^2) e^(v/Vf) - (Is_r / Vr^2) e^(-v/Vr).
template <class T>
VURU_CIRCUIT_INLINE T diodeBalanceCurvature(double fs, T v, DiodeExps<T> e, T root, T inverseSlope) noexcept {
    using namespace diode;
    const T x = v * kInvJunctionVolts;
    const T invRoot = 1.0 / root;
    const T chargeBend = (-kJunctionCharge / (kJunctionVolts * kJunctionVolts)) * x * (invRoot * invRoot * invRoot);
    const T currentBend = (kForwardSat / (kForwardVt * kForwardVt)) * e.forward -
                          (kReverseSat / (kReverseVt * kReverseVt)) * e.reverse;
    return (0.5 * inverseSlope) * (fs * chargeBend + 0.5 * currentBend);
}

// One clipper sample in parts (begin, up to four Newton steps, finish), so a
// caller can run independent work between the steps.
template <class T>
struct DiodeBridgeSolve {
    using M = lanes::MaskOf<T>;
    double fs;
    T u, constPart, v, i, q, root, r;
    DiodeExps<T> e;
    M done;
    int iter;

    template <class S>
    VURU_CIRCUIT_INLINE void begin(double rate, S& s, T input) noexcept {
        using namespace diode;
        fs = rate;
        u = kInputScale * lanes::clamp(lanes::finiteOrZero(input), -80.0, 80.0);
        // Previous-sample half of the trapezoidal current balance.
        constPart = -fs * s.prevCharge + 0.5 * (kSourceConductance * (s.nodeVolts - s.prevDrive) + s.prevCurrent);
        v = lanes::clamp(2.0 * s.nodeVolts - s.prevNodeVolts, -2.5, 2.5);
        const M predicted = s.predictorReady;
        if (lanes::any(predicted)) {
            // The last solution's stored charge and current belong to it, so
            // its residual for the new drive is the source term's change
            // alone; from there the balance's Taylor series to second order
            // (slope and bend stored with that solution) gives the start,
            // close enough that most samples converge at once.
            const T r0 = (0.5 * kSourceConductance) * (2.0 * s.nodeVolts - u - s.prevDrive) + s.prevCurrent;
            const T d0 = r0 * s.predictorInverseSlope;
            v = predicted ? lanes::clamp(s.nodeVolts - d0 - s.predictorCurvature * (d0 * d0), -2.5, 2.5) : v;
        }
        done = lanes::maskAll<T>(false);  // i and q belong to the final v
        iter = 0;
        evaluate();
    }

    VURU_CIRCUIT_INLINE void evaluate() noexcept {
        using namespace diode;
        e = diodeExps(v);
        i = diodeShuntCurrent(v, e);
        const DiodeCharge<T> c = diodeJunctionChargeWithRoot(v);
        q = c.charge;
        root = c.root;
        r = fs * q + 0.5 * (kSourceConductance * (v - u) + i) + constPart;
        done = done || lanes::abs(r) < 1e-11;
    }

    VURU_CIRCUIT_INLINE void step() noexcept {
        if (iter >= 4 || lanes::all(done)) return;
        const T delta = lanes::clamp(r * diodeBalanceInverseSlope(fs, e, root), -0.45, 0.45);
        v = done ? v : lanes::clamp(v - delta, -3.5, 3.5);
        if (++iter < 4) evaluate();
    }

    template <class S>
    VURU_CIRCUIT_INLINE T finish(S& s) noexcept {
        if (!lanes::all(done)) {
            // Converged lanes sit where they were evaluated and get the same values.
            e = diodeExps(v);
            i = diodeShuntCurrent(v, e);
            const DiodeCharge<T> c = diodeJunctionChargeWithRoot(v);
            q = c.charge;
            root = c.root;
        }
        // A solve that ran out of steps starts the next one from the extrapolation.
        s.predictorReady = done;
        s.predictorInverseSlope = diodeBalanceInverseSlope(fs, e, root);
        s.predictorCurvature = diodeBalanceCurvature(fs, v, e, root, s.predictorInverseSlope);
        s.prevCurrent = i;
        s.prevCharge = q;
        s.prevNodeVolts = s.nodeVolts;
        s.nodeVolts = v;
        s.prevDrive = lanes::rounded(u);
        return diode::kOutputScale * v;
    }
};

// One clipper sample at rate fs.
template <class S, class T>
VURU_CIRCUIT_INLINE T diodeBridgeProcess(double fs, S& s, T input) noexcept {
    DiodeBridgeSolve<T> solve;
    solve.begin(fs, s, input);
    for (int k = 0; k < 4; ++k) solve.step();
    return solve.finish(s);
}

}  // namespace varnholt::dsp::circuit_kernels
