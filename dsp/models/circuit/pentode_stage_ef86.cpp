/*
 * Finds the pentode's resting point and advances the stage one sample at a time. The tube
 * equations and Newton solve come from the kernel header; here they are bound to one stage object.
 * reset loads matching voltages and currents with a cleared predictor, and each processSample
 * continues from the state the previous one left, so samples must arrive in time order.
 */
#include "dsp/models/circuit/pentode_stage_ef86.h"

#include <cmath>

#include "dsp/common/numeric.h"
#include "dsp/models/circuit/circuit_fast_math.h"
#include "dsp/models/circuit/circuit_kernel_isa.h"
#include "dsp/models/circuit/pentode_stage_ef86_kernel.h"

namespace varnholt::dsp {

namespace {

// Receives the out-parameters in reset, which reads only ip and ig2.
struct PentodeEval {
    double ip, ig2, dIpDvp, dIpDvg2, dIpDvk, dIg2Dvp, dIg2Dvg2, dIg2Dvk;
};

}  // namespace

void PentodeStageEF86::evalCurrentsAndPartials(double vp, double vg2, double vk, double vg1, double& ip,
                                               double& ig2, double& dIpDvp, double& dIpDvg2,
                                               double& dIpDvk, double& dIg2Dvp, double& dIg2Dvg2,
                                               double& dIg2Dvk) const noexcept {
    const circuit_kernels::PentodeCurrents<double> e = circuit_kernels::pentodeCurrents(*this, vp, vg2, vk, vg1);
    ip = e.ip;
    ig2 = e.ig2;
    dIpDvp = e.dIpDvp;
    dIpDvg2 = e.dIpDvg2;
    dIpDvk = e.dIpDvk;
    dIg2Dvp = e.dIg2Dvp;
    dIg2Dvg2 = e.dIg2Dvg2;
    dIg2Dvk = e.dIg2Dvk;
}

void PentodeStageEF86::reset() noexcept {
    double vp = 115.0;
    double vg2 = 138.0;
    double vk = 2.2;
    PentodeEval e{};
    for (int pass = 0; pass < 150; ++pass) {
        evalCurrentsAndPartials(vp, vg2, vk, 0.0, e.ip, e.ig2, e.dIpDvp, e.dIpDvg2, e.dIpDvk, e.dIg2Dvp,
                                e.dIg2Dvg2, e.dIg2Dvk);
        // All three nodes use the same evaluation and move a quarter of the way to their load-line
        // voltage. At 1 mA the plate's target is 250 - 82 = 168 V, so 115 V rises by 13.25 V.
        vp += 0.25 * ((supplyVolts - plateLoadOhms * e.ip) - vp);
        vg2 += 0.25 * ((supplyVolts - screenResistorOhms * e.ig2) - vg2);
        vk += 0.25 * ((e.ip + e.ig2) * cathodeResistorOhms - vk);
    }
    plateVolts = prevPlateVolts = vp;
    screenVolts = prevScreenVolts = vg2;
    cathodeVolts = prevCathodeVolts = vk;
    couplingX = vp;
    couplingY = 0.0;
    for (double& v : predictorAdjugate) v = 0.0;
    predictorInvDet = 0.0;
    for (double& v : predictorGridSlope) v = 0.0;
    for (double& v : predictorRemainder) v = 0.0;
    prevGridVolts = 0.0;
    predictorReady = false;
    // The last pass moved the voltages after evaluating, so the currents are taken again: the next
    // sample's trapezoidal halves need them to match the stored voltages.
    evalCurrentsAndPartials(vp, vg2, vk, 0.0, e.ip, e.ig2, e.dIpDvp, e.dIpDvg2, e.dIpDvk, e.dIg2Dvp,
                            e.dIg2Dvg2, e.dIg2Dvk);
    plateCurrent = e.ip;
    screenCurrent = e.ig2;
}

VURU_CIRCUIT_INLINE double PentodeStageEF86::processKernel(double gridInput) noexcept {
    return circuit_kernels::pentodeProcess(*this, *this, gridInput);
}

double PentodeStageEF86::processBaseline(double gridInput) noexcept { return processKernel(gridInput); }

#if VURU_CIRCUIT_HAS_AVX2_KERNELS
VURU_CIRCUIT_AVX2_FMA double PentodeStageEF86::processAvx2(double gridInput) noexcept { return processKernel(gridInput); }
#else
// Same body, so processSample needs no conditional of its own.
double PentodeStageEF86::processAvx2(double gridInput) noexcept { return processKernel(gridInput); }
#endif

double PentodeStageEF86::processSample(double gridInput) noexcept {
    return circuit_isa::useAvx2Fma() ? processAvx2(gridInput) : processBaseline(gridInput);
}

}  // namespace varnholt::dsp
