// The two stereo stages at the end of both wet paths: the low cut (a
// first-order high-pass built from the one-pole low-pass) and the width stage.
#pragma once

#include <cmath>

#include "dsp/common/first_order_filters.h"
#include "dsp/common/numeric.h"

namespace varnholt::dsp {

// At or below this corner the low cut is out of the signal path; the
// parameter's minimum (20 Hz) therefore means "off".
inline constexpr double kLowCutBypassHz = 20.2;
// Side content below about this frequency is not widened, so bass stays centred.
inline constexpr double kWidthSideCornerHz = 135.0;

// Re-derives the one-pole coefficient only when the corner moved by more than
// a relative 1e-5 (a key of -1 always misses).
inline void updateCachedCutoff(OnePoleTrapezoidalLowpass& lp, double hz) noexcept {
    if (std::fabs(hz - lp.cutoffHz) > 1e-5 * lp.cutoffHz) {
        const double f = clampValue(hz, 20.0, lp.maxCutoffHz);
        lp.setCutoff(f);
        lp.cutoffHz = hz;
    }
}

// First-order high-pass: x minus its one-pole low-pass, x - (s + g (x - s)),
// taken as (1 - g)(x - s) so the output is two steps behind x; the low-pass
// state moves exactly as in its own process().
inline double highPassThrough(OnePoleTrapezoidalLowpass& lp, double x) noexcept {
    const double s = lp.state;
    const double d = x - s;
    const double v = lp.g * d;
    lp.state = (s + v) + v;
    return (1.0 - lp.g) * d;
}

inline void applyWetLowCut(double& l, double& r, double cutoffHz, OnePoleTrapezoidalLowpass& left,
                           OnePoleTrapezoidalLowpass& right) noexcept {
    if (!(cutoffHz > kLowCutBypassHz)) return;
    updateCachedCutoff(left, cutoffHz);
    updateCachedCutoff(right, cutoffHz);
    l = highPassThrough(left, l);
    r = highPassThrough(right, r);
}

// Width 1 passes the pair untouched; below 1 the side shrinks (0 is mono);
// above 1 only the side content above the corner is raised.
inline void applyStereoWidth(double& l, double& r, double width,
                             OnePoleTrapezoidalLowpass& sideLowpass) noexcept {
    if (!(std::fabs(width - 1.0) > 1e-4)) return;
    const double mid = 0.5 * (l + r);
    double side = 0.5 * (l - r);
    if (width > 1.0) {
        updateCachedCutoff(sideLowpass, kWidthSideCornerHz);
        side += (width - 1.0) * highPassThrough(sideLowpass, side);
    } else {
        side *= width;
    }
    l = mid + side;
    r = mid - side;
}

// Output limiter: unity up to 1.25, then a tanh knee that never passes 1.95.
inline double limitOutput(double y) noexcept {
    const double a = std::fabs(y);
    if (!(a > 1.25)) return y;
    const double l = 1.25 + 0.7 * tanhPade((a - 1.25) / 0.7);
    return y < 0.0 ? -l : l;
}

}  // namespace varnholt::dsp
