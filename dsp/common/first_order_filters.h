// Two small filter records used throughout the signal chain: a one-pole
// trapezoidal (zero-delay) low-pass and a first-order section in transposed
// direct form with a single state.
#pragma once

#include <numbers>

#include "dsp/common/numeric.h"

namespace varnholt::dsp {

// One-pole low-pass, trapezoidal integrator. The coefficient is cached
// against cutoffHz; cutoffHz = -1 means "not set yet".
struct OnePoleTrapezoidalLowpass {
    double sampleRate = 48000.0;
    double piOverRate = std::numbers::pi / 48000.0;
    double maxCutoffHz = 0.48 * 48000.0;
    double cutoffHz = -1.0;
    double g = 0.5;
    double state = 0.0;

    // Sets the rate and its derived fields and clears the memory; the cutoff
    // is left as it was (call setCutoff afterwards).
    void prepare(double rate) noexcept {
        sampleRate = rate;
        piOverRate = std::numbers::pi / rate;
        maxCutoffHz = 0.48 * rate;
        state = 0.0;
    }

    // g = t / (1 + t), t = tanPade(pi / fs * min(cutoff, 0.48 fs)).
    void setCutoff(double hz) noexcept {
        cutoffHz = hz;
        const double f = hz < maxCutoffHz ? hz : maxCutoffHz;
        const double t = tanPade(piOverRate * f);
        g = t / (1.0 + t);
    }

    void reset() noexcept { state = 0.0; }

    double process(double x) noexcept {
        const double v = g * (x - state);
        const double y = state + v;
        state = y + v;
        return y;
    }
};

// y = b0 x + z; z <- b1 x - a1 y. Passes its input unchanged after
// construction. processWith() runs the same coefficients on a caller-owned
// state, for sections whose coefficients serve more than one signal.
struct FirstOrderSection {
    double b0 = 1.0;
    double b1 = 0.0;
    double a1 = 0.0;
    double z = 0.0;

    void setCoefficients(double nb0, double nb1, double na1) noexcept {
        b0 = nb0;
        b1 = nb1;
        a1 = na1;
    }

    void reset() noexcept { z = 0.0; }

    double process(double x) noexcept { return processWith(x, z); }

    double processWith(double x, double& state) const noexcept {
        const double y = b0 * x + state;
        state = b1 * x - a1 * y;
        return y;
    }
};

}  // namespace varnholt::dsp
