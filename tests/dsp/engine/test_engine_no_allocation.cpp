// Everything the audio thread calls on the engine stays off the heap,
// structural changes (routing mode, circuit, oversampling, freeze) included.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "tests/dsp/engine/test_engine_support.h"

namespace {
// The replaced operators below test this flag, so allocations made while the engine, the signal
// and the buffers are built stay out of the count.
std::atomic<bool> counting{false};
std::atomic<int> allocations{0};
// One out-of-line release for every delete form.
__attribute__((noinline)) void release(void* p) noexcept { std::free(p); }
}  // namespace

// Replaces the global operator for the whole test binary, so allocations inside standard
// containers are seen as well. A zero-byte request asks malloc for one byte, because malloc(0) may
// return null while operator new must not.
void* operator new(std::size_t n) {
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1);
    if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
    throw std::bad_alloc();
}
// Forwards to the scalar form, which does the counting, so one array allocation counts once.
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, std::align_val_t a) {
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1);
    const std::size_t align = static_cast<std::size_t>(a);
    // aligned_alloc wants a size that is a multiple of the alignment: 100 bytes at alignment 64
    // become 163 / 64 * 64 = 128.
    if (void* p = std::aligned_alloc(align, (n + align - 1) / align * align)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n, std::align_val_t a) { return operator new(n, a); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { release(p); }

namespace varnholt::dsp {
namespace {

TEST(EngineNoAllocation, AudioThreadCallsNeverAllocate) {
    auto e = test::makeEngine();
    const auto sig = test::musicLike(4096, 48000.0, 0.6f);
    std::vector<float> outL(4096), outR(4096);
    MetalVisualTelemetry t;
    VarnholtParams p;
    e->applyParams(p, true);

    counting = true;
    // Steps 0 to 8 visit all nine topology and circuit pairs; step 7, for example, gives topology
    // 1 with circuit 2.
    for (int step = 0; step < 12; ++step) {
        p.topology = step % 3;
        p.driveCircuit = (step / 3) % 3;
        p.zeroLatencyLiveMode = step % 2 == 1;
        p.magneticFreeze = step % 4 == 3;
        p.filterCutoffHz = step % 2 ? 9000.0 : 2000.0;
        p.filterResonance = step % 2 ? 0.8 : 0.2;
        p.preDelaySyncDiv = step % 5;
        p.preDelayMs = 20.0 * step;
        p.decaySeconds = 1.0 + step;
        p.envDepth = 0.5;
        p.lfoDepth = -0.5;
        p.lfoTarget = step % 6;
        e->applyParams(p, step % 4 == 0);
        e->setHostTempoBpm(90.0 + step);
        e->setPickupPositions(0.2f, 0.3f + 0.01f * step, 0.7f, 0.6f);
        // The longest block is 1000 + 250 * 11 = 3750 samples, which fits the 4096-sample buffers.
        e->processBlock(sig.left.data(), sig.right.data(), outL.data(), outR.data(), 1000 + 250 * step);
        e->captureTelemetry(t);
    }
    // Counting stops before the check, since reporting a failure may itself allocate.
    counting = false;
    EXPECT_EQ(allocations.load(), 0);
}

}  // namespace
}  // namespace varnholt::dsp
