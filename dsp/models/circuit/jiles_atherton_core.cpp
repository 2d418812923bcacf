/*
 * Runs the hysteresis model one field sample at a time, choosing at run time between an AVX2/FMA
 * build and a baseline build of the same inline kernels. configure() turns an alloy into the
 * constants the kernels read, so it has to run before any processing; the constructor does so with
 * the default alloy. Magnetization and the last field carry over from sample to sample, so samples
 * must arrive in time order.
 */
#include "dsp/models/circuit/jiles_atherton_core.h"

#include <cmath>

#include "dsp/common/numeric.h"
#include "dsp/models/circuit/circuit_fast_math.h"
#include "dsp/models/circuit/circuit_kernel_isa.h"
#include "dsp/models/circuit/jiles_atherton_core_kernel.h"

namespace varnholt::dsp {

namespace {

using circuit_kernels::coreStep;

// coreStep writes the new magnetization and field through its reference arguments, so the display
// point has to be set after it to show the current field.
VURU_CIRCUIT_INLINE double processKernel(JilesAthertonCore& c, double h) noexcept {
    const double out = coreStep(c, h, c.magnetization, c.lastField);
    circuit_kernels::setDisplayPoint(c, out);
    return out;
}

VURU_CIRCUIT_INLINE double susceptibilityKernel(const JilesAthertonCore& c, double h, double m,
                                                double direction) noexcept {
    return circuit_kernels::susceptibility(c, h, m, direction);
}

VURU_CIRCUIT_INLINE void langevinKernel(double x, double& l, double& dl) noexcept {
    circuit_kernels::langevin(x, l, dl);
}

double processBaseline(JilesAthertonCore& c, double h) noexcept { return processKernel(c, h); }
double susceptibilityBaseline(const JilesAthertonCore& c, double h, double m, double direction) noexcept {
    return susceptibilityKernel(c, h, m, direction);
}
void langevinBaseline(double x, double& l, double& dl) noexcept { langevinKernel(x, l, dl); }

#if VURU_CIRCUIT_HAS_AVX2_KERNELS
// Same body as the baseline, so a change to the kernel reaches both; call it only once
// useAvx2Fma() has returned true.
VURU_CIRCUIT_AVX2_FMA double processAvx2(JilesAthertonCore& c, double h) noexcept { return processKernel(c, h); }
VURU_CIRCUIT_AVX2_FMA double susceptibilityAvx2(const JilesAthertonCore& c, double h, double m,
                                                double direction) noexcept {
    return susceptibilityKernel(c, h, m, direction);
}
VURU_CIRCUIT_AVX2_FMA void langevinAvx2(double x, double& l, double& dl) noexcept { langevinKernel(x, l, dl); }
#endif

}  // namespace

void JilesAthertonCore::configure(const MagneticCoreAlloySpec& alloy) noexcept {
    ms = alloy.saturation;
    invMs = 1.0 / ms;
    // Scales the pull's tanh argument, which reaches 1 when the anhysteretic curve and M differ by
    // 2 % of Ms, 7000 A/m for the default alloy.
    directionGain = 1.0 / (0.02 * ms);
    a = alloy.shape;
    invA = 1.0 / a;
    alpha = alloy.coupling;
    k = alloy.pinning;
    c = alloy.reversibility;
    irreversibleGain = (1.0 - c) / k;
    // Equals 4 / Ms, the weight of H in the output.
    fieldWeight = 1.0 / (0.25 * ms);
    // A NaN or infinite M would spoil each later step, so it restarts from 0; lastField is kept.
    magnetization = std::isfinite(magnetization) ? clampValue(magnetization, -ms, ms) : 0.0;
}

// With lastField at 0, a first sample of 100 is integrated as a step from 0 to 100.
void JilesAthertonCore::clearState() noexcept {
    magnetization = 0.0;
    lastField = 0.0;
    displayH = 0.0f;
    displayB = 0.0f;
}

void JilesAthertonCore::evalLangevin(double x, double& l, double& dl) noexcept {
#if VURU_CIRCUIT_HAS_AVX2_KERNELS
    if (circuit_isa::useAvx2Fma()) return langevinAvx2(x, l, dl);
#endif
    langevinBaseline(x, l, dl);
}

double JilesAthertonCore::susceptibilityPrecompDh(double h, double m, double direction) const noexcept {
#if VURU_CIRCUIT_HAS_AVX2_KERNELS
    if (circuit_isa::useAvx2Fma()) return susceptibilityAvx2(*this, h, m, direction);
#endif
    return susceptibilityBaseline(*this, h, m, direction);
}

double JilesAthertonCore::processSample(double h) noexcept {
#if VURU_CIRCUIT_HAS_AVX2_KERNELS
    if (circuit_isa::useAvx2Fma()) return processAvx2(*this, h);
#endif
    return processBaseline(*this, h);
}

}  // namespace varnholt::dsp
