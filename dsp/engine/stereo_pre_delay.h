// Tank-path pre-delay: two long float lines with linear-interpolated taps and
// a raised-cosine crossfade whenever the length jumps.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "dsp/engine/engine_params.h"

namespace varnholt::dsp {

class StereoPreDelay {
public:
    static constexpr int32_t kLength = 262144;  // 2^18
    static constexpr int32_t kMask = kLength - 1;
    static constexpr double kMaxDelaySamples = 262140.0;
    static constexpr double kJumpThresholdSamples = 24.0;  // smaller changes move without a crossfade

    // Desired length in samples: synced divisions (>= 1) follow the tempo, else the manual time.
    static double desiredSamples(double preDelayMs, int syncDivision, double tempoBpm,
                                 double sampleRate) noexcept {
        const double ms = syncDivision >= 1 ? computeSyncedPreDelayMs(syncDivision, tempoBpm) : preDelayMs;
        const double p = ms * 0.001 * sampleRate;
        if (!(p > 0.0)) return 0.0;  // also NaN
        return p < kMaxDelaySamples ? p : kMaxDelaySamples;
    }

    // Allocates both lines (the only allocation); may throw std::bad_alloc.
    void prepare(double sampleRate, double initialSamples) {
        const double fadeSamples = 0.02 * sampleRate;
        preDelayXfadeStep = 1.0 / (fadeSamples > 64.0 ? fadeSamples : 64.0);
        preDelayL.assign(static_cast<size_t>(kLength), 0.0f);
        preDelayR.assign(static_cast<size_t>(kLength), 0.0f);
        reset(initialSamples);
    }

    // Silences the lines without reallocating and jumps to the given length.
    void reset(double initialSamples) noexcept {
        for (float& s : preDelayL) s = 0.0f;
        for (float& s : preDelayR) s = 0.0f;
        preDelayWriteIndex = 0;
        jumpTo(initialSamples);
    }

    bool allocated() const noexcept {
        return preDelayL.size() == static_cast<size_t>(kLength) &&
               preDelayR.size() == static_cast<size_t>(kLength);
    }

    bool crossfading() const noexcept { return preDelayXfade < 1.0; }

    void jumpTo(double samples) noexcept {
        preDelayCurrent = preDelayTarget = sanitize(samples);
        preDelayXfade = 1.0;
    }

    // Retarget from outside the sample loop: ignored while a crossfade runs.
    void retarget(double samples) noexcept {
        if (crossfading()) return;
        const double p = sanitize(samples);
        if (std::fabs(p - preDelayCurrent) > kJumpThresholdSamples) {
            preDelayTarget = p;
            preDelayXfade = 0.0;
        } else {
            preDelayCurrent = preDelayTarget = p;
        }
    }

    // One stereo sample. desired() is asked for the wanted length (in samples)
    // only when a crossfade ends, so a move made meanwhile is caught up.
    template <class Desired>
    void process(double aL, double aR, double& outL, double& outR, Desired&& desired) noexcept {
        const int32_t w = preDelayWriteIndex;
        const bool lines = allocated();
        if (lines) {
            preDelayL[static_cast<size_t>(w)] = static_cast<float>(aL);
            preDelayR[static_cast<size_t>(w)] = static_cast<float>(aR);
        }
        if (preDelayXfade < 1.0) {
            double oldL, oldR, newL, newR;
            tap(preDelayCurrent, w, lines, aL, aR, oldL, oldR);
            tap(preDelayTarget, w, lines, aL, aR, newL, newR);
            constexpr double kPi = 3.14159265358979323846;
            const double k = 0.5 * (1.0 - std::cos(kPi * preDelayXfade));
            outL = (1.0 - k) * oldL + k * newL;
            outR = (1.0 - k) * oldR + k * newR;
            preDelayXfade += preDelayXfadeStep;
            if (preDelayXfade >= 1.0) {
                preDelayXfade = 1.0;
                preDelayCurrent = preDelayTarget;
                const double p = sanitize(desired());
                if (std::fabs(p - preDelayCurrent) > kJumpThresholdSamples) {
                    preDelayTarget = p;
                    preDelayXfade = 0.0;
                }
            }
        } else {
            tap(preDelayCurrent, w, lines, aL, aR, outL, outR);
        }
        preDelayWriteIndex = (w + 1) & kMask;
    }

    std::vector<float> preDelayL;
    std::vector<float> preDelayR;
    int32_t preDelayWriteIndex = 0;
    double preDelayCurrent = 0.0;   // samples
    double preDelayTarget = 0.0;    // samples
    double preDelayXfade = 1.0;     // 0..1, 1 = no crossfade running
    double preDelayXfadeStep = 1.0 / 960.0;

private:
    static double sanitize(double samples) noexcept {
        if (!(samples > 0.0)) return 0.0;
        return samples < kMaxDelaySamples ? samples : kMaxDelaySamples;
    }

    // Reads after the write, so a delay of 1 returns the previous input.
    void tap(double d, int32_t w, bool lines, double aL, double aR, double& l, double& r) const noexcept {
        if (d <= 0.5 || !lines) {
            l = aL;
            r = aR;
            return;
        }
        const double dd = d < kMaxDelaySamples ? d : kMaxDelaySamples;
        const int32_t i = static_cast<int32_t>(dd);
        const double frac = dd - static_cast<double>(i);
        const size_t i0 = static_cast<size_t>((w - i) & kMask);
        const size_t i1 = static_cast<size_t>((w - i - 1) & kMask);
        l = (1.0 - frac) * preDelayL[i0] + frac * preDelayL[i1];
        r = (1.0 - frac) * preDelayR[i0] + frac * preDelayR[i1];
    }
};

}  // namespace varnholt::dsp
