#include "dsp/models/circuit/diode_bridge_stage_1975.h"

#include <cmath>
#include <numbers>

#include "dsp/common/numeric.h"

namespace varnholt::dsp {

namespace {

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

inline double finiteOrZero(double x) noexcept { return std::isfinite(x) ? x : 0.0; }

}  // namespace

double DiodeBridgeStage1975::shuntCurrent(double v) noexcept {
    return v * kParallelConductance + kForwardSat * (std::exp(v / kForwardVt) - 1.0) -
           kReverseSat * (std::exp(-v / kReverseVt) - 1.0);
}

double DiodeBridgeStage1975::shuntConductance(double v) noexcept {
    return kParallelConductance + (kForwardSat / kForwardVt) * std::exp(v / kForwardVt) +
           (kReverseSat / kReverseVt) * std::exp(-v / kReverseVt);
}

double DiodeBridgeStage1975::junctionCharge(double v) noexcept {
    return kLinearCap * v + kJunctionCharge * std::asinh(v / kJunctionVolts);
}

double DiodeBridgeStage1975::junctionCapacitance(double v) noexcept {
    const double r = v / kJunctionVolts;
    return kLinearCap + (kJunctionCharge / kJunctionVolts) / std::sqrt(1.0 + r * r);
}

void DiodeBridgeStage1975::prepare(double rate) noexcept {
    sampleRate = rate;
    timeStep = 1.0 / rate;
    clearState();
}

void DiodeBridgeStage1975::clearState() noexcept {
    nodeVolts = 0.0;
    prevNodeVolts = 0.0;
    prevDrive = 0.0;
    prevCharge = 0.0;
    prevCurrent = 0.0;
    chaosPosition = 0.0;
    chaosVelocity = 0.0;
}

double DiodeBridgeStage1975::processSample(double input) noexcept {
    const double u = kInputScale * clampValue(finiteOrZero(input), -80.0, 80.0);
    const double fs = sampleRate;
    // Previous-sample half of the trapezoidal current balance.
    const double constPart = -fs * prevCharge + 0.5 * (kSourceConductance * (nodeVolts - prevDrive) + prevCurrent);
    double v = clampValue(2.0 * nodeVolts - prevNodeVolts, -2.5, 2.5);
    double i = 0.0;
    double q = 0.0;
    bool evaluated = false;  // i and q belong to the final v
    for (int iter = 0; iter < 4; ++iter) {
        const double ef = std::exp(v / kForwardVt);
        const double er = std::exp(-v / kReverseVt);
        i = v * kParallelConductance + kForwardSat * (ef - 1.0) - kReverseSat * (er - 1.0);
        q = junctionCharge(v);
        const double r = fs * q + 0.5 * (kSourceConductance * (v - u) + i) + constPart;
        if (std::fabs(r) < 1e-11) {
            evaluated = true;
            break;
        }
        const double di = kParallelConductance + (kForwardSat / kForwardVt) * ef + (kReverseSat / kReverseVt) * er;
        const double slope = fs * junctionCapacitance(v) + 0.5 * (kSourceConductance + di);
        const double delta = clampValue(r / slope, -0.45, 0.45);
        v = clampValue(v - delta, -3.5, 3.5);
    }
    if (!evaluated) {
        i = shuntCurrent(v);
        q = junctionCharge(v);
    }
    prevCurrent = i;
    prevCharge = q;
    prevNodeVolts = nodeVolts;
    nodeVolts = v;
    prevDrive = u;
    return kOutputScale * v;
}

double DiodeBridgeStage1975::stepChaosFeedback(double signal, double amount, double dt) noexcept {
    if (!(amount > 0.05)) {
        chaosPosition *= 0.995;
        chaosVelocity *= 0.995;
        return signal;
    }
    constexpr double w0 = 2.0 * std::numbers::pi * 68.0;
    const double d = clampValue(finiteOrZero(signal * amount), -2.5, 2.5);
    const double step = finiteOrZero(dt);
    double x = chaosPosition;
    double v = chaosVelocity;
    // Double-well Duffing force: negative linear, positive cubic stiffness.
    const double force = 0.85 * d + 0.65 * x - 1.15 * x * x * x;
    v = clampValue(v + step * (w0 * w0 * force - 0.38 * w0 * v), -18.0, 18.0);
    x = clampValue(x + step * v, -1.8, 1.8);
    chaosPosition = x;
    chaosVelocity = v;
    const double m = clampValue((amount - 0.05) * 0.32, 0.0, 0.4);
    return signal * (1.0 + m * x) + 0.18 * m * tanhPade(1.7 * x);
}

}  // namespace varnholt::dsp
