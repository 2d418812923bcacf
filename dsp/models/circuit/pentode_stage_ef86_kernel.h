// The pentode stage's per-sample kernel over a lane type (see
// circuit_lanes.h). Constants come from a PentodeStageEF86; the state S is
// a PentodeStageEF86 itself (one channel) or a struct with the same state
// fields in lanes (both channels). Each lane runs its own Newton solve.
#pragma once

#include "dsp/models/circuit/circuit_kernel_isa.h"
#include "dsp/models/circuit/circuit_lanes.h"
#include "dsp/models/circuit/pentode_stage_ef86.h"
#include "dsp/models/circuit/tube_stage_12ax7_kernel.h"

// The stage's running state apart from the predictor arrays and predictorReady.
#define VURU_PENTODE_STATE(X)                                                                            \
    X(plateVolts) X(screenVolts) X(cathodeVolts) X(prevPlateVolts) X(prevScreenVolts) X(prevCathodeVolts) \
    X(couplingX) X(couplingY) X(plateCurrent) X(screenCurrent) X(prevGridVolts)

namespace varnholt::dsp::circuit_kernels {

template <class T>
struct PentodeCurrents {
    T ip, ig2, dIpDvp, dIpDvg2, dIpDvk, dIg2Dvp, dIg2Dvg2, dIg2Dvk;
    // e1s^0.4, and the partials' parts of the solver's Jacobian (row-major)
    // and of the residuals' grid slope divided by it: the solver builds both
    // with one multiply-add after the power.
    T p04, jacobianPer[9], gridSlopePer[3];
};

// The currents and partials in three parts, each one stretch of the chain
// of dependent operations (to the softplus argument, to e1s, the rest), so
// a caller can put independent work between them.
template <class T>
struct PentodeEvaluation {
    T sa, vs, dVsDvg2k, dVgeDvg1k, v, dvDvge, dvDvs, knee, dKDvp, share;
    T e1, e1s, dE1Dvs, dE1Dvge, dE1sDe1;

    VURU_CIRCUIT_INLINE void first(const PentodeStageEF86& p, T vp, T vg2, T vk, T vg1) noexcept {
        const T vg2k = vg2 - vk;
        const T vg1k = vg1 - vk;
        const T vpk = vp - vk;

        // Smooth maximum of the screen voltage and 2 V keeps the ratio below finite.
        sa = vg2k - 2.0;
        const T sr = lanes::sqrt(sa * sa + 1.0);
        vs = (2.0 + 0.5 * sa) + 0.5 * sr;  // one multiply-add after the root

        // Grid conduction compresses the grid swing above about -0.35 V.
        const T gt = vg1k + 0.35;
        const T gr = lanes::sqrt(gt * gt + 0.64);
        const T vge = vg1k - 0.52 * 0.5 * (gt + gr);

        const T invVs = 1.0 / vs;
        const T kpVge = p.kp * vge;
        v = p.kp * p.invMu + kpVge * invVs;
        dvDvge = p.kp * invVs;
        dvDvs = -kpVge * invVs * invVs;

        // One division serves both slopes; neither is on the way to the current.
        const T invSrGr = 1.0 / (sr * gr);
        dVsDvg2k = 0.5 * (1.0 + sa * gr * invSrGr);
        dVgeDvg1k = 1.0 - 0.26 * (1.0 + gt * sr * invSrGr);

        // Plate knee: the plate's share of the cathode current falls below it.
        // pa / pr and 1 / sqrt(q2) share one division.
        const T pa = vpk - 4.0;
        const T pr = lanes::sqrt(pa * pa + 36.0);
        const T pf = 4.0 + 0.5 * (pa + pr);
        const double kn2 = p.kneeVolts * p.kneeVolts;
        const T q2 = pf * pf + kn2;
        const T rq = lanes::sqrt(q2);
        const T invPrRq = 1.0 / (pr * rq);
        const T dPDvpk = 0.5 * (1.0 + pa * rq * invPrRq);
        const T invQ = pr * invPrRq;
        knee = pf * invQ;
        dKDvp = kn2 * (invQ * invQ) * invQ * dPDvpk;

        share = p.screenShareBase + p.screenShareSlope * (1.0 - knee);
    }

    VURU_CIRCUIT_INLINE void second(const PentodeStageEF86& p) noexcept {
        const lanes::Softplus<T> spr = lanes::softplusWithSlope(v);
        const T scale = vs * p.invKp;
        e1 = scale * spr.sp;
        dE1Dvs = p.invKp * spr.sp + scale * spr.sigma * dvDvs;
        dE1Dvge = scale * spr.sigma * dvDvge;

        const T er = lanes::sqrt(e1 * e1 + 0.12);
        e1s = 0.5 * e1 + 0.5 * er;
        dE1sDe1 = 0.5 * (e1 / er + 1.0);
    }

    VURU_CIRCUIT_INLINE PentodeCurrents<T> third(const PentodeStageEF86& p) const noexcept {
        const T p04 = lanes::fastPow04(e1s);

        // Everything below scales with e1s^0.4, the last result to arrive: the
        // other factors are ready by then, so each output is one product after it.
        const T ikPer = e1s * p.invKg1;
        const T dIkDe1Per = 1.4 * p.invKg1 * dE1sDe1;
        const T dIkDvg2Per = dIkDe1Per * dE1Dvs * dVsDvg2k;
        const T dIkDvkPer = -dIkDe1Per * (dE1Dvs * dVsDvg2k + dE1Dvge * dVgeDvg1k);

        const T ipVp = ikPer * dKDvp;
        const T ipVg2 = dIkDvg2Per * knee;
        const T ipVk = dIkDvkPer * knee - ikPer * dKDvp;
        const T ig2Vp = -ikPer * p.screenShareSlope * dKDvp;
        const T ig2Vg2 = dIkDvg2Per * share;
        const T ig2Vk = dIkDvkPer * share + ikPer * p.screenShareSlope * dKDvp;

        PentodeCurrents<T> e;
        e.ip = p04 * (ikPer * knee);
        e.ig2 = p04 * (ikPer * share);
        e.dIpDvp = p04 * ipVp;
        e.dIpDvg2 = p04 * ipVg2;
        e.dIpDvk = p04 * ipVk;
        e.dIg2Dvp = p04 * ig2Vp;
        e.dIg2Dvg2 = p04 * ig2Vg2;
        e.dIg2Dvk = p04 * ig2Vk;
        e.p04 = p04;
        e.jacobianPer[0] = 0.5 * ipVp;
        e.jacobianPer[1] = 0.5 * ipVg2;
        e.jacobianPer[2] = 0.5 * ipVk;
        e.jacobianPer[3] = 0.5 * ig2Vp;
        e.jacobianPer[4] = 0.5 * ig2Vg2;
        e.jacobianPer[5] = 0.5 * ig2Vk;
        e.jacobianPer[6] = -0.5 * (ipVp + ig2Vp);
        e.jacobianPer[7] = -0.5 * (ipVg2 + ig2Vg2);
        e.jacobianPer[8] = -0.5 * (ipVk + ig2Vk);
        // The currents depend on voltage differences only, so their grid
        // slope is minus the sum of the other three.
        const T slopeP = ipVp + ipVg2 + ipVk;
        const T slopeS = ig2Vp + ig2Vg2 + ig2Vk;
        e.gridSlopePer[0] = -0.5 * slopeP;
        e.gridSlopePer[1] = -0.5 * slopeS;
        e.gridSlopePer[2] = 0.5 * (slopeP + slopeS);
        return e;
    }
};

template <class T>
VURU_CIRCUIT_INLINE PentodeCurrents<T> pentodeCurrents(const PentodeStageEF86& p, T vp, T vg2, T vk, T vg1) noexcept {
    PentodeEvaluation<T> ev;
    ev.first(p, vp, vg2, vk, vg1);
    ev.second(p);
    return ev.third(p);
}

// One sample in parts: begin (predictor and the first part of the first
// evaluation), second and third (its other parts), up to four Newton steps,
// finish. The parts let a caller run other independent work between them
// (the drive channel runs the transformer core of the previous sample
// there); pentodeProcess runs them in a row. The
// coefficients are set once for any number of samples.
template <class T>
struct PentodeSolve {
    using M = lanes::MaskOf<T>;
    double B, gp, gs, gk, cpT, csT, ckT, couplingGain;
    // The constant parts of the Jacobian's diagonal.
    double j00c, j11c, j22c;
    T vg1, constP, constS, constK, vp, vg2, vk, fP, fS, fK;
    // The remainder the predictor allowed for, and the residuals at its point.
    T allowed[3], first[3];
    PentodeEvaluation<T> ev;
    PentodeCurrents<T> e;
    M accepted, stepped, done;
    T lastAdj[9];
    T lastInvDet, lastSlope[3];
    int iter;

    VURU_CIRCUIT_INLINE void setCoefficients(const PentodeStageEF86& p) noexcept {
        const double Ts = p.timeStep;
        B = p.supplyVolts;
        gp = 1.0 / p.plateLoadOhms;
        gs = 1.0 / p.screenResistorOhms;
        gk = 1.0 / p.cathodeResistorOhms;
        cpT = p.plateCapFarads / Ts;
        csT = p.screenCapFarads / Ts;
        ckT = p.cathodeCapFarads / Ts;
        couplingGain = 0.01 / (0.01 + p.timeStep);
        j00c = cpT + 0.5 * gp;
        j11c = csT + 0.5 * gs;
        j22c = ckT + 0.5 * gk;
    }

    // The Jacobian of the residuals at the point e was evaluated at, row-major,
    // and the residuals' slope with respect to the grid there.
    VURU_CIRCUIT_INLINE void jacobian(T (&j)[9]) const noexcept {
        for (int k = 0; k < 9; ++k) j[k] = e.p04 * e.jacobianPer[k];
        j[0] = j00c + e.p04 * e.jacobianPer[0];
        j[4] = j11c + e.p04 * e.jacobianPer[4];
        j[8] = j22c + e.p04 * e.jacobianPer[8];
    }
    VURU_CIRCUIT_INLINE void gridSlope(T (&g)[3]) const noexcept {
        for (int k = 0; k < 3; ++k) g[k] = e.p04 * e.gridSlopePer[k];
    }

    template <class S>
    VURU_CIRCUIT_INLINE void begin(const PentodeStageEF86& p, S& s, T gridInput) noexcept {
        vg1 = lanes::clamp(lanes::finiteOrZero(gridInput), -80.0, 80.0);

        // Previous-sample halves of the three trapezoidal residuals.
        constP = -cpT * s.plateVolts + 0.5 * ((s.plateVolts - B) * gp + s.plateCurrent);
        constS = -csT * s.screenVolts + 0.5 * ((s.screenVolts - B) * gs + s.screenCurrent);
        constK = -ckT * s.cathodeVolts + 0.5 * (s.cathodeVolts * gk - s.plateCurrent - s.screenCurrent);

        vp = lanes::clamp(2.0 * s.plateVolts - s.prevPlateVolts, 0.5, 265.0);
        vg2 = lanes::clamp(2.0 * s.screenVolts - s.prevScreenVolts, 10.0, 255.0);
        vk = lanes::clamp(2.0 * s.cathodeVolts - s.prevCathodeVolts, 0.0, 45.0);
        const M predicted = s.predictorReady;
        for (T& a : allowed) a = T{};
        if (lanes::any(predicted)) {
            // One Newton step from the last solution with the last Jacobian and
            // the currents linearised in the grid: the residuals there are the
            // previous sample's halves doubled plus the grid term. This lands
            // close enough that most samples need one correction, not two.
            const auto& adj = s.predictorAdjugate;
            const auto& slope = s.predictorGridSlope;
            const T invDet = s.predictorInvDet;
            const T dg = vg1 - s.prevGridVolts;
            // The linear model misses by a remainder of second order; from
            // one sample to the next it changes little, so the last one's is
            // most of this one's.
            for (int k = 0; k < 3; ++k) allowed[k] = s.predictorRemainder[k];
            const T rP = (s.plateVolts - B) * gp + s.plateCurrent + slope[0] * dg + allowed[0];
            const T rS = (s.screenVolts - B) * gs + s.screenCurrent + slope[1] * dg + allowed[1];
            const T rK = s.cathodeVolts * gk - s.plateCurrent - s.screenCurrent + slope[2] * dg + allowed[2];
            const T dP = (adj[0] * rP + adj[1] * rS + adj[2] * rK) * invDet;
            const T dS = (adj[3] * rP + adj[4] * rS + adj[5] * rK) * invDet;
            const T dK = (adj[6] * rP + adj[7] * rS + adj[8] * rK) * invDet;
            vp = predicted ? lanes::clamp(s.plateVolts - dP, 0.5, 265.0) : vp;
            vg2 = predicted ? lanes::clamp(s.screenVolts - dS, 10.0, 255.0) : vg2;
            vk = predicted ? lanes::clamp(s.cathodeVolts - dK, 0.0, 45.0) : vk;
        }
        s.prevGridVolts = vg1;

        accepted = lanes::maskAll<T>(false);
        stepped = lanes::maskAll<T>(false);
        done = lanes::maskAll<T>(false);
        for (T& a : lastAdj) a = T{};
        lastInvDet = T{};
        for (T& g : lastSlope) g = T{};
        iter = 0;
        ev.first(p, vp, vg2, vk, vg1);
    }

    VURU_CIRCUIT_INLINE void second(const PentodeStageEF86& p) noexcept { ev.second(p); }

    VURU_CIRCUIT_INLINE void third(const PentodeStageEF86& p) noexcept {
        e = ev.third(p);
        residuals();
        first[0] = fP;
        first[1] = fS;
        first[2] = fK;
    }

    VURU_CIRCUIT_INLINE void evaluate(const PentodeStageEF86& p) noexcept {
        e = pentodeCurrents(p, vp, vg2, vk, vg1);
        residuals();
    }

    VURU_CIRCUIT_INLINE void residuals() noexcept {
        fP = cpT * vp + 0.5 * ((vp - B) * gp + e.ip) + constP;
        fS = csT * vg2 + 0.5 * ((vg2 - B) * gs + e.ig2) + constS;
        fK = ckT * vk + 0.5 * (vk * gk - e.ip - e.ig2) + constK;
        const M converged = lanes::abs(fP) < 2e-9 && lanes::abs(fS) < 2e-9 && lanes::abs(fK) < 2e-9;
        accepted = accepted || (converged && !done);
        done = done || converged;
    }

    // One Newton step on the lanes still open, and the evaluation after it
    // (none after the fourth).
    VURU_CIRCUIT_INLINE void step(const PentodeStageEF86& p) noexcept {
        if (iter >= 4 || lanes::all(done)) return;
        T j[9];
        jacobian(j);
        const lanes::Adjugate3<T> adj = lanes::Adjugate3<T>::of(j);
        done = done || !(lanes::abs(adj.det) > 1e-24);
        if (lanes::all(done)) return;
        const M live = !done;
        const T invDet = 1.0 / adj.det;
        T dP, dS, dK;
        adj.solve(fP, fS, fK, invDet, dP, dS, dK);

        // The last step's Jacobian and grid slope seed the next sample.
        for (int k = 0; k < 9; ++k) lastAdj[k] = live ? adj.a[k] : lastAdj[k];
        lastInvDet = live ? invDet : lastInvDet;
        T g[3];
        gridSlope(g);
        for (int k = 0; k < 3; ++k) lastSlope[k] = live ? g[k] : lastSlope[k];
        stepped = stepped || live;

        vp = live ? lanes::clamp(vp - limitStep(dP, 40.0), 0.3, 270.0) : vp;
        vg2 = live ? lanes::clamp(vg2 - limitStep(dS, 25.0), 5.0, 260.0) : vg2;
        vk = live ? lanes::clamp(vk - limitStep(dK, 10.0), 0.0, 55.0) : vk;
        if (++iter < 4) evaluate(p);
    }

    // Stores the solution and the predictor; returns the stage output.
    template <class S>
    VURU_CIRCUIT_INLINE T finish(const PentodeStageEF86& p, S& s) noexcept {
        auto& adjOut = s.predictorAdjugate;
        auto& slope = s.predictorGridSlope;
        if (lanes::any(stepped)) {
            for (int k = 0; k < 9; ++k) adjOut[k] = stepped ? lastAdj[k] : adjOut[k];
            s.predictorInvDet = stepped ? lastInvDet : s.predictorInvDet;
            for (int k = 0; k < 3; ++k) slope[k] = stepped ? lastSlope[k] : slope[k];
        }
        // A lane that converged on its first evaluation took no step, so the
        // predictor would keep a Jacobian from an older sample; the one at
        // this solution, from the partials already evaluated there, lands the
        // next sample inside the tolerance about twice as often on music.
        const M fresh = accepted && !stepped;
        if (lanes::any(fresh)) {
            T j[9];
            jacobian(j);
            const M usable = lanes::Adjugate3<T>::of(j).storeWhereUsable(fresh, adjOut, s.predictorInvDet);
            T g[3];
            gridSlope(g);
            for (int k = 0; k < 3; ++k) slope[k] = usable ? g[k] : slope[k];
        }
        // A solve that ran out of iterations leaves a Jacobian from far off the
        // solution; the next one starts from the extrapolation instead.
        for (int k = 0; k < 3; ++k) s.predictorRemainder[k] = s.predictorReady ? first[k] + allowed[k] : T{};
        s.predictorReady = accepted && (stepped || s.predictorReady);
        // Lanes that converged sit where they were evaluated, so this gives
        // them the same values again.
        if (!lanes::all(accepted)) e = pentodeCurrents(p, vp, vg2, vk, vg1);

        s.prevPlateVolts = s.plateVolts;
        s.prevScreenVolts = s.screenVolts;
        s.prevCathodeVolts = s.cathodeVolts;
        s.plateVolts = vp;
        s.screenVolts = vg2;
        s.cathodeVolts = vk;
        s.plateCurrent = lanes::rounded(e.ip);
        s.screenCurrent = lanes::rounded(e.ig2);

        const T y = couplingGain * (vp + s.couplingY - s.couplingX);
        s.couplingY = lanes::rounded(y);
        s.couplingX = vp;
        return -y / 96.0;
    }
};

// One sample: grid voltage in, inverted and scaled AC plate voltage out.
template <class S, class T>
VURU_CIRCUIT_INLINE T pentodeProcess(const PentodeStageEF86& p, S& s, T gridInput) noexcept {
    PentodeSolve<T> solve;
    solve.setCoefficients(p);
    solve.begin(p, s, gridInput);
    solve.second(p);
    solve.third(p);
    for (int k = 0; k < 4; ++k) solve.step(p);
    return solve.finish(p, s);
}

}  // namespace varnholt::dsp::circuit_kernels
