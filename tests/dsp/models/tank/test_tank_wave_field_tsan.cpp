#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "tests/dsp/models/tank/tank_test_support.h"

namespace varnholt::dsp {
namespace {

using tank_test::makeTank;

// The spring's sine table is built on first use; the first calls may race.
TEST(TankWaveField, ConcurrentFirstSpringCallsAgree) {
    auto t = makeTank(TankTopology::HelicalSpring);
    for (int r = 0; r < 24; ++r) t->modeDisplacement[16 * r] = 0.01f * (r + 1) / t->modeOmega[16 * r];
    std::vector<std::vector<float>> outs(4, std::vector<float>(256));
    std::vector<std::thread> threads;
    for (auto& o : outs) threads.emplace_back([&t, &o] { t->sampleWaveFieldGrid256(o.data()); });
    for (auto& th : threads) th.join();
    for (const auto& o : outs) EXPECT_EQ(o, outs[0]);
}

}  // namespace
}  // namespace varnholt::dsp
