/*
 * Drives the tank with random gestures, non-finite input, damaged state, a long freeze and
 * unusable sample rates, and checks that output and state stay finite, bounded or properly reset.
 * Each test builds its own tank and pushes samples through processSampleMidSide, which hands back
 * left and right by reference. Gestures, direct field writes and parameter updates happen between
 * samples on the same thread, so their order is fixed. Output checks run next to the step that
 * made the sample, while state checks look at what no pickup may reveal.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "tests/dsp/models/tank/tank_test_support.h"

namespace varnholt::dsp {
namespace {

using tank_test::makeTank;
using tank_test::Tank;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

long soakSamples() {
    // A variable that is set but empty counts as unset. A value of 2.5 gives 120000 samples. Text
    // that atof cannot read gives 0, so the loop never runs and the peak check at the end of the
    // soak fails.
    if (const char* s = std::getenv("VURU_SOAK_SECONDS"); s != nullptr && *s != '\0') {
        return static_cast<long>(std::atof(s) * 48000.0);
    }
    return tank_test::underCi() ? 48000L : 8L * 48000L;
}

// Everything the audio thread and the gesture drain may do, at random.
TEST(TankRobustness, RandomAbuseStaysFinite) {
    auto t = makeTank(TankTopology::SteelPlate);
    tank_test::Lcg rng;
    const long total = soakSamples();
    double tension = 18.0;
    double level = 0.5;
    double peak = 0.0;
    for (long n = 0; n < total; ++n) {
        // One draw every 480 samples, starting at sample 0, makes 100 draws per 48000 samples.
        // Between draws the tank runs undisturbed with the last tension and level.
        if (n % 480 == 0) {
            // Maps -1..1 onto 0..1. The thresholds below are cumulative, so a branch's share is
            // the gap to the one before: tension gets 0.80 - 0.62 = 0.18, and level takes the
            // remaining 0.20.
            const double pick = 0.5 * (rng.next() + 1.0);
            if (pick < 0.08) {
                tank_test::crash(*t, 4.0 * (rng.next() + 1.0));
            } else if (pick < 0.16) {
                tank_test::pluck(*t, rng.next(), rng.next(), 3.0 * (rng.next() + 1.0));
            } else if (pick < 0.26) {
                tank_test::bow(*t, rng.next() > -0.3, 0.5 + 0.5 * rng.next(), 0.5 + 0.5 * rng.next());
            } else if (pick < 0.32) {
                tank_test::finger(*t, rng.next() > 0.0, 0.5 + 0.5 * rng.next(), 0.5 + 0.5 * rng.next());
            } else if (pick < 0.40) {
                // The precomputed diagonal depends on the frozen flag, so every flip is followed
                // by a refresh before the next sample.
                t->frozen = !t->frozen;
                t->refreshPrecomputedDiagonal();
            } else if (pick < 0.46) {
                const auto top = rng.next() > 0.0 ? TankTopology::HelicalSpring : TankTopology::SteelPlate;
                // The tank's own decay and tilt are passed back in, so that this draw changes the
                // topology and leaves the settings of earlier draws in place.
                t->configureTopology(top, t->decaySeconds, false);
                t->updateDecayAndTilt(t->decaySeconds, t->tilt);
            } else if (pick < 0.54) {
                // For draws from -1 to 1 the decay runs from 0.2 to 12.2 and the tilt from -1.5 to
                // 1.5.
                t->updateDecayAndTilt(0.2 + 6.0 * (rng.next() + 1.0), 1.5 * rng.next());
            } else if (pick < 0.62) {
                for (double& p : t->pickupPos) p = 0.5 + 0.45 * rng.next();
                t->updateSpatialCoupling();
            } else if (pick < 0.80) {
                // Extreme tension jumps, outside the parameter range too.
                const double r = rng.next();
                // Draws above 0.8 give 1e6 and those below -0.8 give -50. The rest land between 12
                // and 108; a draw of 0 gives 60.
                tension = r > 0.8 ? 1e6 : (r < -0.8 ? -50.0 : 60.0 * (r + 1.0));
            } else {
                level = rng.next() > 0.9 ? 50.0 : 0.5 * (rng.next() + 1.0);
            }
        }
        double l = 0.0, r = 0.0;
        t->processSampleMidSide(level * rng.next(), 0.5 * level * rng.next(), tension, l, r);
        ASSERT_TRUE(std::isfinite(l) && std::isfinite(r)) << "sample " << n;
        peak = std::max({peak, std::fabs(l), std::fabs(r)});
    }
    EXPECT_TRUE(tank_test::stateIsFinite(*t));
    // Rules out a tank that passes the finite checks merely by staying silent.
    EXPECT_GT(peak, 0.0);
}

// One set of arguments for processSampleMidSide. The name becomes the test's suffix, so it must be
// unique and hold only letters, digits and underscores.
struct BadInputCase {
    const char* name;
    double mid, side, tension;
};

class TankNonFiniteInput : public ::testing::TestWithParam<BadInputCase> {};

TEST_P(TankNonFiniteInput, NeverLeavesNaNInTheState) {
    const BadInputCase c = GetParam();
    for (TankTopology top : {TankTopology::HelicalSpring, TankTopology::SteelPlate}) {
        auto t = makeTank(top);
        double l = 0.0, r = 0.0;
        // Good samples first, so that the bad input meets a tank already in motion instead of an
        // all-zero state.
        for (int n = 0; n < 200; ++n) t->processSampleMidSide(0.3, 0.1, 18.0, l, r);
        for (int n = 0; n < 50; ++n) {
            t->processSampleMidSide(c.mid, c.side, c.tension, l, r);
            ASSERT_TRUE(std::isfinite(l) && std::isfinite(r)) << n;
            ASSERT_TRUE(tank_test::stateIsFinite(*t)) << n;
        }
        // Finite input again: the tank still rings.
        t->clearDynamicState();
        double peak = 0.0;
        for (int n = 0; n < 2000; ++n) {
            // A single unit impulse, then silence. The state was just cleared, so whatever rings
            // here comes from this impulse and not from the earlier drive.
            t->processSampleMidSide(n == 0 ? 1.0 : 0.0, 0.0, 18.0, l, r);
            ASSERT_TRUE(std::isfinite(l) && std::isfinite(r));
            peak = std::max(peak, std::fabs(l));
        }
        EXPECT_GT(peak, 0.0);
    }
}

// The tension cases keep ordinary mid and side values, so the tension alone is at fault. In
// huge_mid all values are finite doubles, but 1e300 lies far beyond the float range of about
// 3.4e38.
INSTANTIATE_TEST_SUITE_P(Inputs, TankNonFiniteInput,
                         ::testing::Values(BadInputCase{"nan_mid", kNaN, 0.0, 18.0},
                                           BadInputCase{"inf_side", 0.0, -kInf, 18.0},
                                           BadInputCase{"nan_tension", 0.5, 0.1, kNaN},
                                           BadInputCase{"inf_tension", 0.5, 0.1, kInf},
                                           BadInputCase{"huge_mid", 1e300, 1e300, 120.0}),
                         [](const ::testing::TestParamInfo<BadInputCase>& i) { return std::string(i.param.name); });

TEST(TankRobustness, NonFiniteStateFromOutsideIsClearedAtOnce) {
    for (TankTopology top : {TankTopology::HelicalSpring, TankTopology::SteelPlate}) {
        auto t = makeTank(top);
        double l = 0.0, r = 0.0;
        for (int n = 0; n < 100; ++n) t->processSampleMidSide(0.3, 0.1, 18.0, l, r);
        // A mode with no pickup coupling would never show its NaN in the output.
        t->pickupL[700] = 0.0f;
        t->pickupR[700] = 0.0f;
        t->modeVelocity[700] = std::numeric_limits<float>::quiet_NaN();
        // Tension 0 leaves the cascade out of this step, so the NaN cannot reach the output that
        // way either and has to be found in the state itself.
        t->processSampleMidSide(0.3, 0.1, 0.0, l, r);
        EXPECT_TRUE(std::isfinite(l) && std::isfinite(r));
        EXPECT_TRUE(tank_test::stateIsFinite(*t));
        // A strike table poisoned by a bad gesture is silenced, not replayed.
        tank_test::pluck(*t, 0.4, 0.4, 1.0);
        t->strikeShape[3] = std::numeric_limits<float>::infinity();
        // With no drive the strike is the only fresh excitation in these samples.
        for (int n = 0; n < 400; ++n) {
            t->processSampleMidSide(0.0, 0.0, 18.0, l, r);
            ASSERT_TRUE(std::isfinite(l) && std::isfinite(r));
        }
        EXPECT_TRUE(tank_test::stateIsFinite(*t));
        EXPECT_TRUE(std::isfinite(t->strikeShape[3]));
    }
}

TEST(TankRobustness, LongFreezeAtHighTensionStaysBounded) {
    auto t = makeTank(TankTopology::SteelPlate);
    tank_test::crash(*t, 2.5);
    double l = 0.0, r = 0.0;
    for (int n = 0; n < 2000; ++n) t->processSampleMidSide(0.0, 0.0, 120.0, l, r);
    t->frozen = true;
    t->refreshPrecomputedDiagonal();
    // Modes and cascade trade energy, so only their sum can be expected to hold. It is first taken
    // after the freeze, which keeps the decay of the 2000 samples before it out of the ratio. A
    // start of 10 passes if the end lies between 9.8 and 10.2, so both growth and loss are caught.
    const double e0 = tank_test::modalEnergy(*t) + tank_test::cascadeEnergy(*t);
    const long total = tank_test::underCi() ? 48000L : 4L * 48000L;
    for (long n = 0; n < total; ++n) t->processSampleMidSide(0.0, 0.0, 120.0, l, r);
    const double e1 = tank_test::modalEnergy(*t) + tank_test::cascadeEnergy(*t);
    EXPECT_NEAR(e1 / e0, 1.0, 0.02);
}

TEST(TankRobustness, RateChangeRebuildsAndClears) {
    auto t = makeTank(TankTopology::HelicalSpring);
    double l = 0.0, r = 0.0;
    for (int n = 0; n < 100; ++n) t->processSampleMidSide(0.5, 0.1, 18.0, l, r);
    for (double rate : {96000.0, 0.0, kNaN, -5.0}) {
        t->prepareForSampleRate(rate);
        // 96000 is taken as it is; 0, NaN and -5 all fall back to 48000, with a time step of
        // 1/48000.
        const double expect = std::isfinite(rate) && rate > 0.0 ? rate : 48000.0;
        EXPECT_EQ(t->sampleRate, expect);
        EXPECT_EQ(t->timeStep, 1.0 / expect);
        EXPECT_EQ(t->topology, 1);
        EXPECT_EQ(tank_test::modalEnergy(*t), 0.0);
        EXPECT_EQ(t->strikePhase, 1.0);
        EXPECT_EQ(t->echoWrite, 0);
        // Leaves motion in the tank, so the next rate in the list has something to clear.
        t->processSampleMidSide(1.0, 0.0, 18.0, l, r);
        EXPECT_TRUE(std::isfinite(l));
    }
}

}  // namespace
}  // namespace varnholt::dsp
