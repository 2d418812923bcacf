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

// Both lanes take the rational form; the exponential one only runs when a
// lane needs it.
VURU_CIRCUIT_INLINE TanhRatio<Pair> tanhSaturatedRatio(Pair x) noexcept {
    const Pair ax = lanes::abs(x);
    const Pair x2 = x * x;
    const Pair x4 = x2 * x2;
    Pair num = x * ((34459425.0 + 4729725.0 * x2) + x4 * ((135135.0 + 990.0 * x2) + x4));
    Pair den = (34459425.0 + 16216200.0 * x2) + x4 * ((945945.0 + 13860.0 * x2) + 45.0 * x4);
    const auto outer = ax > 4.8;
    if (lanes::any(outer)) [[unlikely]] {
        const Pair e = lanes::expCallFree(-2.0 * ax);
        const auto positive = x > 0.0;
        const auto saturated = ax >= 19.0;
        const Pair one = lanes::splat<Pair>(1.0);
        const Pair sign = positive ? one : -one;
        const Pair en = saturated ? sign : (positive ? 1.0 - e : e - 1.0);
        const Pair ed = saturated ? one : 1.0 + e;
        num = outer ? en : num;
        den = outer ? ed : den;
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

template <class T>
VURU_CIRCUIT_INLINE T susceptibility(const JilesAthertonCore& c, T h, T m, T direction) noexcept {
    const T he = h + c.alpha * m;
    T l{};
    T dl{};
    langevin(he * c.invA, l, dl);
    const T d = c.ms * l - m;
    const TanhRatio<T> t = tanhSaturatedRatio(d * c.directionGain);
    // With s = (1 + tanh) / 2 the pull (s + direction - 1) is p / t.den. It is
    // near +-1 when field direction and the pull towards the anhysteretic
    // curve agree, near 0 otherwise, so the irreversible part never makes the
    // slope negative. Both n and 1 - alpha n are carried times t.den, which
    // leaves a single division.
    const T p = 0.5 * t.num + (direction - 0.5) * t.den;
    const T nScaled = d * p * c.irreversibleGain + (c.c * (c.ms * c.invA)) * dl * t.den;
    const T denScaled = t.den - c.alpha * nScaled;
    const T chi = nScaled / denScaled;
    return lanes::zeroWhere(lanes::abs(denScaled) < 1e-9 * t.den, lanes::positivePart(chi));
}

// One field sample in four parts, one per slope evaluation, so a caller can
// run other independent work between them (the two-lane channel runs the
// next sample's circuit stage there). coreStep runs them in a row.
template <class T>
struct CoreSample {
    T h{}, dh{}, m{}, direction{}, half{}, k1{}, k2{}, k3{};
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
        const TanhRatio<T> t = tanhSaturatedRatio(dh / 6.0);
        direction = 0.5 * (1.0 + t.num / t.den);
        half = 0.5 * dh;
        k1 = susceptibility(c, lastField, m, direction);
    }

    VURU_CIRCUIT_INLINE void second(const JilesAthertonCore& c, T lastField) noexcept {
        if (anyMoving) k2 = susceptibility(c, lastField + half, m + half * k1, direction);
    }

    VURU_CIRCUIT_INLINE void third(const JilesAthertonCore& c, T lastField) noexcept {
        if (anyMoving) k3 = susceptibility(c, lastField + half, m + half * k2, direction);
    }

    // The last slope and the update; returns (M + 4 H) / Ms.
    VURU_CIRCUIT_INLINE T end(const JilesAthertonCore& c, T& magnetization, T& lastField) noexcept {
        if (anyMoving) {
            const T k4 = susceptibility(c, lastField + dh, m + dh * k3, direction);
            const T next = lanes::clamp(m + (dh / 6.0) * (k1 + 2.0 * (k2 + k3) + k4), -c.ms, c.ms);
            m = moving ? next : m;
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
