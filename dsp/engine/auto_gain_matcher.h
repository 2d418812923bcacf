// Keeps the output about as loud as the dry input by the ratio of two
// K-weighted loudness estimates.
#pragma once

#include <cmath>
#include <cstdint>

#include "dsp/engine/k_weighted_loudness_tracker.h"

namespace varnholt::dsp {

struct AutoGainMatcher {
    static constexpr double kMinGain = 0.25;        // -12.04 dB
    static constexpr double kMaxGain = 2.81838293;  // +9 dB
    static constexpr double kDryActive = 3.16e-5;   // about -45 dB mean square
    static constexpr double kOutActive = 1e-5;      // -50 dB
    static constexpr double kDrySilent = 3.16e-6;   // about -55 dB
    static constexpr double kBias = 3.5e-5;         // pulls quiet material towards unity
    static constexpr double kReturnRate = 0.0025;   // per update while the input is silent

    KWeightedLoudnessTracker dryTracker;
    KWeightedLoudnessTracker outTracker;
    double gainCoeff = 0.0;
    double gainCurrent = 1.0;
    double gainTarget = 1.0;
    uint32_t updateCounter = 0;

    // Target and counter keep their values; reset() clears them.
    void prepare(double rate) noexcept {
        dryTracker.prepare(rate);
        outTracker.prepare(rate);
        gainCoeff = 1.0 - std::exp(-1.0 / (0.08 * rate));
        gainCurrent = 1.0;
    }

    void reset() noexcept {
        dryTracker.reset();
        outTracker.reset();
        gainCurrent = 1.0;
        gainTarget = 1.0;
        updateCounter = 0;
    }

    // One sample: feeds both trackers, updates the gain and scales the output pair.
    void process(double dryL, double dryR, double& outL, double& outR) noexcept {
        dryTracker.pushStereo(dryL, dryR);
        outTracker.pushStereo(outL, outR);
        if ((updateCounter & 7u) == 0u) updateTarget();
        ++updateCounter;
        gainCurrent += (gainTarget - gainCurrent) * gainCoeff;
        outL *= gainCurrent;
        outR *= gainCurrent;
    }

    double gainDb() const noexcept { return 20.0 * std::log10(gainCurrent > 1e-12 ? gainCurrent : 1e-12); }

private:
    void updateTarget() noexcept {
        const double d = dryTracker.meanSquare;
        const double o = outTracker.meanSquare;
        if (d > kDryActive && o > kOutActive) {
            const double t = std::sqrt((d + kBias) / (o + kBias));
            gainTarget = t < kMinGain ? kMinGain : (t > kMaxGain ? kMaxGain : t);
        } else if (d < kDrySilent) {
            gainTarget += (1.0 - gainTarget) * kReturnRate;
        }
    }
};

}  // namespace varnholt::dsp
