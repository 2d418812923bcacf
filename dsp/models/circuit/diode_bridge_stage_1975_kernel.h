// The diode bridge's per-sample kernel over a lane type (see
// circuit_lanes.h). The state S is a DiodeBridgeStage1975 itself (one
// channel) or a struct with the same clipper fields in lanes (both
// channels). Each lane runs its own Newton solve.
#pragma once

#include "dsp/models/circuit/circuit_kernel_isa.h"
#include "dsp/models/circuit/circuit_lanes.h"
#include "dsp/models/circuit/diode_bridge_stage_1975.h"

// The clipper's running state apart from predictorReady (the chaos
// oscillator runs at the host rate, on its own).
#define VURU_DIODE_BRIDGE_STATE(X) \
    X(nodeVolts) X(prevNodeVolts) X(prevDrive) X(prevCharge) X(prevCurrent) X(predictorInverseSlope)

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
    return {lanes::expCallFree(v * diode::kInvForwardVt), lanes::expCallFree(v * -diode::kInvReverseVt)};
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

template <class T>
VURU_CIRCUIT_INLINE T diodeJunctionCharge(T v) noexcept {
    using namespace diode;
    return kLinearCap * v + kJunctionCharge * lanes::asinhCallFree(v * kInvJunctionVolts);
}

template <class T>
VURU_CIRCUIT_INLINE T diodeJunctionCapacitance(T v) noexcept {
    using namespace diode;
    const T r = v * kInvJunctionVolts;
    return kLinearCap + (kJunctionCharge / kJunctionVolts) / lanes::sqrt(1.0 + r * r);
}

// One clipper sample in parts (begin, up to four Newton steps, finish), so a
// caller can run independent work between the steps.
template <class T>
struct DiodeBridgeSolve {
    using M = lanes::MaskOf<T>;
    double fs;
    T u, constPart, v, i, q, r, lastInverseSlope;
    DiodeExps<T> e;
    M done, stepped;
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
            // One chord step from the last solution: the stored charge and
            // current belong to it, so its residual for the new drive is the
            // source term's change alone.
            const T r0 = (0.5 * kSourceConductance) * (2.0 * s.nodeVolts - u - s.prevDrive) + s.prevCurrent;
            v = predicted ? lanes::clamp(s.nodeVolts - r0 * s.predictorInverseSlope, -2.5, 2.5) : v;
        }
        done = lanes::maskAll<T>(false);  // i and q belong to the final v
        stepped = lanes::maskAll<T>(false);
        lastInverseSlope = T{};
        iter = 0;
        evaluate();
    }

    VURU_CIRCUIT_INLINE void evaluate() noexcept {
        using namespace diode;
        e = diodeExps(v);
        i = diodeShuntCurrent(v, e);
        q = diodeJunctionCharge(v);
        r = fs * q + 0.5 * (kSourceConductance * (v - u) + i) + constPart;
        done = done || lanes::abs(r) < 1e-11;
    }

    VURU_CIRCUIT_INLINE void step() noexcept {
        using namespace diode;
        if (iter >= 4 || lanes::all(done)) return;
        const T di = diodeShuntConductance(e);
        const T slope = fs * diodeJunctionCapacitance(v) + 0.5 * (kSourceConductance + di);
        // The slope is ready long before the residual: its reciprocal comes
        // off the critical chain, and the next sample's chord step reuses it.
        const T inverseSlope = 1.0 / slope;
        const T delta = lanes::clamp(r * inverseSlope, -0.45, 0.45);
        lastInverseSlope = done ? lastInverseSlope : inverseSlope;
        stepped = stepped || !done;
        v = done ? v : lanes::clamp(v - delta, -3.5, 3.5);
        if (++iter < 4) evaluate();
    }

    template <class S>
    VURU_CIRCUIT_INLINE T finish(S& s) noexcept {
        if (!lanes::all(done)) {
            // Converged lanes sit where they were evaluated and get the same values.
            i = diodeShuntCurrent(v, diodeExps(v));
            q = diodeJunctionCharge(v);
        }
        // A solve that ran out of steps starts the next one from the extrapolation.
        s.predictorInverseSlope = stepped ? lastInverseSlope : s.predictorInverseSlope;
        s.predictorReady = done && (stepped || s.predictorReady);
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
