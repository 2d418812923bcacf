// Single-slot entries that carry editor gestures and the host tempo to the
// audio thread without locks. A poster writes the payload (relaxed), then raises
// the flag (release); the audio thread takes the flag (acquire exchange) and then
// reads the payload. A newer posting before the next drain replaces the older.
#pragma once

#include <atomic>
#include <cmath>

#include "plugin/pickup_positions.h"

namespace varnholt::plugin {

struct GestureMailbox {
    static constexpr float kGestureMin = 0.02f;
    static constexpr float kGestureMax = 0.98f;

    std::atomic<bool> tempoPending{false};
    std::atomic<float> hostTempo{120.0f};

    std::atomic<bool> pickupsPending{false};
    std::atomic<float> xL{static_cast<float>(kDefaultPickupXL)};
    std::atomic<float> yL{static_cast<float>(kDefaultPickupYL)};
    std::atomic<float> xR{static_cast<float>(kDefaultPickupXR)};
    std::atomic<float> yR{static_cast<float>(kDefaultPickupYR)};

    std::atomic<bool> crashPending{false};
    std::atomic<float> crashStrength{1.0f};

    std::atomic<bool> pluckPending{false};
    std::atomic<float> pluckX{0.5f};
    std::atomic<float> pluckY{0.5f};
    std::atomic<float> pluckStrength{2.0f};

    std::atomic<bool> bowPending{false};
    std::atomic<bool> bowing{false};
    std::atomic<float> bowX{0.5f};
    std::atomic<float> bowY{0.5f};

    std::atomic<bool> fingerPending{false};
    std::atomic<bool> fingerDown{false};
    std::atomic<float> fingerX{0.5f};
    std::atomic<float> fingerY{0.5f};

    // Gesture coordinates: clamped to 0.02..0.98, a non-finite one is the centre.
    static float clampGesture(double v) noexcept {
        if (!std::isfinite(v)) return 0.5f;
        const float f = static_cast<float>(v);
        return f < kGestureMin ? kGestureMin : (f > kGestureMax ? kGestureMax : f);
    }

    // The host tempo in BPM; the drain ignores values outside 20..360.
    void postHostTempo(double bpm) noexcept {
        hostTempo.store(static_cast<float>(bpm), std::memory_order_relaxed);
        tempoPending.store(true, std::memory_order_release);
    }

    void postPickups(double newXL, double newYL, double newXR, double newYR) noexcept {
        xL.store(static_cast<float>(clampPickup(newXL, kDefaultPickupXL)), std::memory_order_relaxed);
        yL.store(static_cast<float>(clampPickup(newYL, kDefaultPickupYL)), std::memory_order_relaxed);
        xR.store(static_cast<float>(clampPickup(newXR, kDefaultPickupXR)), std::memory_order_relaxed);
        yR.store(static_cast<float>(clampPickup(newYR, kDefaultPickupYR)), std::memory_order_relaxed);
        pickupsPending.store(true, std::memory_order_release);
    }

    void postSpringCrash(float strength) noexcept {
        crashStrength.store(strength, std::memory_order_relaxed);
        crashPending.store(true, std::memory_order_release);
    }

    // The strength is passed on as given; the drain silences a non-finite one.
    void postPluck(double x, double y, double strength) noexcept {
        pluckX.store(clampGesture(x), std::memory_order_relaxed);
        pluckY.store(clampGesture(y), std::memory_order_relaxed);
        pluckStrength.store(static_cast<float>(strength), std::memory_order_relaxed);
        pluckPending.store(true, std::memory_order_release);
    }

    // Releasing the bow keeps its last position.
    void postBow(bool active, double x, double y) noexcept {
        if (active) {
            bowX.store(clampGesture(x), std::memory_order_relaxed);
            bowY.store(clampGesture(y), std::memory_order_relaxed);
        }
        bowing.store(active, std::memory_order_relaxed);
        bowPending.store(true, std::memory_order_release);
    }

    // The position is stored on release too: the display shows where the finger was.
    void postFingerDamp(bool down, double x, double y) noexcept {
        fingerX.store(clampGesture(x), std::memory_order_relaxed);
        fingerY.store(clampGesture(y), std::memory_order_relaxed);
        fingerDown.store(down, std::memory_order_relaxed);
        fingerPending.store(true, std::memory_order_release);
    }
};

}  // namespace varnholt::plugin
