/*
 * Relaxes the triode stage to its zero-input operating point and advances it sample by sample
 * through the shared kernel. The two eval methods give reset the same tube equations the solve
 * uses, so the stored point is one the first sample can continue from.
 */
#include "dsp/models/circuit/tube_stage_12ax7.h"

#include <cmath>

#include "dsp/common/numeric.h"
#include "dsp/models/circuit/circuit_fast_math.h"
#include "dsp/models/circuit/circuit_kernel_isa.h"
#include "dsp/models/circuit/tube_stage_12ax7_kernel.h"

namespace varnholt::dsp {

void TubeStage12AX7::evalPlateCurrentAndPartials(double vpk, double vgk, double& ip, double& dIpDvpk,
                                                 double& dIpDvgk) const noexcept {
    circuit_kernels::triodePlate(*this, vpk, vgk, ip, dIpDvpk, dIpDvgk);
}

// At vgk = -0.2 V the kernel gets q = 0.01, hence 1.2 uA and a slope of 90 uA/V.
void TubeStage12AX7::evalGridCurrent(double vgk, double& ig, double& dIgDvgk) noexcept {
    circuit_kernels::triodeGrid(vgk, ig, dIgDvgk);
}

void TubeStage12AX7::reset() noexcept {
    double vs = 238.0;
    double vp = 155.0;
    double vk = 1.35;
    double vg = 0.0;
    double ip = 0.0, ig = 0.0, d0 = 0.0, d1 = 0.0;
    for (int pass = 0; pass < 120; ++pass) {
        evalPlateCurrentAndPartials(vp - vk, vg - vk, ip, d0, d1);
        vs += 0.25 * ((supplyVolts - ip * supplyResistorOhms) - vs);
        vp += 0.25 * ((vs - ip * plateLoadOhms) - vp);
        evalGridCurrent(vg - vk, ig, d0);
        vk += 0.25 * ((ip + ig) * cathodeResistorOhms - vk);
        vg += 0.25 * (-ig * kGridResistorOhms - vg);
    }
    supplyNodeVolts = vs;
    // Equal current and previous values make the linear extrapolation start exactly at the resting
    // point.
    plateVolts = prevPlateVolts = vp;
    cathodeVolts = prevCathodeVolts = vk;
    gridVolts = prevGridVolts = vg;
    couplingX = vp;
    // The first sample's input ramp starts here, at the zero input this point was solved for.
    prevInput = 0.0;
    couplingY = 0.0;
    for (double& x : predictorAdjugate) x = 0.0;
    predictorInvDet = 0.0;
    predictorStep = 0.0;
    predictorReady = false;
    evalPlateCurrentAndPartials(vp - vk, vg - vk, ip, d0, d1);
    plateCurrent = ip;
    evalGridCurrent(vg - vk, ig, d0);
    gridCurrent = ig;
}

VURU_CIRCUIT_INLINE double TubeStage12AX7::processKernel(double input) noexcept {
    return circuit_kernels::triodeProcess(*this, *this, input);
}

double TubeStage12AX7::processBaseline(double input) noexcept { return processKernel(input); }

#if VURU_CIRCUIT_HAS_AVX2_KERNELS
VURU_CIRCUIT_AVX2_FMA double TubeStage12AX7::processAvx2(double input) noexcept { return processKernel(input); }
#else
double TubeStage12AX7::processAvx2(double input) noexcept { return processKernel(input); }
#endif

// With the cathode at 1.35 V, an input above 1.10 V is solved as two half steps.
double TubeStage12AX7::processSample(double input) noexcept {
    return circuit_isa::useAvx2Fma() ? processAvx2(input) : processBaseline(input);
}

}  // namespace varnholt::dsp
