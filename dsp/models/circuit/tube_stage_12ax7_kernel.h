// The triode stage's per-sample kernel over a lane type (see
// circuit_lanes.h). Constants come from a TubeStage12AX7; the state S is a
// TubeStage12AX7 itself (one channel) or a struct with the same state
// fields in lanes (both channels). Each lane runs its own Newton solve: a
// lane stops where the scalar solve would and keeps its iterate while the
// other goes on.
#pragma once

#include "dsp/models/circuit/circuit_kernel_isa.h"
#include "dsp/models/circuit/circuit_lanes.h"
#include "dsp/models/circuit/tube_stage_12ax7.h"

// The stage's running state apart from the predictor's adjugate, 1 / det and predictorReady.
#define VURU_TRIODE_STATE(X)                                                                             \
    X(supplyNodeVolts) X(plateVolts) X(cathodeVolts) X(gridVolts) X(prevGridVolts) X(prevPlateVolts)     \
    X(prevCathodeVolts) X(couplingX) X(prevInput) X(couplingY) X(plateCurrent) X(gridCurrent)             \
    X(predictorStep)

namespace varnholt::dsp::circuit_kernels {

template <class T>
VURU_CIRCUIT_INLINE T limitStep(T d, double lim) noexcept {
    return lanes::clamp(d, -lim, lim);
}

// The plate current and its partials in three parts, each one stretch of
// the chain of dependent operations (to the softplus argument, to e1s, the
// rest), so a caller can put independent work between them.
template <class T>
struct TriodePlateEvaluation {
    T vps, dVpsDvpk, invQ, h, dHDvps, sigma, e1s, dE1Dvps, dIpDe1Per;
    // After third: e1s^0.4 and the partials divided by it.
    T p04, dIpDvpkPer, dIpDvgkPer;

    VURU_CIRCUIT_INLINE void first(const TubeStage12AX7& p, T vpk, T vgk) noexcept {
        // Smooth maximum of Vpk and 0.5 V.
        const T pa = vpk - 0.5;
        const T pr = lanes::sqrt(pa * pa + 0.01);
        vps = 0.5 + 0.5 * (pa + pr);
        dVpsDvpk = 0.5 * (1.0 + pa / pr);

        const T q = lanes::sqrt(p.kvb + vps * vps);
        invQ = 1.0 / q;
        const T kpVgk = p.kp * vgk;
        h = p.kp * p.invMu + kpVgk * invQ;
        dHDvps = -kpVgk * vps * (invQ * invQ) * invQ;
    }

    VURU_CIRCUIT_INLINE void second(const TubeStage12AX7& p) noexcept {
        const lanes::Softplus<T> spr = lanes::softplusWithSlope(h);
        sigma = spr.sigma;
        const T scale = vps * p.invKp;
        const T e1 = scale * spr.sp;
        dE1Dvps = p.invKp * spr.sp + scale * spr.sigma * dHDvps;

        const T er = lanes::sqrt(e1 * e1 + 0.001);
        e1s = 0.5 * e1 + 0.5 * er;
        dIpDe1Per = 0.5 * (e1 / er + 1.0) * (p.exponent * p.invKg1);
    }

    // The outputs scale with e1s^0.4, the last result to arrive: one product after it each.
    VURU_CIRCUIT_INLINE void third(const TubeStage12AX7& p, T& ip, T& dIpDvpk, T& dIpDvgk) noexcept {
        p04 = lanes::fastPow04(e1s);
        dIpDvpkPer = dIpDe1Per * dE1Dvps * dVpsDvpk;
        dIpDvgkPer = dIpDe1Per * sigma * vps * invQ;
        ip = p04 * (e1s * p.invKg1);
        dIpDvpk = p04 * dIpDvpkPer;
        dIpDvgk = p04 * dIpDvgkPer;
    }
};

template <class T>
VURU_CIRCUIT_INLINE void triodePlate(const TubeStage12AX7& p, T vpk, T vgk, T& ip, T& dIpDvpk, T& dIpDvgk) noexcept {
    TriodePlateEvaluation<T> ev;
    ev.first(p, vpk, vgk);
    ev.second(p);
    ev.third(p, ip, dIpDvpk, dIpDvgk);
}

template <class T>
VURU_CIRCUIT_INLINE void triodeGrid(T vgk, T& ig, T& dIgDvgk) noexcept {
    const T w = vgk + 0.2;
    const T r = lanes::sqrt(w * w + 4e-4);
    const T q = 0.5 * (w + r);
    const T sq = lanes::sqrt(q);
    ig = 0.0012 * q * sq;
    dIgDvgk = 0.5 * (w / r + 1.0) * 0.0018 * sq;
}

// One trapezoidal step, the whole sample or its half, from vin0 to vin on
// the lanes in active, in parts: begin (predictor and the first part of the
// first evaluation), second and third (its other parts), up to four Newton
// steps, finish. The coefficients for both step lengths are
// set once for any number of samples.
template <class T>
struct TriodeStepSolve {
    using M = lanes::MaskOf<T>;
    double B, gs, gpl, gg, gk;
    // Per step length, the whole sample [0] and its half [1].
    double stepLengths[2], csTs[2], cmTs[2], ckTs[2], invAps[2], cs[2];
    T t, vin, cmT, ckT, c, n, constG, constP, constK, vg0, vp0, vk0, vg, vp, vk, fG, fP, fK;
    T ip, gp, gm, ig, z;
    TriodePlateEvaluation<T> plate;
    M active, accepted, stepped, done;
    T lastAdj[9];
    T lastInvDet;
    int iter;

    VURU_CIRCUIT_INLINE void setCoefficients(const TubeStage12AX7& p) noexcept {
        B = p.supplyVolts;
        gs = 1.0 / p.supplyResistorOhms;
        gpl = 1.0 / p.plateLoadOhms;
        gg = 1.0 / TubeStage12AX7::kGridResistorOhms;
        gk = 1.0 / p.cathodeResistorOhms;
        stepLengths[0] = p.timeStep;
        csTs[0] = p.supplyCapFarads / p.timeStep;
        cmTs[0] = p.millerCapFarads / p.timeStep;
        ckTs[0] = p.cathodeCapFarads / p.timeStep;
        // Halving the step is exact, so C / (T / 2) is 2 (C / T) to the bit.
        stepLengths[1] = 0.5 * p.timeStep;
        csTs[1] = 2.0 * csTs[0];
        cmTs[1] = 2.0 * cmTs[0];
        ckTs[1] = 2.0 * ckTs[0];
        for (int k = 0; k < 2; ++k) {
            // The supply node's solve multiplies by 1 / ap: a division there
            // would sit on the way from one sample's solution to the next's predictor.
            const double ap = csTs[k] + 0.5 * (gpl + gs);
            invAps[k] = 1.0 / ap;
            cs[k] = 0.5 * gpl / ap;
        }
    }

    // The whole-sample value where half is clear, the half-step one where set.
    VURU_CIRCUIT_INLINE static T perStep(M half, const double (&v)[2]) noexcept {
        return half ? lanes::splat<T>(v[1]) : lanes::splat<T>(v[0]);
    }

    template <class S>
    VURU_CIRCUIT_INLINE void begin(const TubeStage12AX7& p, S& s, M half, T vin0, T vinEnd, M activeLanes) noexcept {
        t = perStep(half, stepLengths);
        vin = vinEnd;
        active = activeLanes;
        const T csT = perStep(half, csTs);
        cmT = perStep(half, cmTs);
        ckT = perStep(half, ckTs);

        const T vs0 = s.supplyNodeVolts;
        vp0 = s.plateVolts;
        vg0 = s.gridVolts;
        vk0 = s.cathodeVolts;

        // Supply node in closed form: Vs = c Vp + n during the step.
        const T invAp = perStep(half, invAps);
        c = perStep(half, cs);
        n = (0.5 * B * gs + csT * vs0 - 0.5 * ((vs0 - B) * gs + (vs0 - vp0) * gpl)) * invAp;

        constG = -cmT * (vg0 - vp0) + 0.5 * ((vg0 - vin0) * gg + s.gridCurrent);
        constP = -cmT * (vp0 - vg0) + 0.5 * ((vp0 - vs0) * gpl + s.plateCurrent);
        constK = -ckT * vk0 + 0.5 * (vk0 * gk - s.plateCurrent - s.gridCurrent);

        vg = lanes::clamp(2.0 * s.gridVolts - s.prevGridVolts, -90.0, 90.0);
        vp = lanes::clamp(2.0 * s.plateVolts - s.prevPlateVolts, 0.5, 270.0);
        vk = lanes::clamp(2.0 * s.cathodeVolts - s.prevCathodeVolts, 0.0, 50.0);
        const M predicted = s.predictorReady && s.predictorStep == t && t == p.timeStep;
        if (lanes::any(predicted)) {
            // One Newton step from the last solution with the last Jacobian. The
            // input enters linearly and the currents there are the stored ones,
            // so the residuals at that point are exact: the previous halves of
            // both ends of the step.
            const auto& adj = s.predictorAdjugate;
            const T invDet = s.predictorInvDet;
            const T rG = (vg0 - 0.5 * (vin + vin0)) * gg + s.gridCurrent;
            const T rP = 0.5 * ((vp0 - (c * vp0 + n)) * gpl + (vp0 - vs0) * gpl) + s.plateCurrent;
            const T rK = vk0 * gk - s.plateCurrent - s.gridCurrent;
            const T dG = (adj[0] * rG + adj[1] * rP + adj[2] * rK) * invDet;
            const T dP = (adj[3] * rG + adj[4] * rP + adj[5] * rK) * invDet;
            const T dK = (adj[6] * rG + adj[7] * rP + adj[8] * rK) * invDet;
            vg = predicted ? lanes::clamp(vg0 - dG, -90.0, 90.0) : vg;
            vp = predicted ? lanes::clamp(vp0 - dP, 0.5, 270.0) : vp;
            vk = predicted ? lanes::clamp(vk0 - dK, 0.0, 50.0) : vk;
        }

        ip = gp = gm = ig = z = T{};
        accepted = lanes::maskAll<T>(false);
        stepped = lanes::maskAll<T>(false);
        done = !active;
        for (T& a : lastAdj) a = T{};
        lastInvDet = T{};
        iter = 0;
        plate.first(p, vp - vk, vg - vk);
        triodeGrid(vg - vk, ig, z);
    }

    VURU_CIRCUIT_INLINE void second(const TubeStage12AX7& p) noexcept { plate.second(p); }

    VURU_CIRCUIT_INLINE void third(const TubeStage12AX7& p) noexcept {
        plate.third(p, ip, gp, gm);
        residuals();
    }

    VURU_CIRCUIT_INLINE void evaluate(const TubeStage12AX7& p) noexcept {
        plate.first(p, vp - vk, vg - vk);
        triodeGrid(vg - vk, ig, z);
        plate.second(p);
        plate.third(p, ip, gp, gm);
        residuals();
    }

    VURU_CIRCUIT_INLINE void residuals() noexcept {
        const T vs = c * vp + n;
        fG = cmT * (vg - vp) + 0.5 * ((vg - vin) * gg + ig) + constG;
        fP = cmT * (vp - vg) + 0.5 * ((vp - vs) * gpl + ip) + constP;
        fK = ckT * vk + 0.5 * (vk * gk - ip - ig) + constK;
        const M converged = lanes::abs(fG) < 2e-9 && lanes::abs(fP) < 2e-9 && lanes::abs(fK) < 2e-9;
        accepted = accepted || (converged && !done);
        done = done || converged;
    }

    // The Jacobian of the residuals at the last evaluation, row-major. The
    // plate current's partials enter as their parts divided by e1s^0.4, the
    // last result of the evaluation: one multiply-add after it per entry.
    VURU_CIRCUIT_INLINE void jacobian(T (&j)[9]) const noexcept {
        const T q = plate.p04;
        const T hp = 0.5 * plate.dIpDvpkPer;
        const T hm = 0.5 * plate.dIpDvgkPer;
        j[0] = cmT + 0.5 * (gg + z);
        j[1] = -cmT;
        j[2] = -0.5 * z;
        j[3] = -cmT + q * hm;
        j[4] = (cmT + 0.5 * (1.0 - c) * gpl) + q * hp;
        j[5] = q * -(hm + hp);
        j[6] = -0.5 * z - q * hm;
        j[7] = q * -hp;
        j[8] = (ckT + 0.5 * (gk + z)) + q * (hm + hp);
    }

    // One Newton step on the lanes still open, and the evaluation after it
    // (none after the fourth).
    VURU_CIRCUIT_INLINE void step(const TubeStage12AX7& p) noexcept {
        if (iter >= 4 || lanes::all(done)) return;
        T j[9];
        jacobian(j);
        const lanes::Adjugate3<T> adj = lanes::Adjugate3<T>::of(j);
        done = done || !(lanes::abs(adj.det) > 1e-24);
        if (lanes::all(done)) return;
        const M live = !done;
        const T invDet = 1.0 / adj.det;
        T dG, dP, dK;
        adj.solve(fG, fP, fK, invDet, dG, dP, dK);

        // The last step's Jacobian seeds the next solve.
        for (int k = 0; k < 9; ++k) lastAdj[k] = live ? adj.a[k] : lastAdj[k];
        lastInvDet = live ? invDet : lastInvDet;
        stepped = stepped || live;

        vg = live ? lanes::clamp(vg - limitStep(dG, 25.0), -100.0, 100.0) : vg;
        vp = live ? lanes::clamp(vp - limitStep(dP, 45.0), 0.2, 280.0) : vp;
        vk = live ? lanes::clamp(vk - limitStep(dK, 10.0), 0.0, 60.0) : vk;
        if (++iter < 4) evaluate(p);
    }

    template <class S>
    VURU_CIRCUIT_INLINE void finish(const TubeStage12AX7& p, S& s) noexcept {
        auto& adjOut = s.predictorAdjugate;
        if (lanes::any(stepped)) {
            for (int k = 0; k < 9; ++k) adjOut[k] = stepped ? lastAdj[k] : adjOut[k];
            s.predictorInvDet = stepped ? lastInvDet : s.predictorInvDet;
            s.predictorStep = stepped ? t : s.predictorStep;
        }
        // A lane that converged on its first evaluation took no step; the
        // Jacobian at this solution, from the partials already evaluated
        // there, serves the next sample better than one kept from an older one.
        const M fresh = active && accepted && !stepped;
        if (lanes::any(fresh)) {
            T j[9];
            jacobian(j);
            const M usable = lanes::Adjugate3<T>::of(j).storeWhereUsable(fresh, adjOut, s.predictorInvDet);
            s.predictorStep = usable ? t : s.predictorStep;
        }
        // A solve that ran out of iterations leaves a Jacobian from far off the
        // solution; the next one starts from the extrapolation instead.
        s.predictorReady = active ? (accepted && (stepped || s.predictorReady)) : s.predictorReady;
        if (!lanes::all(accepted || !active)) {
            // Lanes that converged sit where they were evaluated, so this gives
            // them the same values again.
            triodePlate(p, vp - vk, vg - vk, ip, gp, gm);
            triodeGrid(vg - vk, ig, z);
        }

        s.prevGridVolts = active ? vg0 : s.prevGridVolts;
        s.prevPlateVolts = active ? vp0 : s.prevPlateVolts;
        s.prevCathodeVolts = active ? vk0 : s.prevCathodeVolts;
        s.gridVolts = active ? vg : s.gridVolts;
        s.plateVolts = active ? vp : s.plateVolts;
        s.cathodeVolts = active ? vk : s.cathodeVolts;
        s.plateCurrent = active ? lanes::rounded(ip) : s.plateCurrent;
        s.gridCurrent = active ? lanes::rounded(ig) : s.gridCurrent;
        s.supplyNodeVolts = active ? lanes::clamp(c * vp + n, 50.0, 260.0) : s.supplyNodeVolts;
    }
};

// One sample: input voltage in, inverted and scaled AC plate voltage out.
// In parts like TriodeStepSolve: the evaluation and steps are those of the
// first (or only) substep; a second substep near grid conduction runs whole
// in finish.
template <class T>
struct TriodeSolve {
    using M = lanes::MaskOf<T>;
    T v, dv, x0, invSteps;
    M nearConduction;
    bool twoSteps;
    double couplingGain;
    TriodeStepSolve<T> pass;

    VURU_CIRCUIT_INLINE void setCoefficients(const TubeStage12AX7& p) noexcept {
        pass.setCoefficients(p);
        couplingGain = 0.01 / (p.timeStep + 0.01);
    }

    template <class S>
    VURU_CIRCUIT_INLINE void begin(const TubeStage12AX7& p, S& s, T input) noexcept {
        v = lanes::clamp(lanes::finiteOrZero(input), -80.0, 80.0);
        // Near grid conduction the grid current makes the step stiff: halve it.
        nearConduction = v - s.cathodeVolts > -0.25 || s.gridVolts - s.cathodeVolts > -0.25;
        dv = v - s.prevInput;
        x0 = s.prevInput;
        twoSteps = lanes::any(nearConduction);
        // Lanes away from conduction take their single full step in the first
        // pass. Halving is exact, so the inputs are those of dv / steps.
        invSteps = twoSteps ? (nearConduction ? lanes::splat<T>(0.5) : lanes::splat<T>(1.0)) : lanes::splat<T>(1.0);
        pass.begin(p, s, nearConduction, x0 + dv * 0.0 * invSteps, x0 + dv * 1.0 * invSteps, lanes::maskAll<T>(true));
    }

    VURU_CIRCUIT_INLINE void second(const TubeStage12AX7& p) noexcept { pass.second(p); }
    VURU_CIRCUIT_INLINE void third(const TubeStage12AX7& p) noexcept { pass.third(p); }
    VURU_CIRCUIT_INLINE void step(const TubeStage12AX7& p) noexcept { pass.step(p); }

    template <class S>
    VURU_CIRCUIT_INLINE T finish(const TubeStage12AX7& p, S& s) noexcept {
        pass.finish(p, s);
        if (twoSteps) {
            pass.begin(p, s, nearConduction, x0 + dv * 1.0 * invSteps, x0 + dv * 2.0 * invSteps, nearConduction);
            pass.second(p);
            pass.third(p);
            for (int k = 0; k < 4; ++k) pass.step(p);
            pass.finish(p, s);
        }
        s.prevInput = v;

        const T y = couplingGain * (s.plateVolts + s.couplingY - s.couplingX);
        s.couplingY = lanes::rounded(y);
        s.couplingX = s.plateVolts;
        return -y / 55.0;
    }
};

template <class S, class T>
VURU_CIRCUIT_INLINE T triodeProcess(const TubeStage12AX7& p, S& s, T input) noexcept {
    TriodeSolve<T> solve;
    solve.setCoefficients(p);
    solve.begin(p, s, input);
    solve.second(p);
    solve.third(p);
    for (int k = 0; k < 4; ++k) solve.step(p);
    return solve.finish(p, s);
}

}  // namespace varnholt::dsp::circuit_kernels
