#include "dsp/models/circuit/pentode_stage_ef86.h"

#include <cmath>

#include "dsp/common/numeric.h"
#include "dsp/models/circuit/circuit_fast_math.h"
#include "dsp/models/circuit/circuit_kernel_isa.h"

namespace varnholt::dsp {

namespace {

struct PentodeEval {
    double ip, ig2, dIpDvp, dIpDvg2, dIpDvk, dIg2Dvp, dIg2Dvg2, dIg2Dvk;
};

inline double finiteOrZero(double x) noexcept { return std::isfinite(x) ? x : 0.0; }

inline double limitStep(double d, double lim) noexcept { return clampValue(d, -lim, lim); }

}  // namespace

VURU_CIRCUIT_INLINE void PentodeStageEF86::evalKernel(double vp, double vg2, double vk, double vg1, double& ip,
                                                      double& ig2, double& dIpDvp, double& dIpDvg2,
                                                      double& dIpDvk, double& dIg2Dvp, double& dIg2Dvg2,
                                                      double& dIg2Dvk) const noexcept {
    const double vg2k = vg2 - vk;
    const double vg1k = vg1 - vk;
    const double vpk = vp - vk;

    // Smooth maximum of the screen voltage and 2 V keeps the ratio below finite.
    const double sa = vg2k - 2.0;
    const double sr = std::sqrt(sa * sa + 1.0);
    const double vs = 2.0 + 0.5 * (sa + sr);
    const double dVsDvg2k = 0.5 * (1.0 + sa / sr);

    // Grid conduction compresses the grid swing above about -0.35 V.
    const double gt = vg1k + 0.35;
    const double gr = std::sqrt(gt * gt + 0.64);
    const double vge = vg1k - 0.52 * 0.5 * (gt + gr);
    const double dVgeDvg1k = 1.0 - 0.26 * (1.0 + gt / gr);

    const double invVs = 1.0 / vs;
    const double v = kp * (invMu + vge * invVs);
    const double dvDvge = kp * invVs;
    const double dvDvs = -kp * vge * invVs * invVs;
    const SoftplusResult spr = circuit_math::softplusWithSlope(v);

    const double scale = vs * invKp;
    const double e1 = scale * spr.sp;
    const double dE1Dvs = invKp * spr.sp + scale * spr.sigma * dvDvs;
    const double dE1Dvge = scale * spr.sigma * dvDvge;

    const double er = std::sqrt(e1 * e1 + 0.12);
    const double e1s = 0.5 * (e1 + er);
    const double dE1sDe1 = 0.5 * (e1 / er + 1.0);

    const double p04 = circuit_math::fastPow04(e1s);
    const double ik = e1s * p04 * invKg1;
    const double dIkDe1 = 1.4 * p04 * invKg1 * dE1sDe1;
    const double dIkDvg2 = dIkDe1 * dE1Dvs * dVsDvg2k;
    const double dIkDvk = -dIkDe1 * (dE1Dvs * dVsDvg2k + dE1Dvge * dVgeDvg1k);

    // Plate knee: the plate's share of the cathode current falls below it.
    const double pa = vpk - 4.0;
    const double pr = std::sqrt(pa * pa + 36.0);
    const double pf = 4.0 + 0.5 * (pa + pr);
    const double dPDvpk = 0.5 * (1.0 + pa / pr);
    const double kn2 = kneeVolts * kneeVolts;
    const double q2 = pf * pf + kn2;
    const double invQ = 1.0 / std::sqrt(q2);
    const double knee = pf * invQ;
    const double dKDvp = kn2 * invQ / q2 * dPDvpk;

    const double share = screenShareBase + screenShareSlope * (1.0 - knee);

    ip = ik * knee;
    ig2 = ik * share;
    dIpDvp = ik * dKDvp;
    dIpDvg2 = dIkDvg2 * knee;
    dIpDvk = dIkDvk * knee - ik * dKDvp;
    dIg2Dvp = -ik * screenShareSlope * dKDvp;
    dIg2Dvg2 = dIkDvg2 * share;
    dIg2Dvk = dIkDvk * share + ik * screenShareSlope * dKDvp;
}

void PentodeStageEF86::evalCurrentsAndPartials(double vp, double vg2, double vk, double vg1, double& ip,
                                               double& ig2, double& dIpDvp, double& dIpDvg2,
                                               double& dIpDvk, double& dIg2Dvp, double& dIg2Dvg2,
                                               double& dIg2Dvk) const noexcept {
    evalKernel(vp, vg2, vk, vg1, ip, ig2, dIpDvp, dIpDvg2, dIpDvk, dIg2Dvp, dIg2Dvg2, dIg2Dvk);
}

void PentodeStageEF86::reset() noexcept {
    double vp = 115.0;
    double vg2 = 138.0;
    double vk = 2.2;
    PentodeEval e{};
    for (int pass = 0; pass < 150; ++pass) {
        evalCurrentsAndPartials(vp, vg2, vk, 0.0, e.ip, e.ig2, e.dIpDvp, e.dIpDvg2, e.dIpDvk, e.dIg2Dvp,
                                e.dIg2Dvg2, e.dIg2Dvk);
        vp += 0.25 * ((supplyVolts - plateLoadOhms * e.ip) - vp);
        vg2 += 0.25 * ((supplyVolts - screenResistorOhms * e.ig2) - vg2);
        vk += 0.25 * ((e.ip + e.ig2) * cathodeResistorOhms - vk);
    }
    plateVolts = prevPlateVolts = vp;
    screenVolts = prevScreenVolts = vg2;
    cathodeVolts = prevCathodeVolts = vk;
    couplingX = vp;
    couplingY = 0.0;
    for (double& v : predictorInverse) v = 0.0;
    for (double& v : predictorGridSlope) v = 0.0;
    prevGridVolts = 0.0;
    predictorReady = false;
    evalCurrentsAndPartials(vp, vg2, vk, 0.0, e.ip, e.ig2, e.dIpDvp, e.dIpDvg2, e.dIpDvk, e.dIg2Dvp,
                            e.dIg2Dvg2, e.dIg2Dvk);
    plateCurrent = e.ip;
    screenCurrent = e.ig2;
}

VURU_CIRCUIT_INLINE double PentodeStageEF86::processKernel(double gridInput) noexcept {
    const double vg1 = clampValue(finiteOrZero(gridInput), -80.0, 80.0);
    const double T = timeStep;
    const double B = supplyVolts;
    const double gp = 1.0 / plateLoadOhms;
    const double gs = 1.0 / screenResistorOhms;
    const double gk = 1.0 / cathodeResistorOhms;
    const double cpT = plateCapFarads / T;
    const double csT = screenCapFarads / T;
    const double ckT = cathodeCapFarads / T;

    // Previous-sample halves of the three trapezoidal residuals.
    const double constP = -cpT * plateVolts + 0.5 * ((plateVolts - B) * gp + plateCurrent);
    const double constS = -csT * screenVolts + 0.5 * ((screenVolts - B) * gs + screenCurrent);
    const double constK = -ckT * cathodeVolts + 0.5 * (cathodeVolts * gk - plateCurrent - screenCurrent);

    double vp, vg2, vk;
    if (predictorReady) {
        // One Newton step from the last solution with the last Jacobian and
        // the currents linearised in the grid: the residuals there are the
        // previous sample's halves doubled plus the grid term. This lands
        // close enough that most samples need one correction, not two.
        const double* inv = predictorInverse;
        const double dg = vg1 - prevGridVolts;
        const double rP = (plateVolts - B) * gp + plateCurrent + predictorGridSlope[0] * dg;
        const double rS = (screenVolts - B) * gs + screenCurrent + predictorGridSlope[1] * dg;
        const double rK = cathodeVolts * gk - plateCurrent - screenCurrent + predictorGridSlope[2] * dg;
        vp = clampValue(plateVolts - (inv[0] * rP + inv[1] * rS + inv[2] * rK), 0.5, 265.0);
        vg2 = clampValue(screenVolts - (inv[3] * rP + inv[4] * rS + inv[5] * rK), 10.0, 255.0);
        vk = clampValue(cathodeVolts - (inv[6] * rP + inv[7] * rS + inv[8] * rK), 0.0, 45.0);
    } else {
        vp = clampValue(2.0 * plateVolts - prevPlateVolts, 0.5, 265.0);
        vg2 = clampValue(2.0 * screenVolts - prevScreenVolts, 10.0, 255.0);
        vk = clampValue(2.0 * cathodeVolts - prevCathodeVolts, 0.0, 45.0);
    }
    prevGridVolts = vg1;

    PentodeEval e{};
    bool accepted = false;
    bool steppedNow = false;
    double lastJ[9] = {};
    double lastInvDet = 0.0;
    double lastSlopeP = 0.0;
    double lastSlopeS = 0.0;
    for (int iter = 0; iter < 4; ++iter) {
        evalKernel(vp, vg2, vk, vg1, e.ip, e.ig2, e.dIpDvp, e.dIpDvg2, e.dIpDvk, e.dIg2Dvp,
                   e.dIg2Dvg2, e.dIg2Dvk);
        const double fP = cpT * vp + 0.5 * ((vp - B) * gp + e.ip) + constP;
        const double fS = csT * vg2 + 0.5 * ((vg2 - B) * gs + e.ig2) + constS;
        const double fK = ckT * vk + 0.5 * (vk * gk - e.ip - e.ig2) + constK;
        if (std::fabs(fP) < 2e-9 && std::fabs(fS) < 2e-9 && std::fabs(fK) < 2e-9) {
            accepted = true;
            break;
        }
        const double j00 = cpT + 0.5 * (gp + e.dIpDvp);
        const double j01 = 0.5 * e.dIpDvg2;
        const double j02 = 0.5 * e.dIpDvk;
        const double j10 = 0.5 * e.dIg2Dvp;
        const double j11 = csT + 0.5 * (gs + e.dIg2Dvg2);
        const double j12 = 0.5 * e.dIg2Dvk;
        const double j20 = -0.5 * (e.dIpDvp + e.dIg2Dvp);
        const double j21 = -0.5 * (e.dIpDvg2 + e.dIg2Dvg2);
        const double j22 = ckT + 0.5 * (gk - e.dIpDvk - e.dIg2Dvk);

        const double m0 = j11 * j22 - j12 * j21;
        const double m1 = j10 * j22 - j12 * j20;
        const double m2 = j10 * j21 - j11 * j20;
        const double det = j00 * m0 - j01 * m1 + j02 * m2;
        if (!(std::fabs(det) > 1e-24)) break;
        const double invDet = 1.0 / det;
        const double dP = (fP * m0 - j01 * (fS * j22 - j12 * fK) + j02 * (fS * j21 - j11 * fK)) * invDet;
        const double dS = (j00 * (fS * j22 - j12 * fK) - fP * m1 + j02 * (j10 * fK - fS * j20)) * invDet;
        const double dK = (j00 * (j11 * fK - fS * j21) - j01 * (j10 * fK - fS * j20) + fP * m2) * invDet;

        // The last step's Jacobian and grid slope seed the next sample.
        lastJ[0] = j00, lastJ[1] = j01, lastJ[2] = j02;
        lastJ[3] = j10, lastJ[4] = j11, lastJ[5] = j12;
        lastJ[6] = j20, lastJ[7] = j21, lastJ[8] = j22;
        lastInvDet = invDet;
        lastSlopeP = e.dIpDvp + e.dIpDvg2 + e.dIpDvk;
        lastSlopeS = e.dIg2Dvp + e.dIg2Dvg2 + e.dIg2Dvk;
        steppedNow = true;

        vp = clampValue(vp - limitStep(dP, 40.0), 0.3, 270.0);
        vg2 = clampValue(vg2 - limitStep(dS, 25.0), 5.0, 260.0);
        vk = clampValue(vk - limitStep(dK, 10.0), 0.0, 55.0);
    }
    if (steppedNow) {
        // Inverse by the adjugate. The currents depend on voltage differences
        // only, so their grid slope is minus the sum of the other three.
        const double* j = lastJ;
        double* inv = predictorInverse;
        inv[0] = (j[4] * j[8] - j[5] * j[7]) * lastInvDet;
        inv[1] = (j[2] * j[7] - j[1] * j[8]) * lastInvDet;
        inv[2] = (j[1] * j[5] - j[2] * j[4]) * lastInvDet;
        inv[3] = (j[5] * j[6] - j[3] * j[8]) * lastInvDet;
        inv[4] = (j[0] * j[8] - j[2] * j[6]) * lastInvDet;
        inv[5] = (j[2] * j[3] - j[0] * j[5]) * lastInvDet;
        inv[6] = (j[3] * j[7] - j[4] * j[6]) * lastInvDet;
        inv[7] = (j[1] * j[6] - j[0] * j[7]) * lastInvDet;
        inv[8] = (j[0] * j[4] - j[1] * j[3]) * lastInvDet;
        predictorGridSlope[0] = -0.5 * lastSlopeP;
        predictorGridSlope[1] = -0.5 * lastSlopeS;
        predictorGridSlope[2] = 0.5 * (lastSlopeP + lastSlopeS);
    }
    // A solve that ran out of iterations leaves a Jacobian from far off the
    // solution; the next one starts from the extrapolation instead.
    predictorReady = accepted && (steppedNow || predictorReady);
    if (!accepted) {
        evalKernel(vp, vg2, vk, vg1, e.ip, e.ig2, e.dIpDvp, e.dIpDvg2, e.dIpDvk, e.dIg2Dvp,
                   e.dIg2Dvg2, e.dIg2Dvk);
    }

    prevPlateVolts = plateVolts;
    prevScreenVolts = screenVolts;
    prevCathodeVolts = cathodeVolts;
    plateVolts = vp;
    screenVolts = vg2;
    cathodeVolts = vk;
    plateCurrent = e.ip;
    screenCurrent = e.ig2;

    const double y = (0.01 / (0.01 + T)) * (vp + couplingY - couplingX);
    couplingY = y;
    couplingX = vp;
    return -y / 96.0;
}

double PentodeStageEF86::processBaseline(double gridInput) noexcept { return processKernel(gridInput); }

#if VURU_CIRCUIT_HAS_AVX2_KERNELS
VURU_CIRCUIT_AVX2_FMA double PentodeStageEF86::processAvx2(double gridInput) noexcept { return processKernel(gridInput); }
#else
double PentodeStageEF86::processAvx2(double gridInput) noexcept { return processKernel(gridInput); }
#endif

double PentodeStageEF86::processSample(double gridInput) noexcept {
    return circuit_isa::useAvx2Fma() ? processAvx2(gridInput) : processBaseline(gridInput);
}

}  // namespace varnholt::dsp
