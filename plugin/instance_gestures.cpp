// Draining the gesture mailbox on the audio thread: tempo, pickups and the
// strikes, bow and finger the user plays on the tank picture.
#include <algorithm>
#include <cmath>
#include <type_traits>

#include "dsp/common/numeric.h"
#include "plugin/varnholt_plugin_instance.h"

namespace varnholt::plugin {
namespace {

constexpr double kPi = 3.14159265358979323846;

// sin(a * i * pi): the mode shape of index i at fractional position a.
inline double modeSine(double a, int32_t i) noexcept { return std::sin(a * static_cast<double>(i) * kPi); }

// Low-pass weighting of the strike by mode frequency.
inline double strikeRollOff(double freqHz, double cornerHz, double exponent) noexcept {
    const double f = freqHz > 0.0 ? freqHz : 0.0;
    return 1.0 / (1.0 + std::pow(f / cornerHz, exponent));
}

// The mode's frequency in Hz, from its angular frequency where the table has none.
template <typename Tank>
double modeFrequencyHz(const Tank& tank, int32_t k) noexcept {
    const double f = tank.modeFreqHz[k];
    return f > 0.0 ? f : static_cast<double>(tank.modeOmega[k]) / (2.0 * kPi);
}

bool take(std::atomic<bool>& flag) noexcept { return flag.exchange(false, std::memory_order_acquire); }

}  // namespace

void VarnholtPluginInstance::drainLockFreeUiGesturesOnAudioThread() noexcept {
    using dsp::clampValue;
    auto& tank = engine.tank;
    constexpr int32_t kModes = std::remove_reference_t<decltype(tank)>::kModes;
    const double tankRate = tank.sampleRate;

    // The engine owns the tempo rule, including the synced pre-delay re-aim.
    if (take(gestures.tempoPending)) engine.setHostTempoBpm(gestures.hostTempo.load(std::memory_order_relaxed));

    if (take(gestures.pickupsPending)) {
        applyPickupsToEngine(gestures.xL.load(std::memory_order_relaxed), gestures.yL.load(std::memory_order_relaxed),
                             gestures.xR.load(std::memory_order_relaxed), gestures.yR.load(std::memory_order_relaxed));
    }

    // A crash that reaches a pure-circuit routing is dropped: kept in the tank
    // it would fire on the next switch to spring or plate.
    if (take(gestures.crashPending) && !routesPureCircuit()) {
        double strength = gestures.crashStrength.load(std::memory_order_relaxed);
        if (!std::isfinite(strength)) strength = 1.0;
        for (int32_t k = 0; k < kModes; ++k) {
            const int32_t m = tank.modeM[k];
            const int32_t n = tank.modeN[k];
            const double shape = modeSine(0.19, m) * modeSine(0.27, n) - 0.82 * modeSine(0.73, m) * modeSine(0.41, n) +
                                 0.65 * modeSine(0.44, m) * modeSine(0.83, n);
            tank.strikeShape[k] = static_cast<float>(0.25 * shape * strikeRollOff(modeFrequencyHz(tank, k), 2800.0, 1.45));
        }
        tank.strikePhase = 0.0;
        tank.strikeStep = 1.0 / std::max(0.0068 * tankRate, 32.0);
        tank.strikeAmp = strength < 0.1 ? 96.0 : std::min(strength, 2.5) * 960.0;
    }

    if (take(gestures.pluckPending)) {
        const double x = clampValue<double>(gestures.pluckX.load(std::memory_order_relaxed), 0.03, 0.97);
        const double y = clampValue<double>(gestures.pluckY.load(std::memory_order_relaxed), 0.03, 0.97);
        double strength = gestures.pluckStrength.load(std::memory_order_relaxed);
        if (!std::isfinite(strength)) strength = 0.0;
        for (int32_t k = 0; k < kModes; ++k) {
            const double shape = modeSine(x, tank.modeM[k]) * modeSine(y, tank.modeN[k]);
            tank.strikeShape[k] = static_cast<float>(0.25 * shape * strikeRollOff(modeFrequencyHz(tank, k), 620.0, 1.85));
        }
        tank.strikePhase = 0.0;
        tank.strikeStep = 1.0 / std::max(0.0028 * tankRate, 16.0);
        tank.strikeAmp = strength * 420.0;
    }

    if (take(gestures.bowPending)) {
        if (gestures.bowing.load(std::memory_order_relaxed)) {
            const double x = clampValue<double>(gestures.bowX.load(std::memory_order_relaxed), 0.03, 0.97);
            const double y = clampValue<double>(gestures.bowY.load(std::memory_order_relaxed), 0.03, 0.97);
            if (!tank.bowActive) {
                tank.bowPos[0] = x;
                tank.bowPos[1] = y;
                tank.bowActive = true;
            }
            tank.bowTarget[0] = x;
            tank.bowTarget[1] = y;
        } else {
            tank.bowActive = false;
        }
    }

    if (take(gestures.fingerPending)) {
        const bool down = gestures.fingerDown.load(std::memory_order_relaxed);
        const double x = clampValue<double>(gestures.fingerX.load(std::memory_order_relaxed), 0.02, 0.98);
        const double y = clampValue<double>(gestures.fingerY.load(std::memory_order_relaxed), 0.02, 0.98);
        constexpr double kFingerStrength = 35.0;
        tank.fingerActive = down;
        tank.fingerPos[0] = x;
        tank.fingerPos[1] = y;
        tank.fingerStrength = kFingerStrength;
        for (int32_t k = 0; k < kModes; ++k) {
            double d = 0.0;
            if (down) {
                const double s = modeSine(x, tank.modeM[k]) * modeSine(y, tank.modeN[k]);
                d = kFingerStrength * s * s;
            }
            tank.fingerDamping[k] = static_cast<float>(d);
        }
        tank.refreshPrecomputedDiagonal();
    }
}

}  // namespace varnholt::plugin
