// Draining the gesture mailbox on the audio thread: tempo, pickups and the
// strikes, bow and finger the user plays on the tank picture. The tank fills
// the strike and finger tables from tables built with its modes.
#include <algorithm>
#include <cmath>

#include "dsp/common/numeric.h"
#include "plugin/varnholt_plugin_instance.h"

namespace varnholt::plugin {
namespace {

// A plain load first: most segments find every flag clear, and a clear flag
// needs no locked exchange.
bool take(std::atomic<bool>& flag) noexcept {
    return flag.load(std::memory_order_relaxed) && flag.exchange(false, std::memory_order_acquire);
}

}  // namespace

void VarnholtPluginInstance::drainLockFreeUiGesturesOnAudioThread() noexcept {
    using dsp::clampValue;
    auto& tank = engine.tank;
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
        tank.loadCrashShape();
        tank.strikePhase = 0.0;
        tank.strikeStep = 1.0 / std::max(0.0068 * tankRate, 32.0);
        tank.strikeAmp = strength < 0.1 ? 96.0 : std::min(strength, 2.5) * 960.0;
    }

    if (take(gestures.pluckPending)) {
        const double x = clampValue<double>(gestures.pluckX.load(std::memory_order_relaxed), 0.03, 0.97);
        const double y = clampValue<double>(gestures.pluckY.load(std::memory_order_relaxed), 0.03, 0.97);
        double strength = gestures.pluckStrength.load(std::memory_order_relaxed);
        if (!std::isfinite(strength)) strength = 0.0;
        tank.loadPluckShape(x, y);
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
        tank.loadFingerDamping(down, x, y, kFingerStrength);
    }
}

}  // namespace varnholt::plugin
