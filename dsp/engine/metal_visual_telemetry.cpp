/*
 * Turns engine values into display numbers and hands whole records from the audio thread to a
 * reader through two float buffers. publish fills the buffer that publishedIndex does not name,
 * raises that buffer's count to odd before the copy and to even after it, and then switches the
 * index. read copies the named buffer and accepts the copy only if the count was even and did not
 * move meanwhile. The counts and the index are shared by both sides, and publish relies on one
 * caller at a time.
 */
#include "dsp/engine/metal_visual_telemetry.h"

#include <bit>
#include <cmath>

namespace varnholt::dsp {

MetalVisualTelemetry makeInitialTelemetry() noexcept {
    MetalVisualTelemetry t{};
    t.bPlusSagVolts = 238.0f;
    t.autoGainDb = 0.0f;
    t.inputPeakDb = t.outputPeakDb = -90.0f;
    t.inputPeakDbL = t.inputPeakDbR = -90.0f;
    t.outputPeakDbL = t.outputPeakDbR = -90.0f;
    t.pickXL = 0.68f;
    t.pickYL = 0.34f;
    t.pickXR = 0.32f;
    t.pickYR = 0.71f;
    return t;
}

float bandEnergyDisplayValue(double energy) noexcept {
    const double e = energy > 1e-12 ? energy : 1e-12;  // also maps NaN to the floor
    // An energy of 1 is 0 dB and lands at 48 / 60 = 0.8; the 1e-12 floor gives -72 / 60 = -1.2,
    // which the clamp below lifts to 0.
    double v = (10.0 * std::log10(e) + 48.0) / 60.0;
    if (!(v > 0.0)) v = 0.0;
    if (v > 1.0) v = 1.0;
    return static_cast<float>(v);
}

float meterToDb(float meter) noexcept {
    // NaN fails the comparison and takes the floor too, so log10 never sees zero or a negative
    // value.
    const float m = meter > 1e-5f ? meter : 1e-5f;
    return static_cast<float>(20.0 * std::log10(static_cast<double>(m)));
}

void unrollRing128(const float* ring, uint32_t nextWriteIndex, float* out) noexcept {
    // With nextWriteIndex 5, out[0] is ring[5], out[122] is ring[127] and out[123] wraps to
    // ring[0].
    for (uint32_t i = 0; i < 128; ++i) out[i] = ring[(nextWriteIndex + i) & 127u];
}

MetalVisualTelemetryExchange::MetalVisualTelemetryExchange() noexcept {
    const Floats initial = std::bit_cast<Floats>(makeInitialTelemetry());
    telemetryBuffers[0] = initial;
    telemetryBuffers[1] = initial;
    sequence[0].store(0, std::memory_order_relaxed);
    sequence[1].store(0, std::memory_order_relaxed);
}

void MetalVisualTelemetryExchange::publish(const MetalVisualTelemetry& record) noexcept {
    const Floats src = std::bit_cast<Floats>(record);
    // Relaxed is enough here, because only the writer itself changes the index and the counts.
    const uint32_t back = 1u - publishedIndex.load(std::memory_order_relaxed);
    const uint32_t seq = sequence[back].load(std::memory_order_relaxed);
    sequence[back].store(seq + 1u, std::memory_order_relaxed);  // odd: being written
    // Release stores keep the odd count ahead of the data for any reader that
    // sees the data (plain stores on x86).
    Floats& dst = telemetryBuffers[back];
    for (int i = 0; i < kTelemetryFloatCount; ++i)
        std::atomic_ref<float>(dst[i]).store(src[i], std::memory_order_release);
    sequence[back].store(seq + 2u, std::memory_order_release);
    publishedIndex.store(back, std::memory_order_release);
}

bool MetalVisualTelemetryExchange::read(MetalVisualTelemetry& out) const noexcept {
    Floats copy;
    for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
        const uint32_t index = publishedIndex.load(std::memory_order_acquire) & 1u;
        const uint32_t before = sequence[index].load(std::memory_order_acquire);
        // atomic_ref needs a non-const object; the loads never write.
        Floats& src = const_cast<Floats&>(telemetryBuffers[index]);
        // Acquire loads keep the second count read behind the data.
        for (int i = 0; i < kTelemetryFloatCount; ++i)
            copy[i] = std::atomic_ref<float>(src[i]).load(std::memory_order_acquire);
        const uint32_t after = sequence[index].load(std::memory_order_relaxed);
        // An odd count means the copy began while the writer was inside this buffer, so equal
        // counts alone would not do.
        if (before == after && (before & 1u) == 0u) {
            out = std::bit_cast<MetalVisualTelemetry>(copy);
            return true;
        }
    }
    out = std::bit_cast<MetalVisualTelemetry>(copy);
    return false;
}

}  // namespace varnholt::dsp
