// The diode bridge's per-sample kernel over a lane type (see
// circuit_lanes.h). The state S is a DiodeBridgeStage1975 itself (one
// channel) or a struct with the same clipper fields in lanes (both
// channels). Each lane runs its own Newton solve.
#pragma once

#include "dsp/models/circuit/circuit_kernel_isa.h"
#include "dsp/models/circuit/circuit_lanes.h"
#include "dsp/models/circuit/diode_bridge_stage_1975.h"

// The clipper's running state (the chaos oscillator runs at the host rate, on its own).
#define VURU_DIODE_BRIDGE_STATE(X) X(nodeVolts) X(prevNodeVolts) X(prevDrive) X(prevCharge) X(prevCurrent)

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
}  // namespace diode

// The branch exponentials e^(v/Vf) and e^(-v/Vr).
template <class T>
struct DiodeExps {
    T forward;
    T reverse;
};

template <class T>
VURU_CIRCUIT_INLINE DiodeExps<T> diodeExps(T v) noexcept {
    return {lanes::expCallFree(v / diode::kForwardVt), lanes::expCallFree(-v / diode::kReverseVt)};
}

template <class T>
VURU_CIRCUIT_INLINE T diodeShuntCurrent(T v, DiodeExps<T> e) noexcept {
    using namespace diode;
    return v * kParallelConductance + kForwardSat * (e.forward - 1.0) - kReverseSat * (e.reverse - 1.0);
}

template <class T>
VURU_CIRCUIT_INLINE T diodeShuntConductance(DiodeExps<T> e) noexcept {
    using namespace diode;
    return kParallelConductance + (kForwardSat / kForwardVt) * e.forward + (kReverseSat / kReverseVt) * e.reverse;
}

template <class T>
VURU_CIRCUIT_INLINE T diodeJunctionCharge(T v) noexcept {
    using namespace diode;
    return kLinearCap * v + kJunctionCharge * lanes::asinhCallFree(v / kJunctionVolts);
}

template <class T>
VURU_CIRCUIT_INLINE T diodeJunctionCapacitance(T v) noexcept {
    using namespace diode;
    const T r = v / kJunctionVolts;
    return kLinearCap + (kJunctionCharge / kJunctionVolts) / lanes::sqrt(1.0 + r * r);
}

// One clipper sample at rate fs.
template <class S, class T>
VURU_CIRCUIT_INLINE T diodeBridgeProcess(double fs, S& s, T input) noexcept {
    using namespace diode;
    using M = lanes::MaskOf<T>;
    const T u = kInputScale * lanes::clamp(lanes::finiteOrZero(input), -80.0, 80.0);
    // Previous-sample half of the trapezoidal current balance.
    const T constPart = -fs * s.prevCharge + 0.5 * (kSourceConductance * (s.nodeVolts - s.prevDrive) + s.prevCurrent);
    T v = lanes::clamp(2.0 * s.nodeVolts - s.prevNodeVolts, -2.5, 2.5);
    T i{};
    T q{};
    M done = lanes::maskAll<T>(false);  // i and q belong to the final v
    for (int iter = 0; iter < 4; ++iter) {
        const DiodeExps<T> e = diodeExps(v);
        i = diodeShuntCurrent(v, e);
        q = diodeJunctionCharge(v);
        const T r = fs * q + 0.5 * (kSourceConductance * (v - u) + i) + constPart;
        done = done || lanes::abs(r) < 1e-11;
        if (lanes::all(done)) break;
        const T di = diodeShuntConductance(e);
        const T slope = fs * diodeJunctionCapacitance(v) + 0.5 * (kSourceConductance + di);
        const T delta = lanes::clamp(r / slope, -0.45, 0.45);
        v = done ? v : lanes::clamp(v - delta, -3.5, 3.5);
    }
    if (!lanes::all(done)) {
        // Converged lanes sit where they were evaluated and get the same values.
        i = diodeShuntCurrent(v, diodeExps(v));
        q = diodeJunctionCharge(v);
    }
    s.prevCurrent = i;
    s.prevCharge = q;
    s.prevNodeVolts = s.nodeVolts;
    s.nodeVolts = v;
    s.prevDrive = u;
    return kOutputScale * v;
}

}  // namespace varnholt::dsp::circuit_kernels
