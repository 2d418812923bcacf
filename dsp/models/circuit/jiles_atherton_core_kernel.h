// The core's per-sample kernel over a lane type (see circuit_lanes.h): one
// channel on double, both engine channels on lanes::Pair. Constants come
// from a configured JilesAthertonCore; the state is passed by reference so
// the same body serves a single core and the two-lane run.
#pragma once

#include "dsp/models/circuit/circuit_kernel_isa.h"
#include "dsp/models/circuit/circuit_lanes.h"
#include "dsp/models/circuit/jiles_atherton_core.h"

namespace varnholt::dsp::circuit_kernels {

using lanes::Pair;

// tanh as num / den with den > 0, so a caller can fold the division into
// its own. Same branches as tanhPade, with the exact +-1 returned directly
// where e^(-2|x|) cannot change the rounded result (|x| >= 19).
template <class T>
struct TanhRatio {
    T num;
    T den;
};

VURU_CIRCUIT_INLINE TanhRatio<double> tanhSaturatedRatio(double x) noexcept {
    const double ax = std::fabs(x);
    if (ax >= 19.0) return {x > 0.0 ? 1.0 : -1.0, 1.0};
    if (ax > 4.8) {
        const double e = circuit_math::expCallFree(-2.0 * ax);
        return {x > 0.0 ? 1.0 - e : e - 1.0, 1.0 + e};
    }
    const double x2 = x * x;
    const double x4 = x2 * x2;
    const double num = x * ((34459425.0 + 4729725.0 * x2) + x4 * ((135135.0 + 990.0 * x2) + x4));
    const double den = (34459425.0 + 16216200.0 * x2) + x4 * ((945945.0 + 13860.0 * x2) + 45.0 * x4);
    return {num, den};
}

// The exponential branches of tanhSaturatedRatio on every lane, for the
// lanes past |x| = 4.8.
VURU_CIRCUIT_INLINE TanhRatio<Pair> tanhExponentialRatio(Pair x) noexcept {
    const Pair ax = lanes::abs(x);
    const Pair e = lanes::expCallFree(-2.0 * ax);
    const auto positive = x > 0.0;
    const auto saturated = ax >= 19.0;
    const Pair one = lanes::splat<Pair>(1.0);
    const Pair sign = positive ? one : -one;
    return {saturated ? sign : (positive ? 1.0 - e : e - 1.0), saturated ? one : 1.0 + e};
}

// Both lanes take the rational form; the exponential one only runs when a
// lane needs it.
VURU_CIRCUIT_INLINE TanhRatio<Pair> tanhSaturatedRatio(Pair x) noexcept {
    const Pair x2 = x * x;
    const Pair x4 = x2 * x2;
    Pair num = x * ((34459425.0 + 4729725.0 * x2) + x4 * ((135135.0 + 990.0 * x2) + x4));
    Pair den = (34459425.0 + 16216200.0 * x2) + x4 * ((945945.0 + 13860.0 * x2) + 45.0 * x4);
    const auto outer = lanes::abs(x) > 4.8;
    if (lanes::any(outer)) [[unlikely]] {
        const TanhRatio<Pair> e = tanhExponentialRatio(x);
        num = outer ? e.num : num;
        den = outer ? e.den : den;
    }
    return {num, den};
}

// Langevin function L(x) = coth x - 1/x and its derivative.
VURU_CIRCUIT_INLINE void langevin(double x, double& l, double& dl) noexcept {
    const double ax = std::fabs(x);
    if (ax < 0.002) {
        const double x2 = x * x;
        l = x * (1.0 / 3.0 - x2 * (1.0 / 45.0 - x2 * (2.0 / 945.0)));
        dl = 1.0 / 3.0 - x2 * (1.0 / 15.0 - x2 * (2.0 / 189.0));
        return;
    }
    if (ax > 25.0) {
        const double inv = 1.0 / x;
        l = (x > 0.0 ? 1.0 : -1.0) - inv;
        dl = inv * inv;
        return;
    }
    double coth;
    double inv;
    if (ax <= 4.8) {
        // Reciprocal of the rational tanh form; one division serves coth and 1/x.
        const double x2 = x * x;
        const double x4 = x2 * x2;
        const double num = (34459425.0 + 4729725.0 * x2) + x4 * ((135135.0 + 990.0 * x2) + x4);
        const double den = (34459425.0 + 16216200.0 * x2) + x4 * ((945945.0 + 13860.0 * x2) + 45.0 * x4);
        const double r = 1.0 / (x * num);
        coth = den * r;
        inv = num * r;
    } else {
        // 1/tanh from the exponential form; beyond |x| = 19 e^(-2|x|) is below
        // half an ulp of 1 and coth rounds to exactly +-1.
        const double sign = x > 0.0 ? 1.0 : -1.0;
        if (ax >= 19.0) {
            coth = sign;
        } else {
            const double e = circuit_math::expCallFree(-2.0 * ax);
            coth = sign * (1.0 + e) / (1.0 - e);
        }
        inv = 1.0 / x;
    }
    l = coth - inv;
    dl = 1.0 - coth * coth + inv * inv;
}

// The same per lane. Past |x| = 19 coth is exactly +-1, so 1 - coth^2
// vanishes and the general form gives the asymptote's l and dl bit for bit.
VURU_CIRCUIT_INLINE void langevin(Pair x, Pair& l, Pair& dl) noexcept {
    const Pair ax = lanes::abs(x);
    const Pair x2 = x * x;
    const Pair x4 = x2 * x2;
    const Pair num = (34459425.0 + 4729725.0 * x2) + x4 * ((135135.0 + 990.0 * x2) + x4);
    const Pair den = (34459425.0 + 16216200.0 * x2) + x4 * ((945945.0 + 13860.0 * x2) + 45.0 * x4);
    const Pair r = 1.0 / (x * num);
    Pair coth = den * r;
    Pair inv = num * r;
    const auto outer = ax > 4.8;
    if (lanes::any(outer)) [[unlikely]] {
        const Pair one = lanes::splat<Pair>(1.0);
        const Pair sign = x > 0.0 ? one : -one;
        const Pair e = lanes::expCallFree(-2.0 * ax);
        const Pair cothE = ax >= 19.0 ? sign : sign * (1.0 + e) / (1.0 - e);
        coth = outer ? cothE : coth;
        inv = outer ? 1.0 / x : inv;
    }
    l = coth - inv;
    dl = 1.0 - coth * coth + inv * inv;
    // Near zero the series; cheap enough to run on every sample, which
    // keeps an unpredictable branch out of the chain.
    const auto inner = ax < 0.002;
    l = inner ? x * (1.0 / 3.0 - x2 * (1.0 / 45.0 - x2 * (2.0 / 945.0))) : l;
    dl = inner ? 1.0 / 3.0 - x2 * (1.0 / 15.0 - x2 * (2.0 / 189.0)) : dl;
}

// L(x) and L'(x) as lx lp / q and dl / q^2 with q > 0, so the susceptibility
// can carry q through to its own division instead of dividing here. Inside
// |x| <= 4.8 the rational tanh gives coth x - 1/x = x P / num and
// 1 - coth^2 + 1/x^2 = (num^2 - P (den + num)) / num^2 with den - num = x^2 P,
// all polynomials, which also holds at and near zero. L stays in its two
// factors x and P: x is there long before P, so a constant times x is ready
// when P is and the product costs no extra step.
template <class T>
struct LangevinRatio {
    T lx;
    T lp;
    T dl;
    T q;
};

template <class T>
VURU_CIRCUIT_INLINE LangevinRatio<T> langevinRational(T x) noexcept {
    const T x2 = x * x;
    const T x4 = x2 * x2;
    const T num = (34459425.0 + 4729725.0 * x2) + x4 * ((135135.0 + 990.0 * x2) + x4);
    const T p = (11486475.0 + 810810.0 * x2) + x4 * (12870.0 + 44.0 * x2);
    const T sum = (68918850.0 + 20945925.0 * x2) + x4 * ((1081080.0 + 14850.0 * x2) + 46.0 * x4);
    return {x, p, num * num - p * sum, num};
}

// Beyond |x| = 4.8 the same ratio from the exponential form: with
// e = e^(-2|x|), coth x = sign (1 + e) / (1 - e), so q = (1 - e) |x| gives
// L = sign ((1 + e) |x| - (1 - e)) / q and L' = ((1 - e)^2 - 4 e x^2) / q^2
// without a division. From |x| = 19 on e is taken as 0, as coth rounds to
// +-1 there. Beyond 25 the asymptote sign - 1/x, 1/x^2, which also holds
// for infinite x.
template <class T>
VURU_CIRCUIT_INLINE LangevinRatio<T> langevinSaturated(T x, T e) noexcept {
    const T ax = lanes::abs(x);
    const T one = lanes::splat<T>(1.0);
    const T sign = x > 0.0 ? one : -one;
    const T below = 1.0 - e;
    return {sign, (ax + e * ax) - below, below * below - (4.0 * e) * (x * x), below * ax};
}

template <class T>
VURU_CIRCUIT_INLINE LangevinRatio<T> langevinAsymptote(T x) noexcept {
    const T one = lanes::splat<T>(1.0);
    const T inv = 1.0 / x;
    return {one, (x > 0.0 ? one : -one) - inv, inv * inv, one};
}

VURU_CIRCUIT_INLINE LangevinRatio<double> langevinRatio(double x) noexcept {
    const double ax = std::fabs(x);
    if (ax > 4.8) [[unlikely]] {
        if (ax > 25.0) return langevinAsymptote(x);
        return langevinSaturated(x, ax >= 19.0 ? 0.0 : circuit_math::expCallFree(-2.0 * ax));
    }
    return langevinRational(x);
}

// Each form only runs when a lane needs it.
VURU_CIRCUIT_INLINE LangevinRatio<Pair> langevinRatio(Pair x) noexcept {
    const Pair ax = lanes::abs(x);
    const auto outer = ax > 4.8;
    if (!lanes::any(outer)) return langevinRational(x);
    const Pair e = lanes::expCallFree(-2.0 * ax);
    LangevinRatio<Pair> o = langevinSaturated(x, ax >= 19.0 ? Pair{} : e);
    const auto far = ax > 25.0;
    if (lanes::any(far)) [[unlikely]] {
        const LangevinRatio<Pair> a = langevinAsymptote(x);
        o.lx = far ? a.lx : o.lx;
        o.lp = far ? a.lp : o.lp;
        o.dl = far ? a.dl : o.dl;
        o.q = far ? a.q : o.q;
    }
    if (lanes::all(outer)) return o;
    const LangevinRatio<Pair> r = langevinRational(x);
    return {outer ? o.lx : r.lx, outer ? o.lp : r.lp, outer ? o.dl : r.dl, outer ? o.q : r.q};
}

// tanh(y / q) for q > 0 as (numFactor num) / (denFactor den) with
// denFactor den > 0. Inside |y / q| <= 4.8 both parts of the rational form
// are taken times q^9, which needs no division, and the factors y and q are
// left to the caller to fold into weights it has early; outside, y / q goes
// through tanhSaturatedRatio with both factors 1.
template <class T>
struct TanhParts {
    T num;
    T den;
    T numFactor;
    T denFactor;
};

template <class T>
VURU_CIRCUIT_INLINE TanhParts<T> tanhRationalOver(T y, T q) noexcept {
    const T q2 = q * q;
    const T q4 = q2 * q2;
    const T q6 = q4 * q2;
    const T y2 = y * y;
    const T y4 = y2 * y2;
    // Each polynomial in y^2 (homogeneous of degree 8 with q) as
    // q^6 (a + b y^2) + y^4 (c + y^2 (d + e y^2)): the q terms are ready
    // before y^2, so every step after y^2 is one multiply-add. The rounded
    // products keep the compiler from fusing the late operand instead.
    const T aq2 = lanes::rounded(34459425.0 * q2);
    const T numLow = lanes::rounded(q6 * (aq2 + 4729725.0 * y2));
    const T numHigh = lanes::rounded(135135.0 * q4) + y2 * (lanes::rounded(990.0 * q2) + y2);
    const T denLow = lanes::rounded(q6 * (aq2 + 16216200.0 * y2));
    const T denHigh = lanes::rounded(945945.0 * q4) + y2 * (lanes::rounded(13860.0 * q2) + 45.0 * y2);
    return {y4 * numHigh + numLow, y4 * denHigh + denLow, y, q};
}

VURU_CIRCUIT_INLINE TanhParts<double> tanhSaturatedRatioOver(double y, double q) noexcept {
    if (std::fabs(y) > 4.8 * q) {
        const TanhRatio<double> e = tanhSaturatedRatio(y / q);
        return {e.num, e.den, 1.0, 1.0};
    }
    return tanhRationalOver(y, q);
}

VURU_CIRCUIT_INLINE TanhParts<Pair> tanhSaturatedRatioOver(Pair y, Pair q) noexcept {
    const auto outer = lanes::abs(y) > 4.8 * q;
    if (!lanes::any(outer)) return tanhRationalOver(y, q);
    const TanhRatio<Pair> e = tanhExponentialRatio(y / q);
    const Pair one = lanes::splat<Pair>(1.0);
    if (lanes::all(outer)) return {e.num, e.den, one, one};
    const TanhParts<Pair> t = tanhRationalOver(y, q);
    return {outer ? e.num : t.num, outer ? e.den : t.den, outer ? one : t.numFactor, outer ? one : t.denFactor};
}

// The pull's and the reversible part's gains for one field direction
// (1 rising, 0 falling), all times scale > 0: the slope's numerator and
// denominator are carried times it, so a direction given as a ratio needs
// no division of its own.
template <class T>
struct PullWeights {
    T numGain;         // (1 - c) / k / 2
    T denGain;         // (1 - c) / k (direction - 1/2)
    T reversibleGain;  // c Ms / a
    T scale;

    VURU_CIRCUIT_INLINE static PullWeights of(const JilesAthertonCore& c, T direction) noexcept {
        return {lanes::splat<T>(0.5 * c.irreversibleGain), (direction - 0.5) * c.irreversibleGain,
                lanes::splat<T>(c.c * (c.ms * c.invA)), lanes::splat<T>(1.0)};
    }

    // direction - 1/2 = rising / (2 scale), as a tanh ratio gives it.
    VURU_CIRCUIT_INLINE static PullWeights ofRatio(const JilesAthertonCore& c, T rising, T scale) noexcept {
        return {(0.5 * c.irreversibleGain) * scale, (0.5 * c.irreversibleGain) * rising,
                (c.c * (c.ms * c.invA)) * scale, scale};
    }
};

// dM/dH at Langevin argument x = (h + alpha m) / a and magnetization m.
template <class T>
VURU_CIRCUIT_INLINE T susceptibilityAt(const JilesAthertonCore& c, T x, T m, const PullWeights<T>& w) noexcept {
    const LangevinRatio<T> lr = langevinRatio(x);
    // Ms L - m as dq / q, and the pull's argument (Ms L - m) / (0.02 Ms); the
    // m q term is fused last, as q is ready before lp is scaled.
    const T dq = lanes::rounded((c.ms * lr.lx) * lr.lp) - m * lr.q;
    const T y = lanes::rounded(((c.ms * c.directionGain) * lr.lx) * lr.lp) - (m * c.directionGain) * lr.q;
    const TanhParts<T> t = tanhSaturatedRatioOver(y, lr.q);
    // With s = (1 + tanh) / 2 the pull (s + direction - 1) is
    // (tanh num / 2 + (direction - 1/2) tanh den) / tanh den. It is near +-1
    // when field direction and the pull towards the anhysteretic curve agree,
    // near 0 otherwise, so the irreversible part never makes the slope
    // negative. Both n and 1 - alpha n are carried times tanh den q^2, which
    // leaves a single division for the whole slope; their weights on the
    // tanh parts, factors included, are ready before the parts are.
    const T numWeight = dq * (lr.q * w.numGain);
    const T denWeight = dq * (lr.q * w.denGain) + w.reversibleGain * lr.dl;
    const T q2 = (lr.q * lr.q) * w.scale;
    const T numScale = numWeight * t.numFactor;
    const T denScale = (q2 - c.alpha * denWeight) * t.denFactor;
    const T nScaled = (denWeight * t.denFactor) * t.den + lanes::rounded(numScale * t.num);
    const T denScaled = denScale * t.den - lanes::rounded((c.alpha * numScale) * t.num);
    const T chi = nScaled / denScaled;
    return lanes::zeroWhere(lanes::abs(denScaled) < 1e-9 * ((q2 * t.denFactor) * t.den), lanes::positivePart(chi));
}

template <class T>
VURU_CIRCUIT_INLINE T susceptibility(const JilesAthertonCore& c, T h, T m, T direction) noexcept {
    return susceptibilityAt(c, (h + c.alpha * m) * c.invA, m, PullWeights<T>::of(c, direction));
}

// One field sample in four parts, one per slope evaluation, so a caller can
// run other independent work between them (the two-lane channel runs the
// next sample's circuit stage there). coreStep runs them in a row.
// The later slopes' Langevin arguments are taken as a base plus a multiple of
// the slope before, so each follows from it in one step.
template <class T>
struct CoreSample {
    T h{}, dh{}, m{}, sixth{}, half{}, k1{}, k2{}, k3{};
    PullWeights<T> pull{};
    T xMid{}, xEnd{}, xMidGain{}, xEndGain{};
    lanes::MaskOf<T> moving;
    bool anyMoving;

    VURU_CIRCUIT_INLINE void begin(const JilesAthertonCore& c, T field, T magnetization, T lastField) noexcept {
        // An overflowed field saturates like any large one; NaN carries no field.
        h = field == field ? lanes::clamp(field, -50000.0, 50000.0) : T{};
        dh = h - lastField;
        m = magnetization;
        moving = lanes::abs(dh) > 1e-13;
        anyMoving = lanes::any(moving);
        if (!anyMoving) return;
        // The direction (1 + tanh(dh / 6)) / 2 stays a ratio.
        sixth = dh * (1.0 / 6.0);
        const TanhRatio<T> t = tanhSaturatedRatio(sixth);
        pull = PullWeights<T>::ofRatio(c, t.num, t.den);
        half = 0.5 * dh;
        const T he = lastField + c.alpha * m;
        xMid = (he + half) * c.invA;
        xEnd = (he + dh) * c.invA;
        xMidGain = (c.alpha * c.invA) * half;
        xEndGain = (c.alpha * c.invA) * dh;
        // The first argument straight from m in one multiply-add: m is the
        // last sample's result and heads the chain.
        k1 = susceptibilityAt(c, lastField * c.invA + (c.alpha * c.invA) * m, m, pull);
    }

    VURU_CIRCUIT_INLINE void second(const JilesAthertonCore& c, T) noexcept {
        if (anyMoving) k2 = susceptibilityAt(c, xMid + xMidGain * k1, m + half * k1, pull);
    }

    VURU_CIRCUIT_INLINE void third(const JilesAthertonCore& c, T) noexcept {
        if (anyMoving) k3 = susceptibilityAt(c, xMid + xMidGain * k2, m + half * k2, pull);
    }

    // The last slope and the update; returns (M + 4 H) / Ms.
    VURU_CIRCUIT_INLINE T end(const JilesAthertonCore& c, T& magnetization, T& lastField) noexcept {
        if (anyMoving) {
            // All but the last slope's share is summed while k4 is evaluated.
            const T partial = m + sixth * (k1 + 2.0 * (k2 + k3));
            const T k4 = susceptibilityAt(c, xEnd + xEndGain * k3, m + dh * k3, pull);
            // Clamped or still lanes are rare; testing for them beside the
            // chain keeps the clamp and the select out of it.
            const T next = partial + sixth * k4;
            if (!lanes::all(moving) || lanes::any(lanes::abs(next) > c.ms)) [[unlikely]] {
                m = moving ? lanes::clamp(next, -c.ms, c.ms) : m;
            } else {
                m = next;
            }
            magnetization = m;
        }
        lastField = h;
        return m * c.invMs + h * c.fieldWeight;
    }
};

// Advances the magnetization by one field sample; returns (M + 4 H) / Ms.
template <class T>
VURU_CIRCUIT_INLINE T coreStep(const JilesAthertonCore& c, T h, T& magnetization, T& lastField) noexcept {
    CoreSample<T> k;
    k.begin(c, h, magnetization, lastField);
    k.second(c, lastField);
    k.third(c, lastField);
    return k.end(c, magnetization, lastField);
}

// The core's display point after a sample whose output was out.
VURU_CIRCUIT_INLINE void setDisplayPoint(JilesAthertonCore& core, double out) noexcept {
    core.displayH = static_cast<float>(clampValue(core.lastField / 1200.0, -1.2, 1.2));
    core.displayB = static_cast<float>(clampValue(out, -1.2, 1.2));
}

}  // namespace varnholt::dsp::circuit_kernels
