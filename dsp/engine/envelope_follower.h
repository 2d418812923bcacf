// Input envelope follower with separate attack and release.
#pragma once

#include <cmath>

namespace varnholt::dsp {

struct EnvelopeFollower {
    static constexpr double kInitialAttackMs = 12.0;
    static constexpr double kInitialReleaseMs = 180.0;

    double envRate = 48000.0;
    double envAttackMsApplied = kInitialAttackMs;
    double envReleaseMsApplied = kInitialReleaseMs;
    double envAttackCoeff = 0.0;
    double envReleaseCoeff = 0.0;
    double envLevel = 0.0;
    double envValue = 0.0;

    static double coefficientFor(double ms, double rate) noexcept {
        const double n = ms * 0.001 * rate;
        return 1.0 - std::exp(-1.0 / (n > 1.0 ? n : 1.0));
    }

    // Rate setup with the initial times; the caller then applies the record's times.
    void prepare(double sampleRate) noexcept {
        envRate = sampleRate > 8000.0 ? sampleRate : 8000.0;
        envAttackMsApplied = kInitialAttackMs;
        envReleaseMsApplied = kInitialReleaseMs;
        envAttackCoeff = coefficientFor(envAttackMsApplied, envRate);
        envReleaseCoeff = coefficientFor(envReleaseMsApplied, envRate);
        reset();
    }

    void reset() noexcept {
        envLevel = 0.0;
        envValue = 0.0;
    }

    // Clamps the times and recomputes a coefficient only when its time really moved.
    void setTimes(double attackMs, double releaseMs) noexcept {
        const double a = clampTime(attackMs, 0.5, 500.0, kInitialAttackMs);
        const double r = clampTime(releaseMs, 5.0, 4000.0, kInitialReleaseMs);
        if (std::fabs(a - envAttackMsApplied) > 1e-4) {
            envAttackMsApplied = a;
            envAttackCoeff = coefficientFor(a, envRate);
        }
        if (std::fabs(r - envReleaseMsApplied) > 1e-4) {
            envReleaseMsApplied = r;
            envReleaseCoeff = coefficientFor(r, envRate);
        }
    }

    // One stereo sample; returns the shaped value 0..1.
    double process(double xL, double xR) noexcept {
        track(xL, xR);
        return shape();
    }

    // The first half of process: the level follows the input.
    void track(double xL, double xR) noexcept {
        const double aL = std::fabs(xL);
        const double aR = std::fabs(xR);
        const double level = 0.65 * (aL > aR ? aL : aR) + 0.35 * (aL + aR) * 0.5;
        const double c = level > envLevel ? envAttackCoeff : envReleaseCoeff;
        envLevel += (level - envLevel) * c;
        if (envLevel < 1e-18) envLevel = 0.0;
    }

    // The second half: the shaped value of the current level, which may wait
    // until it is read.
    double shape() noexcept {
        // Compressive curve: a level of 1 gives 2.25 / 2.35.
        const double v = 2.25 * envLevel / (1.0 + 1.35 * envLevel);
        envValue = v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
        return envValue;
    }

private:
    static double clampTime(double ms, double lo, double hi, double fallback) noexcept {
        if (!std::isfinite(ms)) return fallback;
        return ms < lo ? lo : (ms > hi ? hi : ms);
    }
};

}  // namespace varnholt::dsp
