// Five-shape modulation LFO with a reproducible random source.
#pragma once

#include <cmath>
#include <cstdint>

#include "dsp/common/numeric.h"
#include "dsp/engine/engine_params.h"

namespace varnholt::dsp {

struct MultiShapeModLfo {
    static constexpr double kInitialRaw = -0.16771190966659033;
    static constexpr uint32_t kSeed = 0x28906A88u;

    double rate = 48000.0;
    double invRate = 1.0 / 48000.0;
    double sawSmoothCoeff = 0.0;
    double holdSmoothCoeff = 0.0;
    double phase = 0.0;
    double driftPhase = 0.25;
    double lastRaw = kInitialRaw;
    double heldValue = kInitialRaw;
    uint32_t rngState = kSeed;
    double output = 0.0;

    void prepare(double sampleRate) noexcept {
        rate = sampleRate;
        invRate = 1.0 / sampleRate;
        sawSmoothCoeff = smoothing(0.0035 * rate);
        holdSmoothCoeff = smoothing(0.018 * rate);
        reset();
    }

    // The random sequence restarts from the same seed every time.
    void reset() noexcept {
        phase = 0.0;
        driftPhase = 0.25;
        lastRaw = kInitialRaw;
        heldValue = kInitialRaw;
        rngState = kSeed;
        output = 0.0;
    }

    double processSample(double rateHz, LfoWaveform shape) noexcept {
        advance(rateHz);
        return settle(shape);
    }

    // Sine, triangle and drift are functions of the phases alone; the saw and
    // the sample-and-hold glide from their last value.
    static bool isPureShape(LfoWaveform shape) noexcept {
        return shape != LfoWaveform::SawRise && shape != LfoWaveform::SmoothSampleHold;
    }

    // The first half of processSample: phases and random source one sample on.
    // For a pure shape, settle may wait until the value is read.
    void advance(double rateHz) noexcept {
        const double r = rateHz >= 0.02 ? (rateHz <= 25.0 ? rateHz : 25.0) : 0.02;  // NaN -> 0.02
        const double inc = r * invRate;
        phase += inc;
        if (phase >= 1.0) {
            phase -= std::floor(phase);
            uint32_t x = rngState;
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            rngState = x;
            heldValue = static_cast<double>(x & 0xFFFFu) / 32767.5 - 1.0;
        }
        driftPhase += inc * 0.61803398875;
        if (driftPhase >= 1.0) driftPhase -= std::floor(driftPhase);
    }

    // The second half: the shape's value at the current phases.
    double settle(LfoWaveform shape) noexcept {
        double raw;
        switch (shape) {
            case LfoWaveform::Sine:
                raw = sinTwoPi(phase);
                break;
            case LfoWaveform::Triangle:
                raw = 1.0 - 4.0 * std::fabs(phase - 0.5);
                break;
            case LfoWaveform::SawRise:
                raw = lastRaw + ((2.0 * phase - 1.0) - lastRaw) * sawSmoothCoeff;
                break;
            case LfoWaveform::SmoothSampleHold:
                raw = lastRaw + (heldValue - lastRaw) * holdSmoothCoeff;
                break;
            case LfoWaveform::OrganicDrift:
            default:
                raw = 0.64 * sinTwoPi(phase) + 0.36 * sinTwoPi(driftPhase);
                break;
        }
        lastRaw = raw;
        output = raw < -1.0 ? -1.0 : (raw > 1.0 ? 1.0 : raw);
        return output;
    }

private:
    static double smoothing(double samples) noexcept {
        return 1.0 - std::exp(-1.0 / (samples > 1.0 ? samples : 1.0));
    }
};

}  // namespace varnholt::dsp
