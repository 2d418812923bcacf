// Two-pole state-variable tone filter in zero-delay-feedback form with
// saturating integrator states and an LP -> BP -> HP morph.
#pragma once

#include <cmath>

#include "dsp/common/numeric.h"
#include "dsp/models/circuit/circuit_lanes.h"

namespace varnholt::dsp {

struct NonLinearZdfFilter {
    double sampleRate = 48000.0;
    double piOverRate = 3.14159265358979323846 / 48000.0;
    double maxCutoffHz = 0.44 * 48000.0;
    double keyCutoffHz = -1.0;
    double keyResonance = -1.0;
    double g = 0.0;
    double gPlusK = 0.0;
    double h = 1.0;
    double s1 = 0.0;
    double s2 = 0.0;

    void prepare(double rate) noexcept {
        sampleRate = rate;
        piOverRate = 3.14159265358979323846 / rate;
        maxCutoffHz = 0.44 * rate;
        keyCutoffHz = -1.0;
        keyResonance = -1.0;
        reset();
    }

    void reset() noexcept {
        s1 = 0.0;
        s2 = 0.0;
    }

    // Recomputes only when cutoff or resonance moved; returns true when it did.
    bool updateCoefficients(double cutoffHz, double resonance) noexcept {
        if (std::fabs(cutoffHz - keyCutoffHz) <= 1e-5 * keyCutoffHz &&
            std::fabs(resonance - keyResonance) <= 1e-6)
            return false;
        keyCutoffHz = cutoffHz;
        keyResonance = resonance;
        g = tanPade(piOverRate * effectiveCutoffHz(cutoffHz));
        const double k = resonance >= 0.0 ? 1.41421356 - 1.28 * (resonance < 1.15 ? resonance : 1.15)
                                          : 1.41421356;
        gPlusK = g + k;
        h = 1.0 / (1.0 + g * gPlusK);
        return true;
    }

    // The cutoff the tangent is taken of: lifted above 18.5 kHz at high rates, then limited.
    double effectiveCutoffHz(double cutoffHz) const noexcept {
        double f = cutoffHz == cutoffHz ? cutoffHz : 25.0;
        if (sampleRate >= 120000.0 && f > 18500.0) f += 14.5 * (f - 18500.0);
        return clampValue(f, 25.0, maxCutoffHz);
    }

    // Shares the coefficients of the other channel's filter; the states stay separate.
    void copyCoefficientsFrom(const NonLinearZdfFilter& o) noexcept {
        keyCutoffHz = o.keyCutoffHz;
        keyResonance = o.keyResonance;
        g = o.g;
        gPlusK = o.gPlusK;
        h = o.h;
    }

    // morph 0 = low-pass, 0.5 = band-pass, 1 = high-pass.
    double processSamplePrecomputed(double x, double morph) noexcept;
};

namespace zdf_detail {

inline double saturate(double s) noexcept { return 1.6 * tanhPade(0.625 * s); }
VURU_CIRCUIT_INLINE lanes::Pair saturate(lanes::Pair s) noexcept { return 1.6 * lanes::tanhPade(0.625 * s); }

// One sample of the filter on one channel (double) or two (Pair), the same
// operations per lane. Given the saturated states every output is affine in
// x, so the output is one multiply-add of x with weights that do not wait on
// it; the states follow the loop.
template <class T>
VURU_CIRCUIT_INLINE T step(T g, T gPlusK, T h, T& s1, T& s2, T x, double morph) noexcept {
    const T t1 = saturate(s1);
    const T t2 = saturate(s2);
    const T gh = g * h;
    const T c = (t1 * gPlusK + t2) * h;  // hp = h x - c
    const T bp0 = t1 - g * c;            // bp = gh x + bp0
    const T lp0 = t2 + g * bp0;          // lp = g gh x + lp0
    T wx, w0;
    if (morph <= 0.5) {
        const double m = 2.0 * morph;
        wx = (1.0 - m) * (g * gh) + m * gh;
        w0 = (1.0 - m) * lp0 + m * bp0;
    } else {
        const double n = 2.0 * (morph - 0.5);
        wx = (1.0 - n) * gh + n * h;
        w0 = (1.0 - n) * bp0 - n * c;
    }
    const T hp = h * x - c;
    const T a = g * hp;
    const T bp = t1 + a;
    s1 = bp + a;
    const T b = g * bp;
    s2 = (t2 + b) + b;
    return wx * x + w0;
}

}  // namespace zdf_detail

inline double NonLinearZdfFilter::processSamplePrecomputed(double x, double morph) noexcept {
    return zdf_detail::step(g, gPlusK, h, s1, s2, x, morph);
}

// processSamplePrecomputed of two filters (left and right) in one register:
// each lane runs its filter's operations in the same order, so the results
// are those of two separate calls bit for bit, at half the divisions.
VURU_CIRCUIT_INLINE lanes::Pair processZdfPairPrecomputed(NonLinearZdfFilter& l, NonLinearZdfFilter& r,
                                                          lanes::Pair x, double morph) noexcept {
    using P = lanes::Pair;
    P s1 = {l.s1, r.s1};
    P s2 = {l.s2, r.s2};
    const P y = zdf_detail::step(P{l.g, r.g}, P{l.gPlusK, r.gPlusK}, P{l.h, r.h}, s1, s2, x, morph);
    l.s1 = s1[0];
    r.s1 = s1[1];
    l.s2 = s2[0];
    r.s2 = s2[1];
    return y;
}

}  // namespace varnholt::dsp
