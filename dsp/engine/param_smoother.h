// One-pole parameter smoother that snaps onto its target once it is within a
// relative 1e-6, so a settled value is exact and costs no further arithmetic.
#pragma once

#include <cmath>

namespace varnholt::dsp {

struct ParamSmoother {
    double coeff = 1.0;
    double current = 0.0;
    double target = 0.0;
    bool active = false;

    // Smoothing time in seconds at the given rate; at least one sample.
    void setTime(double seconds, double sampleRate) noexcept {
        const double samples = seconds * sampleRate;
        coeff = 1.0 - std::exp(-1.0 / (samples > 1.0 ? samples : 1.0));
    }

    void retarget(double value) noexcept {
        target = value;
        active = std::fabs(target - current) > 1e-7;
    }

    void snap(double value) noexcept {
        current = value;
        target = value;
        active = false;
    }

    // Advances one sample and returns the sample's working value.
    double step() noexcept {
        if (!active) return target;
        current += (target - current) * coeff;
        const double scale = std::fabs(target) > 1.0 ? std::fabs(target) : 1.0;
        if (std::fabs(target - current) <= scale * 1e-6) {
            current = target;
            active = false;
        }
        return current;
    }
};

}  // namespace varnholt::dsp
