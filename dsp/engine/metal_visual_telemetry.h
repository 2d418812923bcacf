// Display snapshot handed from the audio thread to the editor, and the
// two-buffer exchange that carries it across without a lock.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace varnholt::dsp {

struct MetalVisualTelemetry {
    float waveGrid[64];        // 8 x 8: every second row and column of waveGrid256
    float waveGrid256[256];    // 16 x 16 tank wave field, row-major
    float bandEnergyDb[4];     // four mode bands, 0..1 (-48 dB .. +12 dB)
    float bhLoopH[128];        // transformer display points, oldest first
    float bhLoopB[128];
    float modTraceEnv[128];    // envelope history, oldest first
    float modTraceLfo[128];    // LFO history, oldest first
    float targetNetMod[6];     // net modulation per ModTarget, -1..1
    float envValue;
    float lfoValue;
    float bPlusSagVolts;
    float autoGainDb;
    float inputPeakDb;
    float outputPeakDb;
    float inputPeakDbL;
    float inputPeakDbR;
    float outputPeakDbL;
    float outputPeakDbR;
    float pickXL;
    float pickYL;
    float pickXR;
    float pickYR;
};

inline constexpr int kTelemetryFloatCount = 856;
static_assert(sizeof(MetalVisualTelemetry) == kTelemetryFloatCount * sizeof(float));

// The record both buffers hold before the first publish: zeros, a nominal
// supply of 238 V, unity auto gain, -90 dB peaks and the default pickups.
MetalVisualTelemetry makeInitialTelemetry() noexcept;

// Band energy to display height: (10 log10(max(E, 1e-12)) + 48) / 60, clamped to 0..1.
float bandEnergyDisplayValue(double energy) noexcept;

// Meter value to dB with a -100 dB floor.
float meterToDb(float meter) noexcept;

// Copies a 128-entry ring into out, oldest entry (the next write position) first.
void unrollRing128(const float* ring, uint32_t nextWriteIndex, float* out) noexcept;

// Two buffers and the index of the one the reader may copy. The writer fills
// the other one and then switches the index. Every element goes through
// atomic accesses and each buffer carries a sequence count, so a
// reader that was overtaken by two publishes notices it and copies again
// instead of returning a mixed record. The writer never waits.
class MetalVisualTelemetryExchange {
public:
    MetalVisualTelemetryExchange() noexcept;

    MetalVisualTelemetryExchange(const MetalVisualTelemetryExchange&) = delete;
    MetalVisualTelemetryExchange& operator=(const MetalVisualTelemetryExchange&) = delete;

    // Audio thread only.
    void publish(const MetalVisualTelemetry& record) noexcept;

    // Any thread. Returns false if every attempt was overtaken by the writer;
    // out then holds the last (possibly mixed) copy, which is display data only.
    bool read(MetalVisualTelemetry& out) const noexcept;

    uint32_t published() const noexcept { return publishedIndex.load(std::memory_order_acquire); }

private:
    using Floats = std::array<float, kTelemetryFloatCount>;
    static constexpr int kReadAttempts = 8;

    alignas(64) Floats telemetryBuffers[2];
    std::atomic<uint32_t> sequence[2];
    std::atomic<uint32_t> publishedIndex{0};
};

}  // namespace varnholt::dsp
