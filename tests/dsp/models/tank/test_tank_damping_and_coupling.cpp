/*
 * Checks how a tank's per-mode decay rates, inverse diagonals and pickup couplings answer to
 * decay, tilt, pickup position, freezing and a resting finger. The tests build tanks with
 * makeTank, change one setting or field, and compare the tables with those of a second tank or
 * with a formula worked out in place. Where a test writes a tank's field directly, it calls the
 * matching update method before it reads the tables derived from that field. Exact comparisons
 * mark settings that must have no effect at all, while tolerances mark float rounding or a mode
 * that lies only near the wanted frequency.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "tests/dsp/models/tank/tank_test_support.h"

namespace varnholt::dsp {
namespace {

using tank_test::makeTank;
using tank_test::Tank;

// Scans the whole table, so it needs no order among the frequencies. The strict comparison keeps
// the lowest index when two modes are equally far away. Looking modes up by frequency lets one
// test serve both topologies, whose tables differ.
int modeNearest(const Tank& t, double hz) {
    int best = 0;
    for (int i = 1; i < Tank::kModes; ++i) {
        if (std::fabs(t.modeFreqHz[i] - hz) < std::fabs(t.modeFreqHz[best] - hz)) best = i;
    }
    return best;
}

// A requested decay and tilt, followed by the in-range pair that must give the same tank.
struct EquivalentSetting {
    const char* name;
    double decay, tilt;
    double sameDecay, sameTilt;
};

class TankDecayTiltClamp : public ::testing::TestWithParam<EquivalentSetting> {};

TEST_P(TankDecayTiltClamp, BehavesLikeTheClampedSetting) {
    const EquivalentSetting c = GetParam();
    for (TankTopology top : {TankTopology::HelicalSpring, TankTopology::SteelPlate}) {
        auto a = makeTank(top);
        auto b = makeTank(top);
        a->updateDecayAndTilt(c.decay, c.tilt);
        b->updateDecayAndTilt(c.sameDecay, c.sameTilt);
        // Exact equality also rejects a stored NaN, since NaN never equals anything. A NaN request
        // must therefore have been replaced, not just carried along.
        EXPECT_EQ(a->decaySeconds, b->decaySeconds);
        EXPECT_EQ(a->tilt, b->tilt);
        for (int i = 0; i < Tank::kModes; ++i) {
            ASSERT_EQ(a->decayRate[i], b->decayRate[i]) << i;
            ASSERT_EQ(a->invDiag[i], b->invDiag[i]) << i;
        }
    }
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// The pairs fix the limits at 0.25 to 12 for the decay and -1 to 1 for the tilt, so a request of
// 20 must act as 12. A NaN decay falls back to 2.8 and a NaN tilt to 0. NaN has its own cases
// because it compares false with both limits and can slip through a plain clamp.
INSTANTIATE_TEST_SUITE_P(
    Settings, TankDecayTiltClamp,
    ::testing::Values(EquivalentSetting{"long_decay", 20.0, 0.3, 12.0, 0.3},
                      EquivalentSetting{"short_decay", 0.1, 0.3, 0.25, 0.3},
                      EquivalentSetting{"bright_tilt", 2.0, 2.0, 2.0, 1.0},
                      EquivalentSetting{"dark_tilt", 2.0, -5.0, 2.0, -1.0},
                      EquivalentSetting{"nan_decay", kNaN, 0.0, 2.8, 0.0},
                      EquivalentSetting{"nan_tilt", 1.0, kNaN, 1.0, 0.0}),
    [](const ::testing::TestParamInfo<EquivalentSetting>& i) { return std::string(i.param.name); });

TEST(TankDecayAndTilt, NoTiltIgnoresTiltWeights) {
    auto a = makeTank(TankTopology::SteelPlate);
    auto b = makeTank(TankTopology::SteelPlate);
    // Weights between -3 and 3 replace the tank's own in b only. With a tilt of 0 they must drop
    // out completely, hence the bit-for-bit comparison of the rates.
    for (int i = 0; i < Tank::kModes; ++i) b->tiltWeight[i] = 3.0 * std::sin(i * 0.1);
    a->updateDecayAndTilt(1.7, 0.0);
    b->updateDecayAndTilt(1.7, 0.0);
    for (int i = 0; i < Tank::kModes; ++i) ASSERT_EQ(a->decayRate[i], b->decayRate[i]);
}

class TankTiltDirection : public ::testing::TestWithParam<TankTopology> {};

TEST_P(TankTiltDirection, BrightTiltSlowsHighAndSpeedsLowModes) {
    auto flat = makeTank(GetParam(), 48000.0, 2.8, 0.0);
    auto bright = makeTank(GetParam(), 48000.0, 2.8, 1.0);
    auto dark = makeTank(GetParam(), 48000.0, 2.8, -1.0);
    const int high = modeNearest(*flat, GetParam() == TankTopology::SteelPlate ? 10000.0 : 9000.0);
    const int low = modeNearest(*flat, 100.0);
    // A rate is the inverse of a time: the smaller it is, the longer the mode rings. Bright tilt
    // therefore lowers the rate of the high mode and raises that of the low one, and dark tilt
    // does the reverse.
    EXPECT_LT(bright->decayRate[high], flat->decayRate[high]);
    EXPECT_GT(bright->decayRate[low], flat->decayRate[low]);
    EXPECT_GT(dark->decayRate[high], flat->decayRate[high]);
    EXPECT_LT(dark->decayRate[low], flat->decayRate[low]);
    // The pivot sits near 900 Hz.
    const int pivot = modeNearest(*flat, 900.0);
    // The 5 percent margin allows for the nearest mode not lying exactly on the pivot, where the
    // tilt factor would be 1.
    EXPECT_NEAR(bright->decayRate[pivot] / flat->decayRate[pivot], 1.0, 0.05);
}

INSTANTIATE_TEST_SUITE_P(Topologies, TankTiltDirection,
                         ::testing::Values(TankTopology::HelicalSpring, TankTopology::SteelPlate));

// The limits 0.08 and 172.69389 hold for the untilted rate, and the tilt then multiplies the
// result. The fastest rate is thus about 5.5 * 172.69 = 950, the value expected for hi at the end.
// A clamp after the tilt would hold hi down at 172.69 and fail there.
TEST(TankDecayAndTilt, RateRangeAppliesBeforeTheTilt) {
    double lo = 1e9, hi = 0.0;
    for (TankTopology top : {TankTopology::HelicalSpring, TankTopology::SteelPlate}) {
        for (double d : {0.25, 12.0}) {
            auto flat = makeTank(top, 48000.0, d, 0.0);
            for (int i = 0; i < Tank::kModes; ++i) {
                EXPECT_GE(flat->decayRate[i], 0.08f);
                EXPECT_LE(flat->decayRate[i], 172.69389f);
            }
            for (double tl : {-1.0, 1.0}) {
                auto t = makeTank(top, 48000.0, d, tl);
                for (int i = 0; i < Tank::kModes; ++i) {
                    lo = std::min(lo, static_cast<double>(t->decayRate[i]));
                    hi = std::max(hi, static_cast<double>(t->decayRate[i]));
                    // The tilt factor never leaves 0.18 ... 5.5.
                    ASSERT_GE(t->decayRate[i], 0.18f * flat->decayRate[i] * 0.9999f);
                    ASSERT_LE(t->decayRate[i], 5.5f * flat->decayRate[i] * 1.0001f);
                }
            }
        }
    }
    EXPECT_NEAR(lo, 0.26, 0.03);
    EXPECT_NEAR(hi, 950.0, 10.0);
}

class TankReferenceDecay : public ::testing::TestWithParam<TankTopology> {};

// Above the reference decay time the curve is only stretched: the 500 Hz
// point of the fitted curve then decays in exactly the requested time.
TEST_P(TankReferenceDecay, FiveHundredHertzFollowsTheRequest) {
    for (double d : {6.0, 9.0, 12.0}) {
        auto t = makeTank(GetParam(), 48000.0, d, 0.0);
        const int i = modeNearest(*t, 500.0);
        // An amplitude falling as exp(-rate * t) has lost 60 dB, a factor of 1000, at t = ln(1000)
        // / rate. A decay of 6 s therefore needs a rate of about 1.151 per second.
        const double t60 = std::log(1000.0) / t->decayRate[i];
        EXPECT_NEAR(t60, d, 0.03 * d) << "decay " << d << " mode at " << t->modeFreqHz[i];
    }
}

INSTANTIATE_TEST_SUITE_P(Topologies, TankReferenceDecay,
                         ::testing::Values(TankTopology::HelicalSpring, TankTopology::SteelPlate));

// A pickup position on a midline of the plate. At x = 0.5 the shape sin(m * pi * x) is zero for
// even m: m = 2 gives sin(pi) = 0, while m = 1 gives 1.
struct NodalCase {
    double x, y;
    bool evenM;  // true: modes with even m vanish (x = 0.5); false: even n vanish (y = 0.5)
};

class TankPickupNodalLine : public ::testing::TestWithParam<NodalCase> {};

TEST_P(TankPickupNodalLine, RemovesTheModesOfThatLine) {
    const NodalCase c = GetParam();
    auto t = makeTank(TankTopology::SteelPlate);
    t->pickupPos[0] = c.x;
    t->pickupPos[1] = c.y;
    t->updateSpatialCoupling();
    float largest = 0.0f;
    // The largest coupling sets the scale for what counts as zero, because the sine of a multiple
    // of pi comes out tiny rather than exactly 0 in floating point.
    for (int i = 0; i < Tank::kModes; ++i) largest = std::max(largest, std::fabs(t->pickupL[i]));
    int removed = 0;
    for (int i = 0; i < Tank::kModes; ++i) {
        const int32_t idx = c.evenM ? t->modeM[i] : t->modeN[i];
        if (idx % 2 == 0) {
            ASSERT_LT(std::fabs(t->pickupL[i]), 1e-6f * largest) << i;
            ++removed;
        }
    }
    // Without a minimum count the loop would also pass if no mode had an even index.
    EXPECT_GT(removed, 100);
    // The other pickup is untouched.
    auto ref = makeTank(TankTopology::SteelPlate);
    for (int i = 0; i < Tank::kModes; ++i) ASSERT_EQ(t->pickupR[i], ref->pickupR[i]);
}

INSTANTIATE_TEST_SUITE_P(Lines, TankPickupNodalLine,
                         ::testing::Values(NodalCase{0.5, 0.34, true}, NodalCase{0.68, 0.5, false}));

TEST(TankPickupNodalLine, SilencesAnExcitedModeInTheOutput) {
    auto t = makeTank(TankTopology::SteelPlate);
    // Finds the first mode with even m. The search has no upper bound and relies on the plate's
    // table holding such a mode.
    int even = 0;
    while (t->modeM[even] % 2 != 0) ++even;
    t->pickupPos[0] = 0.5;
    t->updateSpatialCoupling();
    // The mode is displaced directly and the inputs stay at zero, so the output comes from the
    // ringing that starts here.
    t->modeDisplacement[even] = 1e-3f;
    double maxL = 0.0, maxR = 0.0;
    for (int n = 0; n < 2000; ++n) {
        double l = 0.0, r = 0.0;
        t->processSampleMidSide(0.0, 0.0, 0.0, l, r);
        maxL = std::max(maxL, std::fabs(l));
        maxR = std::max(maxR, std::fabs(r));
    }
    // The right pickup has to hear the mode first. If it did not, a silent left channel would
    // prove nothing about the nodal line.
    EXPECT_GT(maxR, 1e-3);
    EXPECT_LT(maxL, 1e-6 * maxR);
}

TEST(TankSpringPickups, CarryEqualEnergyWherePlaced) {
    auto t = makeTank(TankTopology::HelicalSpring);
    tank_test::Lcg rng;
    for (int trial = 0; trial < 12; ++trial) {
        // With next() between -1 and 1 the positions run from 0.05 to 0.95. They stay off the
        // edges, where the mode shapes vanish and a pickup would have no energy to balance.
        for (double& p : t->pickupPos) p = 0.05 + 0.45 * (rng.next() + 1.0);
        t->updateSpatialCoupling();
        double el = 0.0, er = 0.0;
        for (int i = 0; i < Tank::kModes; ++i) {
            el += static_cast<double>(t->pickupL[i]) * t->pickupL[i];
            er += static_cast<double>(t->pickupR[i]) * t->pickupR[i];
        }
        EXPECT_NEAR(el / er, 1.0, 1e-5) << trial;
    }
    // The plate keeps the raw couplings: mode shape at the pickup times roll-off.
    auto plate = makeTank(TankTopology::SteelPlate);
    plate->pickupPos[0] = 0.1;
    plate->pickupPos[1] = 0.2;
    plate->updateSpatialCoupling();
    for (int i : {0, 100, 700}) {
        // The roll-off is 1 at 0 Hz and 1 / sqrt(2), about 0.71, at 2400 Hz. Modes 0, 100 and 700
        // sample it at different places in the table.
        const double rho = 1.0 / std::sqrt(1.0 + std::pow(plate->modeFreqHz[i] / 2400.0, 1.35));
        const double raw = tank_test::sinPi(0.1, plate->modeM[i]) * tank_test::sinPi(0.2, plate->modeN[i]) * rho;
        EXPECT_NEAR(plate->pickupL[i], raw, 1e-6) << i;
    }
}

// The two tanks differ in decay, tilt and finger, so equal diagonals show that none of these
// enters once the tank is frozen. The flags are written directly, and the refresh is what brings
// them into the tables.
TEST(TankDiagonal, FrozenIgnoresDampingAndFinger) {
    auto a = makeTank(TankTopology::SteelPlate, 48000.0, 0.3, 0.0);
    auto b = makeTank(TankTopology::SteelPlate, 48000.0, 9.0, 0.7);
    tank_test::finger(*b, true, 0.3, 0.3);
    a->frozen = true;
    b->frozen = true;
    a->refreshPrecomputedDiagonal();
    b->refreshPrecomputedDiagonal();
    for (int i = 0; i < Tank::kModes; ++i) ASSERT_EQ(a->invDiag[i], b->invDiag[i]);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(a->bandInjectionEnergy[k], b->bandInjectionEnergy[k]);
    // Band 0 has no injection pattern, so its energy is exactly zero and the loop below starts at
    // band 1.
    EXPECT_EQ(a->bandInjectionEnergy[0], 0.0);
    // Every band's injection pattern has unit energy, so the sum is just below 1.
    for (int k = 1; k < 4; ++k) {
        EXPECT_LT(a->bandInjectionEnergy[k], 1.0);
        EXPECT_GT(a->bandInjectionEnergy[k], 0.3);
    }
}

TEST(TankDiagonal, FingerDampsOnlyWhereItRests) {
    auto t = makeTank(TankTopology::SteelPlate);
    auto ref = makeTank(TankTopology::SteelPlate);
    tank_test::finger(*t, true, 0.5, 0.5);
    int damped = 0;
    for (int i = 0; i < Tank::kModes; ++i) {
        // The finger rests at the centre, on the nodal line of each mode with an even m or n. Only
        // modes with both indices odd, such as (1, 1) or (3, 1), move there and can be damped.
        const bool node = t->modeM[i] % 2 == 0 || t->modeN[i] % 2 == 0;
        if (node) {
            ASSERT_NEAR(t->invDiag[i], ref->invDiag[i], 1e-6f * ref->invDiag[i]) << i;
        } else {
            // Added damping enlarges the diagonal, so its stored inverse must shrink.
            ASSERT_LT(t->invDiag[i], ref->invDiag[i]) << i;
            ++damped;
        }
    }
    EXPECT_GT(damped, 100);
    tank_test::finger(*t, false, 0.5, 0.5);
    // Lifting the finger must restore the diagonal exactly. Any remainder would build up over
    // repeated touches.
    for (int i = 0; i < Tank::kModes; ++i) ASSERT_EQ(t->invDiag[i], ref->invDiag[i]);
}

TEST(TankDiagonal, NegativeOrNonFiniteFingerDampingIsIgnored) {
    auto t = makeTank(TankTopology::SteelPlate);
    auto ref = makeTank(TankTopology::SteelPlate);
    // Both values go straight into the table, past the finger gesture, so the refresh itself has
    // to treat them as no damping. A NaN let through here would spread from invDiag into the
    // mode's state.
    t->fingerDamping[3] = -50.0f;
    t->fingerDamping[4] = std::numeric_limits<float>::quiet_NaN();
    t->refreshPrecomputedDiagonal();
    EXPECT_EQ(t->invDiag[3], ref->invDiag[3]);
    EXPECT_EQ(t->invDiag[4], ref->invDiag[4]);
}

}  // namespace
}  // namespace varnholt::dsp
