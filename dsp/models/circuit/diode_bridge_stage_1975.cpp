/*
 * Binds the diode bridge stage to the shared kernel functions, compiled in a baseline form and,
 * where available, an AVX2/FMA form, with the choice made at run time on every call. prepare sets
 * the rate and clears the state; it comes before processSample, which hands that rate and the
 * object itself to the kernel. The chaos feedback is a separate oscillator stepped by its own
 * call, and clearState resets it together with the solver.
 */
#include "dsp/models/circuit/diode_bridge_stage_1975.h"

#include <cmath>
#include <numbers>

#include "dsp/common/numeric.h"
#include "dsp/models/circuit/circuit_kernel_isa.h"
#include "dsp/models/circuit/diode_bridge_stage_1975_kernel.h"

namespace varnholt::dsp {

namespace {

using circuit_kernels::DiodeExps;

inline double finiteOrZero(double x) noexcept { return std::isfinite(x) ? x : 0.0; }

VURU_CIRCUIT_INLINE DiodeExps<double> diodeExps(double v) noexcept { return circuit_kernels::diodeExps(v); }

// The exponentials are passed in, so e must come from diodeExps at this same v.
VURU_CIRCUIT_INLINE double shuntCurrentKernel(double v, DiodeExps<double> e) noexcept {
    return circuit_kernels::diodeShuntCurrent(v, e);
}

VURU_CIRCUIT_INLINE double shuntConductanceKernel(DiodeExps<double> e) noexcept {
    return circuit_kernels::diodeShuntConductance(e);
}

VURU_CIRCUIT_INLINE double junctionChargeKernel(double v) noexcept { return circuit_kernels::diodeJunctionCharge(v); }

VURU_CIRCUIT_INLINE double junctionCapacitanceKernel(double v) noexcept {
    return circuit_kernels::diodeJunctionCapacitance(v);
}

double shuntCurrentBaseline(double v) noexcept { return shuntCurrentKernel(v, diodeExps(v)); }
double shuntConductanceBaseline(double v) noexcept { return shuntConductanceKernel(diodeExps(v)); }
double junctionChargeBaseline(double v) noexcept { return junctionChargeKernel(v); }
double junctionCapacitanceBaseline(double v) noexcept { return junctionCapacitanceKernel(v); }

#if VURU_CIRCUIT_HAS_AVX2_KERNELS
// The always_inline kernels are absorbed into these functions and so take on their target; reach
// them only through the macro below, which asks for the active kernel first.
VURU_CIRCUIT_AVX2_FMA double shuntCurrentAvx2(double v) noexcept { return shuntCurrentKernel(v, diodeExps(v)); }
VURU_CIRCUIT_AVX2_FMA double shuntConductanceAvx2(double v) noexcept { return shuntConductanceKernel(diodeExps(v)); }
VURU_CIRCUIT_AVX2_FMA double junctionChargeAvx2(double v) noexcept { return junctionChargeKernel(v); }
VURU_CIRCUIT_AVX2_FMA double junctionCapacitanceAvx2(double v) noexcept { return junctionCapacitanceKernel(v); }
#define VURU_DIODE_DISPATCH(name, v) (circuit_isa::useAvx2Fma() ? name##Avx2(v) : name##Baseline(v))
#else
#define VURU_DIODE_DISPATCH(name, v) name##Baseline(v)
#endif

}  // namespace

// The element functions run the same kernel as the solver, so they
// reproduce its stored charge and current exactly.
double DiodeBridgeStage1975::shuntCurrent(double v) noexcept { return VURU_DIODE_DISPATCH(shuntCurrent, v); }

double DiodeBridgeStage1975::shuntConductance(double v) noexcept { return VURU_DIODE_DISPATCH(shuntConductance, v); }

double DiodeBridgeStage1975::junctionCharge(double v) noexcept { return VURU_DIODE_DISPATCH(junctionCharge, v); }

double DiodeBridgeStage1975::junctionCapacitance(double v) noexcept {
    return VURU_DIODE_DISPATCH(junctionCapacitance, v);
}

// rate must be finite and above zero, as it is divided by unchecked.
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
    predictorInverseSlope = 1.0;
    predictorCurvature = 0.0;
    predictorReady = false;
    chaosPosition = 0.0;
    chaosVelocity = 0.0;
}

VURU_CIRCUIT_INLINE double DiodeBridgeStage1975::processKernel(double input) noexcept {
    return circuit_kernels::diodeBridgeProcess(sampleRate, *this, input);
}

double DiodeBridgeStage1975::processBaseline(double input) noexcept { return processKernel(input); }

#if VURU_CIRCUIT_HAS_AVX2_KERNELS
VURU_CIRCUIT_AVX2_FMA double DiodeBridgeStage1975::processAvx2(double input) noexcept { return processKernel(input); }
#else
// Still defined so that processSample links; useAvx2Fma() is false in this build.
double DiodeBridgeStage1975::processAvx2(double input) noexcept { return processKernel(input); }
#endif

double DiodeBridgeStage1975::processSample(double input) noexcept {
    return circuit_isa::useAvx2Fma() ? processAvx2(input) : processBaseline(input);
}

double DiodeBridgeStage1975::stepChaosFeedback(double signal, double amount, double dt) noexcept {
    // Written as a negation so a NaN amount also lands here. The state fades by 0.5 % per call,
    // whatever dt is: 1.0 falls to about 0.61 after 100 calls.
    if (!(amount > 0.05)) {
        chaosPosition *= 0.995;
        chaosVelocity *= 0.995;
        return signal;
    }
    constexpr double w0 = 2.0 * std::numbers::pi * 68.0;
    // clampValue lets NaN through, so non-finite values become 0 first; otherwise one bad sample
    // would stay in the stored state.
    const double d = clampValue(finiteOrZero(signal * amount), -2.5, 2.5);
    const double step = finiteOrZero(dt);
    double x = chaosPosition;
    double v = chaosVelocity;
    // Double-well Duffing force: negative linear, positive cubic stiffness.
    const double force = 0.85 * d + 0.65 * x - 1.15 * x * x * x;
    // The new v moves x below; using the old one would feed energy into the oscillation. With no
    // drive the force vanishes at x = 0 and near +-0.75.
    v = clampValue(v + step * (w0 * w0 * force - 0.38 * w0 * v), -18.0, 18.0);
    x = clampValue(x + step * v, -1.8, 1.8);
    chaosPosition = x;
    chaosVelocity = v;
    // Depth starts from 0 at the threshold, so crossing it makes no jump, and reaches its cap at
    // amount 1.3: 1.25 * 0.32 = 0.4.
    const double m = clampValue((amount - 0.05) * 0.32, 0.0, 0.4);
    return signal * (1.0 + m * x) + 0.18 * m * tanhPade(1.7 * x);
}

}  // namespace varnholt::dsp
