/*
 * Checks the 256 values that sampleWaveFieldGrid256 draws from a tank's mode displacements and
 * frequencies. The tests write those fields directly, run no samples, and compare the grid with
 * zero, with closed-form sine patterns or with the limit of 1.5. A plate fills 16 rows of 16
 * cells; a spring fills the same array with a profile of 64 points, four entries apart.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "tests/dsp/models/tank/tank_test_support.h"

namespace varnholt::dsp {
namespace {

using tank_test::makeTank;
using tank_test::Tank;

class TankWaveFieldAtRest : public ::testing::TestWithParam<TankTopology> {};

TEST_P(TankWaveFieldAtRest, AllZero) {
    auto t = makeTank(GetParam());
    // Prefilled with 7, so that an entry the call fails to write shows up.
    std::vector<float> out(256, 7.0f);
    t->sampleWaveFieldGrid256(out.data());
    for (float v : out) ASSERT_EQ(v, 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Topologies, TankWaveFieldAtRest,
                         ::testing::Values(TankTopology::HelicalSpring, TankTopology::SteelPlate));

TEST(TankWaveField, SinglePlateProbeIsAStandingPattern) {
    auto t = makeTank(TankTopology::SteelPlate);
    const int l = 20;
    const int mode = t->probeMode[l];
    const int32_t m = t->modeM[mode];
    const int32_t n = t->modeN[mode];
    // Displacement times frequency is then 0.5 for whichever mode is probed, which is the 0.5 in
    // the expected pattern.
    const float amp = 0.5f / t->modeOmega[mode];
    t->modeDisplacement[mode] = amp;
    std::vector<float> out(256);
    t->sampleWaveFieldGrid256(out.data());
    for (int r = 0; r < 16; ++r) {
        for (int c = 0; c < 16; ++c) {
            // Cells are sampled at their centres: column 0 lies at 1/32 of the width and column 15
            // at 31/32.
            const double want = 0.55 * 0.5 * std::sin(m * 3.141592653589793 * (2 * c + 1) / 32.0) *
                                std::sin(n * 3.141592653589793 * (2 * r + 1) / 32.0);
            ASSERT_NEAR(out[16 * r + c], want, 1e-5) << r << "," << c;
        }
    }
    // Twice the frequency at the same displacement reads twice as large.
    std::vector<float> again(256);
    const float saved = t->modeOmega[mode];
    t->modeOmega[mode] = 2.0f * saved;
    t->sampleWaveFieldGrid256(again.data());
    for (int i = 0; i < 256; ++i) ASSERT_NEAR(again[i], std::clamp(2.0f * out[i], -1.5f, 1.5f), 1e-5f);
    // Modes that are not probed do not show.
    t->modeOmega[mode] = saved;
    t->modeDisplacement[mode] = 0.0f;
    t->modeDisplacement[mode + 1] = 1.0f;
    t->sampleWaveFieldGrid256(again.data());
    for (float v : again) ASSERT_EQ(v, 0.0f);
}

TEST(TankWaveField, SpringProfileIsInterpolatedAndFlatAtTheEnd) {
    auto t = makeTank(TankTopology::HelicalSpring);
    t->modeDisplacement[16] = 0.3f / t->modeOmega[16];  // second display mode, r = 1
    std::vector<float> out(256);
    t->sampleWaveFieldGrid256(out.data());
    auto profile = [](int k) {
        return 0.55 * 0.3 * std::sin(2.0 * 3.141592653589793 * (2 * k + 1) / 128.0);
    };
    // Entry 4k sits on point k and 4k + 2 halfway to the next. The loop ends at 62 because point
    // 63 has no successor; the last four entries hold its value.
    for (int k = 0; k < 63; ++k) {
        ASSERT_NEAR(out[4 * k], profile(k), 1e-5) << k;
        ASSERT_NEAR(out[4 * k + 2], 0.5 * (profile(k) + profile(k + 1)), 1e-5) << k;
    }
    for (int i = 252; i < 256; ++i) EXPECT_EQ(out[i], out[252]);
    EXPECT_NE(out[252], 0.0f);
}

class TankWaveFieldClamp : public ::testing::TestWithParam<TankTopology> {};

TEST_P(TankWaveFieldClamp, NeverBeyondOneAndAHalf) {
    auto t = makeTank(GetParam());
    // Displacement times frequency is -50, 0 or 50 in turn, enough to reach the limit exactly.
    for (int i = 0; i < Tank::kModes; ++i) t->modeDisplacement[i] = 50.0f / t->modeOmega[i] * ((i % 3) - 1.0f);
    std::vector<float> out(256);
    t->sampleWaveFieldGrid256(out.data());
    float top = 0.0f;
    for (float v : out) {
        ASSERT_LE(std::fabs(v), 1.5f);
        top = std::max(top, std::fabs(v));
    }
    EXPECT_EQ(top, 1.5f);
}

INSTANTIATE_TEST_SUITE_P(Topologies, TankWaveFieldClamp,
                         ::testing::Values(TankTopology::HelicalSpring, TankTopology::SteelPlate));

}  // namespace
}  // namespace varnholt::dsp
