// The audio entry, including the gesture drain, must never allocate: this
// executable counts every allocation made while a watched call runs.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "instance_support.h"

namespace {

// Per thread, so allocations that other threads make during a watched call are not counted.
thread_local bool watching = false;
std::atomic<int> watchedAllocations{0};

// Must not use operator new in any form, since the operators below lead back here. A request for
// zero bytes becomes one, because malloc(0) may return null and that would look like a failure.
void* allocate(std::size_t n) {
    if (watching) watchedAllocations.fetch_add(1);
    if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
    throw std::bad_alloc();
}

void* allocateAligned(std::size_t n, std::align_val_t a) {
    if (watching) watchedAllocations.fetch_add(1);
    const std::size_t align = static_cast<std::size_t>(a);
    // Rounds up to a multiple of the alignment for aligned_alloc: 100 bytes at alignment 64 become
    // 163 / 64 * 64 = 128. Zero bytes stay zero and are given one alignment unit below.
    const std::size_t size = (n + align - 1) / align * align;
    if (void* p = std::aligned_alloc(align, size == 0 ? align : size)) return p;
    throw std::bad_alloc();
}

}  // namespace

// These replace the global operators for the whole executable, so allocations through new inside
// the library code and the standard containers are counted too. Direct malloc calls are not.
void* operator new(std::size_t n) { return allocate(n); }
void* operator new[](std::size_t n) { return allocate(n); }
void* operator new(std::size_t n, std::align_val_t a) { return allocateAligned(n, a); }
void* operator new[](std::size_t n, std::align_val_t a) { return allocateAligned(n, a); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
// Memory from aligned_alloc is released with free, so the aligned forms need no separate path.
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace varnholt::plugin {
namespace {

// The counter is cleared on each use and runs only while f does, so setup outside the callable is
// not counted.
template <typename F>
int allocationsDuring(F&& f) {
    watchedAllocations.store(0);
    watching = true;
    f();
    watching = false;
    return watchedAllocations.load();
}

TEST(AudioNoAllocation, AudioCallsWithEveryGestureAndBypassStateAllocateNothing) {
    auto inst = testing::makeInstance();
    // The buffers are allocated before watching starts. 5000 samples exceed one 2048-sample chunk,
    // so the chunk loop is covered as well.
    std::vector<float> in32(5000, 0.1f), l32(5000), r32(5000);
    std::vector<double> in64(5000, 0.1), l64(5000), r64(5000);
    ASSERT_GT(allocationsDuring([] { std::vector<int> v(3); }), 0);  // the counter works

    for (int round = 0; round < 4; ++round) {
        inst->postHostTempo(100.0 + round);
        inst->postPluck(0.3, 0.4, 1.0);
        inst->postSpringCrash(1.15f);
        // Bowing is on in even rounds and finger damping in odd ones, so each is both started and
        // released.
        inst->postBow(round % 2 == 0, 0.5, 0.5);
        inst->postFingerDamp(round % 2 == 1, 0.4, 0.6);
        inst->setPickupPositions(0.2, 0.3, 0.6, 0.7);
        // Rounds 0 and 1 run without bypass, round 2 switches it on and round 3 keeps it on.
        inst->storePlainValue(kParamMasterBypass, round >= 2 ? 1.0 : 0.0);
        inst->loadPreset(round * 17, false);  // a jump request for the next call
        // Only the parameter changes and the audio calls are watched. The bypass parameter is left
        // out of the loop because 0.25 * round would overwrite the state chosen above.
        EXPECT_EQ(allocationsDuring([&] {
                      // Host parameter changes arrive on the audio thread between segments.
                      for (uint32_t id = 0; id < kNumParameters; ++id)
                          if (id != kParamMasterBypass) inst->setNormalizedParam(id, 0.25 * round);
                      inst->processAudio32(in32.data(), in32.data(), l32.data(), r32.data(), 2, 2, 5000);
                      // One input channel and equal output pointers take this call through the
                      // mono input and mono output paths.
                      inst->processAudio64(in64.data(), nullptr, l64.data(), l64.data(), 1, 2, 5000);
                  }),
                  0)
            << "round " << round;
    }
}

}  // namespace
}  // namespace varnholt::plugin
