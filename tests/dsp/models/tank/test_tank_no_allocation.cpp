// Everything the audio thread may call on the tank runs without the heap.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "tests/dsp/models/tank/tank_test_support.h"

// The replacements pair malloc and free themselves.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace {
std::atomic<bool> counting{false};
std::atomic<int> allocations{0};
}  // namespace

// Replaces the global operator for the whole test program, array forms included, since the default
// ones forward here. A request for zero bytes becomes one byte because malloc(0) may return null,
// which would be mistaken for running out of memory.
void* operator new(std::size_t size) {
    if (counting.load()) allocations.fetch_add(1);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, std::align_val_t align) {
    if (counting.load()) allocations.fetch_add(1);
    const std::size_t a = static_cast<std::size_t>(align);
    // aligned_alloc wants a size that is a multiple of the alignment, so it is rounded up: 100
    // bytes at alignment 64 become 128.
    if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace varnholt::dsp {
namespace {

TEST(TankNoAllocation, AudioThreadOperationsStayOffTheHeap) {
    // Building the tank may allocate, so it happens before counting starts.
    auto t = tank_test::makeTank(TankTopology::SteelPlate);
    float grid[256];
    allocations = 0;
    counting = true;
    double l = 0.0, r = 0.0;
    for (TankTopology top : {TankTopology::HelicalSpring, TankTopology::SteelPlate, TankTopology::PureCircuit}) {
        t->configureTopology(top, 1.5, false);
        t->updateDecayAndTilt(3.0, 0.4);
        t->pickupPos[0] = 0.3;
        t->updateSpatialCoupling();
        tank_test::crash(*t, 1.0);
        tank_test::bow(*t, true, 0.4, 0.4);
        tank_test::bow(*t, true, 0.6, 0.5);
        tank_test::finger(*t, true, 0.5, 0.3);
        t->loadCrashShape();
        t->loadPluckShape(0.3, 0.6);
        t->loadFingerDamping(true, 0.4, 0.45, 35.0);
        t->frozen = !t->frozen;
        t->refreshPrecomputedDiagonal();
        // The jump in tension from 18 to 90 halfway makes the cascade rebuild its coefficients
        // inside the counted region.
        for (int n = 0; n < 500; ++n) t->processSampleMidSide(0.2, 0.1, n < 250 ? 18.0 : 90.0, l, r);
        t->sampleWaveFieldGrid256(grid);
        t->clearDynamicState();
    }
    // Counting stops before the check, as a failing expectation allocates memory for its message.
    counting = false;
    EXPECT_EQ(allocations.load(), 0);
}

}  // namespace
}  // namespace varnholt::dsp
