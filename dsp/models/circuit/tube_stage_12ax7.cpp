#include "dsp/models/circuit/tube_stage_12ax7.h"

#include <cmath>

#include "dsp/common/numeric.h"
#include "dsp/models/circuit/circuit_fast_math.h"
#include "dsp/models/circuit/circuit_kernel_isa.h"

namespace varnholt::dsp {

namespace {

inline double finiteOrZero(double x) noexcept { return std::isfinite(x) ? x : 0.0; }

inline double limitStep(double d, double lim) noexcept { return clampValue(d, -lim, lim); }

}  // namespace

VURU_CIRCUIT_INLINE void TubeStage12AX7::plateKernel(double vpk, double vgk, double& ip, double& dIpDvpk,
                                                     double& dIpDvgk) const noexcept {
    // Smooth maximum of Vpk and 0.5 V.
    const double pa = vpk - 0.5;
    const double pr = std::sqrt(pa * pa + 0.01);
    const double vps = 0.5 + 0.5 * (pa + pr);
    const double dVpsDvpk = 0.5 * (1.0 + pa / pr);

    const double q = std::sqrt(kvb + vps * vps);
    const double invQ = 1.0 / q;
    const double h = kp * (invMu + vgk * invQ);
    const double dHDvps = -kp * vgk * vps * invQ * invQ * invQ;
    const SoftplusResult spr = circuit_math::softplusWithSlope(h);

    const double scale = vps * invKp;
    const double e1 = scale * spr.sp;
    const double dE1Dvps = invKp * spr.sp + scale * spr.sigma * dHDvps;

    const double er = std::sqrt(e1 * e1 + 0.001);
    const double e1s = 0.5 * (e1 + er);
    const double p04 = circuit_math::fastPow04(e1s);
    ip = e1s * p04 * invKg1;
    const double dIpDe1 = 0.5 * (e1 / er + 1.0) * p04 * exponent * invKg1;
    dIpDvpk = dIpDe1 * dE1Dvps * dVpsDvpk;
    dIpDvgk = dIpDe1 * spr.sigma * vps * invQ;
}

void TubeStage12AX7::evalPlateCurrentAndPartials(double vpk, double vgk, double& ip, double& dIpDvpk,
                                                 double& dIpDvgk) const noexcept {
    plateKernel(vpk, vgk, ip, dIpDvpk, dIpDvgk);
}

namespace {

VURU_CIRCUIT_INLINE void gridKernel(double vgk, double& ig, double& dIgDvgk) noexcept {
    const double w = vgk + 0.2;
    const double r = std::sqrt(w * w + 4e-4);
    const double q = 0.5 * (w + r);
    const double sq = std::sqrt(q);
    ig = 0.0012 * q * sq;
    dIgDvgk = 0.5 * (w / r + 1.0) * 0.0018 * sq;
}

}  // namespace

void TubeStage12AX7::evalGridCurrent(double vgk, double& ig, double& dIgDvgk) noexcept { gridKernel(vgk, ig, dIgDvgk); }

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
    plateVolts = prevPlateVolts = vp;
    cathodeVolts = prevCathodeVolts = vk;
    gridVolts = prevGridVolts = vg;
    couplingX = vp;
    prevInput = 0.0;
    couplingY = 0.0;
    for (double& x : predictorInverse) x = 0.0;
    predictorStep = 0.0;
    predictorReady = false;
    evalPlateCurrentAndPartials(vp - vk, vg - vk, ip, d0, d1);
    plateCurrent = ip;
    evalGridCurrent(vg - vk, ig, d0);
    gridCurrent = ig;
}

VURU_CIRCUIT_INLINE void TubeStage12AX7::solveStep(double t, double vin0, double vin) noexcept {
    const double B = supplyVolts;
    const double gs = 1.0 / supplyResistorOhms;
    const double gpl = 1.0 / plateLoadOhms;
    const double gg = 1.0 / kGridResistorOhms;
    const double gk = 1.0 / cathodeResistorOhms;
    const double csT = supplyCapFarads / t;
    const double cmT = millerCapFarads / t;
    const double ckT = cathodeCapFarads / t;

    const double vs0 = supplyNodeVolts;
    const double vp0 = plateVolts;
    const double vg0 = gridVolts;
    const double vk0 = cathodeVolts;

    // Supply node in closed form: Vs = c Vp + n during the step.
    const double ap = csT + 0.5 * (gpl + gs);
    const double c = 0.5 * gpl / ap;
    const double n = (0.5 * B * gs + csT * vs0 - 0.5 * ((vs0 - B) * gs + (vs0 - vp0) * gpl)) / ap;

    const double constG = -cmT * (vg0 - vp0) + 0.5 * ((vg0 - vin0) * gg + gridCurrent);
    const double constP = -cmT * (vp0 - vg0) + 0.5 * ((vp0 - vs0) * gpl + plateCurrent);
    const double constK = -ckT * vk0 + 0.5 * (vk0 * gk - plateCurrent - gridCurrent);

    double vg, vp, vk;
    if (predictorReady && predictorStep == t && t == timeStep) {
        // One Newton step from the last solution with the last Jacobian. The
        // input enters linearly and the currents there are the stored ones,
        // so the residuals at that point are exact: the previous halves of
        // both ends of the step.
        const double* inv = predictorInverse;
        const double rG = (vg0 - 0.5 * (vin + vin0)) * gg + gridCurrent;
        const double rP = 0.5 * ((vp0 - (c * vp0 + n)) * gpl + (vp0 - vs0) * gpl) + plateCurrent;
        const double rK = vk0 * gk - plateCurrent - gridCurrent;
        vg = clampValue(vg0 - (inv[0] * rG + inv[1] * rP + inv[2] * rK), -90.0, 90.0);
        vp = clampValue(vp0 - (inv[3] * rG + inv[4] * rP + inv[5] * rK), 0.5, 270.0);
        vk = clampValue(vk0 - (inv[6] * rG + inv[7] * rP + inv[8] * rK), 0.0, 50.0);
    } else {
        vg = clampValue(2.0 * gridVolts - prevGridVolts, -90.0, 90.0);
        vp = clampValue(2.0 * plateVolts - prevPlateVolts, 0.5, 270.0);
        vk = clampValue(2.0 * cathodeVolts - prevCathodeVolts, 0.0, 50.0);
    }

    double ip = 0.0, gp = 0.0, gm = 0.0, ig = 0.0, z = 0.0;
    bool accepted = false;
    bool steppedNow = false;
    double lastJ[9] = {};
    double lastInvDet = 0.0;
    for (int iter = 0; iter < 4; ++iter) {
        plateKernel(vp - vk, vg - vk, ip, gp, gm);
        gridKernel(vg - vk, ig, z);
        const double vs = c * vp + n;
        const double fG = cmT * (vg - vp) + 0.5 * ((vg - vin) * gg + ig) + constG;
        const double fP = cmT * (vp - vg) + 0.5 * ((vp - vs) * gpl + ip) + constP;
        const double fK = ckT * vk + 0.5 * (vk * gk - ip - ig) + constK;
        if (std::fabs(fG) < 2e-9 && std::fabs(fP) < 2e-9 && std::fabs(fK) < 2e-9) {
            accepted = true;
            break;
        }
        const double j00 = cmT + 0.5 * (gg + z);
        const double j01 = -cmT;
        const double j02 = -0.5 * z;
        const double j10 = -cmT + 0.5 * gm;
        const double j11 = cmT + 0.5 * ((1.0 - c) * gpl + gp);
        const double j12 = -0.5 * (gm + gp);
        const double j20 = -0.5 * (gm + z);
        const double j21 = -0.5 * gp;
        const double j22 = ckT + 0.5 * (gk + gm + gp + z);

        const double m0 = j11 * j22 - j12 * j21;
        const double m1 = j10 * j22 - j12 * j20;
        const double m2 = j10 * j21 - j11 * j20;
        const double det = j00 * m0 - j01 * m1 + j02 * m2;
        if (!(std::fabs(det) > 1e-24)) break;
        const double invDet = 1.0 / det;
        const double dG = (fG * m0 - j01 * (fP * j22 - j12 * fK) + j02 * (fP * j21 - j11 * fK)) * invDet;
        const double dP = (j00 * (fP * j22 - j12 * fK) - fG * m1 + j02 * (j10 * fK - fP * j20)) * invDet;
        const double dK = (j00 * (j11 * fK - fP * j21) - j01 * (j10 * fK - fP * j20) + fG * m2) * invDet;

        // The last step's Jacobian seeds the next solve.
        lastJ[0] = j00, lastJ[1] = j01, lastJ[2] = j02;
        lastJ[3] = j10, lastJ[4] = j11, lastJ[5] = j12;
        lastJ[6] = j20, lastJ[7] = j21, lastJ[8] = j22;
        lastInvDet = invDet;
        steppedNow = true;

        vg = clampValue(vg - limitStep(dG, 25.0), -100.0, 100.0);
        vp = clampValue(vp - limitStep(dP, 45.0), 0.2, 280.0);
        vk = clampValue(vk - limitStep(dK, 10.0), 0.0, 60.0);
    }
    if (steppedNow) {
        // Inverse by the adjugate.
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
        predictorStep = t;
    }
    // A solve that ran out of iterations leaves a Jacobian from far off the
    // solution; the next one starts from the extrapolation instead.
    predictorReady = accepted && (steppedNow || predictorReady);
    if (!accepted) {
        plateKernel(vp - vk, vg - vk, ip, gp, gm);
        gridKernel(vg - vk, ig, z);
    }

    prevGridVolts = vg0;
    prevPlateVolts = vp0;
    prevCathodeVolts = vk0;
    gridVolts = vg;
    plateVolts = vp;
    cathodeVolts = vk;
    plateCurrent = ip;
    gridCurrent = ig;
    supplyNodeVolts = clampValue(c * vp + n, 50.0, 260.0);
}

VURU_CIRCUIT_INLINE double TubeStage12AX7::processKernel(double input) noexcept {
    const double v = clampValue(finiteOrZero(input), -80.0, 80.0);
    // Near grid conduction the grid current makes the step stiff: halve it.
    const bool nearConduction = v - cathodeVolts > -0.25 || gridVolts - cathodeVolts > -0.25;
    const int steps = nearConduction ? 2 : 1;
    const double t = timeStep / steps;
    const double dv = v - prevInput;
    for (int k = 0; k < steps; ++k) {
        const double vin0 = prevInput + dv * k / steps;
        const double vin = prevInput + dv * (k + 1) / steps;
        solveStep(t, vin0, vin);
    }
    prevInput = v;

    const double y = (0.01 / (timeStep + 0.01)) * (plateVolts + couplingY - couplingX);
    couplingY = y;
    couplingX = plateVolts;
    return -y / 55.0;
}

double TubeStage12AX7::processBaseline(double input) noexcept { return processKernel(input); }

#if VURU_CIRCUIT_HAS_AVX2_KERNELS
VURU_CIRCUIT_AVX2_FMA double TubeStage12AX7::processAvx2(double input) noexcept { return processKernel(input); }
#else
double TubeStage12AX7::processAvx2(double input) noexcept { return processKernel(input); }
#endif

double TubeStage12AX7::processSample(double input) noexcept {
    return circuit_isa::useAvx2Fma() ? processAvx2(input) : processBaseline(input);
}

}  // namespace varnholt::dsp
