// Shared fixtures of the tank tests: a heap-held tank, energy measures and the
// strike, bow and finger gestures as the editor's mailbox applies them.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "dsp/models/tank/mechanical_resonator_tank.h"

namespace varnholt::dsp::tank_test {

using Tank = MechanicalResonatorTankT<float>;

inline std::unique_ptr<Tank> makeTank(TankTopology topology, double rate = 48000.0,
                                      double decay = 2.8, double tilt = 0.0) {
    auto t = std::make_unique<Tank>(rate);
    t->configureTopology(topology, decay, false);
    t->updateDecayAndTilt(decay, tilt);
    return t;
}

inline bool underCi() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::strcmp(ci, "true") == 0;
}

inline double modalEnergy(const Tank& t) {
    double e = 0.0;
    for (int i = 0; i < Tank::kModes; ++i) {
        const double v = t.modeVelocity[i];
        const double q = t.modeDisplacement[i];
        // Kinetic plus potential energy per unit modal mass. An undamped mode keeps this sum
        // constant while velocity and displacement trade places, so a change reflects loss or
        // input.
        e += 0.5 * (v * v + static_cast<double>(t.modeOmegaSq[i]) * q * q);
    }
    return e;
}

inline double cascadeEnergy(const Tank& t) {
    double e = 0.0;
    for (double z : t.cascadeZ) e += 0.5 * z * z;
    return e;
}

inline bool stateIsFinite(const Tank& t) {
    for (int i = 0; i < Tank::kModes; ++i) {
        if (!std::isfinite(t.modeDisplacement[i]) || !std::isfinite(t.modeVelocity[i])) return false;
    }
    for (double z : t.cascadeZ) {
        if (!std::isfinite(z)) return false;
    }
    return true;
}

inline double sinPi(double a, int32_t i) { return std::sin(a * i * 3.141592653589793); }

inline void crash(Tank& t, double strength) {
    for (int k = 0; k < Tank::kModes; ++k) {
        const int32_t m = t.modeM[k];
        const int32_t n = t.modeN[k];
        const double f = t.modeOmega[k] / 6.283185307179586;
        // Three contact points with weights 1, -0.82 and 0.65 excite the modes together, the
        // negative one in opposite phase. The divisor darkens the strike: at 2800 Hz it is 2 and
        // halves the result.
        const double g = 0.25 *
                         (sinPi(0.19, m) * sinPi(0.27, n) - 0.82 * sinPi(0.73, m) * sinPi(0.41, n) +
                          0.65 * sinPi(0.44, m) * sinPi(0.83, n)) /
                         (1.0 + std::pow(f / 2800.0, 1.45));
        t.strikeShape[k] = static_cast<float>(g);
    }
    t.strikePhase = 0.0;
    // The step is one over the length in samples: 6.8 ms at 48 kHz gives about 326 samples, and
    // the floor of 32 acts below about 4.7 kHz.
    t.strikeStep = 1.0 / std::max(0.0068 * t.sampleRate, 32.0);
    // The soft branch meets the linear one, since 0.1 * 960 = 96; strength above 2.5 stops at
    // 2400.
    t.strikeAmp = strength < 0.1 ? 96.0 : std::min(strength, 2.5) * 960.0;
}

inline void pluck(Tank& t, double x, double y, double strength) {
    x = std::clamp(x, 0.03, 0.97);
    y = std::clamp(y, 0.03, 0.97);
    for (int k = 0; k < Tank::kModes; ++k) {
        const double f = t.modeOmega[k] / 6.283185307179586;
        const double g = 0.25 * sinPi(x, t.modeM[k]) * sinPi(y, t.modeN[k]) /
                         (1.0 + std::pow(f / 620.0, 1.85));
        t.strikeShape[k] = static_cast<float>(g);
    }
    t.strikePhase = 0.0;
    t.strikeStep = 1.0 / std::max(0.0028 * t.sampleRate, 16.0);
    t.strikeAmp = strength * 420.0;
}

inline void bow(Tank& t, bool bowing, double x, double y) {
    if (!bowing) {
        t.bowActive = false;
        return;
    }
    x = std::clamp(x, 0.03, 0.97);
    y = std::clamp(y, 0.03, 0.97);
    // First contact jumps straight to the touch point, while later calls move only the target.
    // Releasing leaves the position alone, so the next press sets it anew.
    if (!t.bowActive) {
        t.bowPos[0] = x;
        t.bowPos[1] = y;
        t.bowActive = true;
    }
    t.bowTarget[0] = x;
    t.bowTarget[1] = y;
}

inline void finger(Tank& t, bool down, double x, double y) {
    x = std::clamp(x, 0.02, 0.98);
    y = std::clamp(y, 0.02, 0.98);
    t.fingerActive = down;
    t.fingerPos[0] = x;
    t.fingerPos[1] = y;
    t.fingerStrength = 35.0;
    for (int k = 0; k < Tank::kModes; ++k) {
        const double s = sinPi(x, t.modeM[k]) * sinPi(y, t.modeN[k]);
        // Squaring the mode shape ties damping to how far the mode moves under the finger: at x =
        // 0.5 a mode with m = 2 has a node and gets practically none, while m = n = 1 at the
        // centre gets the full 35.
        t.fingerDamping[k] = down ? static_cast<float>(35.0 * s * s) : 0.0f;
    }
    // Must follow the loop, so that the refresh sees the new damping values.
    t.refreshPrecomputedDiagonal();
}

// Deterministic uniform noise in [-1, 1).
struct Lcg {
    uint32_t s = 12345u;
    double next() {
        s = s * 1664525u + 1013904223u;
        // The top 24 bits divided by 2^23 span 0 to just under 2, and subtracting 1 centres them.
        return (s >> 8) / 8388608.0 - 1.0;
    }
};

}  // namespace varnholt::dsp::tank_test
