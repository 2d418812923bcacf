// The telemetry hand-over between the audio thread and an editor thread,
// also built and run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <latch>
#include <thread>

#include "dsp/engine/metal_visual_telemetry.h"
#include "tests/dsp/engine/test_engine_support.h"

namespace varnholt::dsp {
namespace {

// Every float of the record carries the same generation number, so any copy
// mixed from two publishes shows up as two different values.
MetalVisualTelemetry uniformRecord(float generation) {
    MetalVisualTelemetry t;
    float* f = reinterpret_cast<float*>(&t);
    for (int i = 0; i < kTelemetryFloatCount; ++i) f[i] = generation;
    return t;
}

bool isUniform(const MetalVisualTelemetry& t, float& generation) {
    const float* f = reinterpret_cast<const float*>(&t);
    generation = f[0];
    for (int i = 1; i < kTelemetryFloatCount; ++i)
        if (f[i] != generation) return false;
    return true;
}

TEST(TelemetryHandOver, ReadersNeverSeeAMixedRecordAndGenerationsNeverGoBack) {
    MetalVisualTelemetryExchange exchange;
    exchange.publish(uniformRecord(0.0f));
    constexpr int kPublishes = 5000;
    constexpr float kLast = static_cast<float>(kPublishes);
    // Both readers have read once before the writer starts, and each reads on
    // until it has seen the last record: no outcome depends on scheduling.
    std::latch readersRunning(2);
    std::atomic<int> mixed{0}, backwards{0}, reads{0};

    auto reader = [&] {
        float last = -1.0f;
        bool counted = false;
        while (last != kLast) {
            MetalVisualTelemetry t;
            if (!exchange.read(t)) continue;  // overtaken on every attempt: try again
            float g = 0.0f;
            if (!isUniform(t, g)) mixed.fetch_add(1);
            if (g < last) backwards.fetch_add(1);
            last = g;
            reads.fetch_add(1);
            if (!counted) {
                counted = true;
                readersRunning.count_down();
            }
        }
    };
    std::thread r1(reader), r2(reader);
    readersRunning.wait();
    for (int k = 1; k <= kPublishes; ++k) exchange.publish(uniformRecord(static_cast<float>(k)));
    r1.join();
    r2.join();
    EXPECT_EQ(mixed.load(), 0);
    EXPECT_EQ(backwards.load(), 0);
    EXPECT_GE(reads.load(), 4);  // each reader's first record and the last one
    MetalVisualTelemetry t;
    ASSERT_TRUE(exchange.read(t));
    float g = 0.0f;
    EXPECT_TRUE(isUniform(t, g));
    EXPECT_EQ(g, kLast);
}

TEST(TelemetryHandOver, EditorCapturesWhileTheEngineProcesses) {
    auto e = test::makeEngine();
    VarnholtParams p;
    p.topology = 1;
    e->applyParams(p, true);
    const auto sig = test::musicLike(800 * 12, 48000.0, 0.7f);
    std::latch editorRunning(1);
    std::atomic<bool> done{false};
    std::atomic<int> bad{0}, captures{0};

    std::thread editor([&] {
        const float pickups[4] = {0.2f, 0.3f, 0.4f, 0.5f};
        bool counted = false;
        while (!done.load(std::memory_order_acquire)) {
            MetalVisualTelemetry t;
            e->captureTelemetry(t, pickups);
            // Internal consistency of one snapshot.
            for (int r = 0; r < 8; ++r)
                for (int c = 0; c < 8; ++c)
                    if (t.waveGrid[r * 8 + c] != t.waveGrid256[(2 * r) * 16 + 2 * c]) bad.fetch_add(1);
            if (t.pickXL != 0.2f || t.pickYR != 0.5f) bad.fetch_add(1);
            if (t.inputPeakDb < std::fmax(t.inputPeakDbL, t.inputPeakDbR) - 1e-4f) bad.fetch_add(1);
            captures.fetch_add(1);
            if (!counted) {
                counted = true;
                editorRunning.count_down();
            }
        }
    });
    // Each 800-sample block publishes once. The engine runs at least 12 blocks
    // and on until the editor has captured 50 times after it started, so the
    // captures overlap the publishes however the threads are scheduled.
    editorRunning.wait();
    const int capturesBefore = captures.load();
    std::vector<float> outL(800), outR(800);
    for (int b = 0; b < 12 || captures.load() < capturesBefore + 50; ++b) {
        const size_t at = 800 * static_cast<size_t>(b % 12);
        e->processBlock(sig.left.data() + at, sig.right.data() + at, outL.data(), outR.data(), 800);
    }
    done.store(true, std::memory_order_release);
    editor.join();
    EXPECT_EQ(bad.load(), 0);
}

}  // namespace
}  // namespace varnholt::dsp
