/*
 * Steps the tank sample by sample and checks its physics from outside: energy, linearity, decay
 * time, strike pulses, bow, cascade, outputs and finger. Each test builds its tanks with makeTank,
 * sets state or calls a gesture helper, then runs processSampleMidSide, whose third argument is
 * the tension. Several run two tanks in step and compare them, so both must get the same calls
 * apart from the one difference under test. Tension zero switches the cascade off and gives the
 * linear reference. After writing fields directly, the tests call the matching refresh:
 * refreshPrecomputedDiagonal after frozen, updateSpatialCoupling after pickupPos.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/dsp/models/tank/tank_test_support.h"

namespace varnholt::dsp {
namespace {

using tank_test::makeTank;
using tank_test::Tank;

// Feeds the generated test names, which may hold only letters, digits and underscores. Any value
// other than HelicalSpring is called plate.
std::string topologyName(TankTopology t) { return t == TankTopology::HelicalSpring ? "spring" : "plate"; }

struct FrozenCase {
    TankTopology topology;
    double tension;
};

class TankFrozenEnergy : public ::testing::TestWithParam<FrozenCase> {};

// Without damping and input, the trapezoidal step and the exactly solved
// cascade keep the total energy, while the cascade moves energy between bands.
TEST_P(TankFrozenEnergy, TotalEnergyStaysConstant) {
    const FrozenCase c = GetParam();
    auto t = makeTank(c.topology);
    t->frozen = true;
    t->refreshPrecomputedDiagonal();
    // Large low-mode displacements make the cascade carry a real share of the energy.
    tank_test::Lcg rng;
    // Only the first 64 modes are displaced. They all lie in the lowest band, so energy found
    // later in the other three must have come through the cascade.
    for (int i = 0; i < 64; ++i) t->modeDisplacement[i] = static_cast<float>(2.5 * rng.next());
    double l = 0.0, r = 0.0;
    // One step runs before the reference energy is taken, because the cascade coefficients for
    // this tension are built inside that call.
    t->processSampleMidSide(0.0, 0.0, c.tension, l, r);
    const double e0 = tank_test::modalEnergy(*t) + tank_test::cascadeEnergy(*t);
    const int32_t counter = t->sampleCounter;
    double worst = 0.0;
    double maxCascadeShare = 0.0;
    double maxUpperBands = 0.0;
    for (int n = 0; n < 20000; ++n) {
        t->processSampleMidSide(0.0, 0.0, c.tension, l, r);
        const double ez = tank_test::cascadeEnergy(*t);
        const double e = tank_test::modalEnergy(*t) + ez;
        // Keeps the largest relative drift over the whole run, so an error that grows and then
        // cancels out again still counts.
        worst = std::max(worst, std::fabs(e / e0 - 1.0));
        maxCascadeShare = std::max(maxCascadeShare, ez / e0);
        double bands[4];
        t->computeBandEnergies(bands);
        maxUpperBands = std::max(maxUpperBands, bands[1] + bands[2] + bands[3]);
    }
    EXPECT_LT(worst, 1e-3);
    EXPECT_EQ(t->sampleCounter, counter);  // no counting, no re-anchoring while frozen
    // At tension zero the cascade coefficients are exactly zero, hence the exact comparisons. In
    // the other cases the lower bounds show that energy really moved; otherwise a cascade that did
    // nothing would pass the constant-energy check.
    if (c.tension == 0.0) {
        EXPECT_EQ(maxCascadeShare, 0.0);
        EXPECT_EQ(maxUpperBands, 0.0);
    } else {
        EXPECT_GT(maxCascadeShare, 0.05);
        EXPECT_GT(maxUpperBands, 1e-6 * e0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Tensions, TankFrozenEnergy,
    ::testing::Values(FrozenCase{TankTopology::SteelPlate, 0.0}, FrozenCase{TankTopology::SteelPlate, 18.0},
                      FrozenCase{TankTopology::SteelPlate, 120.0}, FrozenCase{TankTopology::HelicalSpring, 0.0},
                      FrozenCase{TankTopology::HelicalSpring, 18.0},
                      FrozenCase{TankTopology::HelicalSpring, 120.0}),
    [](const ::testing::TestParamInfo<FrozenCase>& i) {
        // Gives names such as plate_tension_18. The cast drops any fraction, so two tensions for
        // one topology must differ in their whole part or the names collide.
        return topologyName(i.param.topology) + "_tension_" + std::to_string(static_cast<int>(i.param.tension));
    });

class TankLinearity : public ::testing::TestWithParam<TankTopology> {};

TEST_P(TankLinearity, TensionZeroDoublesWithTheInput) {
    auto a = makeTank(GetParam());
    auto b = makeTank(GetParam());
    tank_test::Lcg rng;
    double peak = 0.0, worst = 0.0;
    for (int n = 0; n < 6000; ++n) {
        // Noise drives the first 3000 samples and the rest is free ringing, so both the driven and
        // the decaying response are compared.
        const double m = n < 3000 ? rng.next() : 0.0;
        const double s = n < 3000 ? 0.5 * rng.next() : 0.0;
        double la, ra, lb, rb;
        a->processSampleMidSide(m, s, 0.0, la, ra);
        // Doubling a double loses no bits, so any deviation from twice the output arises inside
        // the tank.
        b->processSampleMidSide(2.0 * m, 2.0 * s, 0.0, lb, rb);
        peak = std::max(peak, std::fabs(lb));
        worst = std::max({worst, std::fabs(lb - 2.0 * la), std::fabs(rb - 2.0 * ra)});
    }
    // Rules out a silent tank, which would satisfy the proportional check for free.
    EXPECT_GT(peak, 1e-4);
    EXPECT_LT(worst, 1e-5 * peak);
    for (double z : b->cascadeZ) EXPECT_EQ(z, 0.0);
}

TEST_P(TankLinearity, StrongTensionBreaksIt) {
    auto a = makeTank(GetParam());
    auto b = makeTank(GetParam());
    for (int i = 0; i < 64; ++i) {
        // Doubles the starting state instead of the input. A linear tank would then give exactly
        // twice the output, so a deviation above 0.1% of the peak has to come from the cascade.
        a->modeDisplacement[i] = 1.0f;
        b->modeDisplacement[i] = 2.0f;
    }
    double peak = 0.0, worst = 0.0;
    for (int n = 0; n < 4000; ++n) {
        double la, ra, lb, rb;
        a->processSampleMidSide(0.0, 0.0, 120.0, la, ra);
        b->processSampleMidSide(0.0, 0.0, 120.0, lb, rb);
        peak = std::max(peak, std::fabs(lb));
        worst = std::max(worst, std::fabs(lb - 2.0 * la));
    }
    EXPECT_GT(worst, 1e-3 * peak);
}

INSTANTIATE_TEST_SUITE_P(Topologies, TankLinearity,
                         ::testing::Values(TankTopology::HelicalSpring, TankTopology::SteelPlate),
                         [](const ::testing::TestParamInfo<TankTopology>& i) { return topologyName(i.param); });

struct DecayCase {
    TankTopology topology;
    double decay;
};

// T60 from the time the stored energy takes from -5 dB to -35 dB.
template <typename EnergyAt>
double t60FromEnergy(EnergyAt energyAt, double stepSeconds, long maxSteps) {
    // energyAt is called once per step with n rising from 0. The measuring caller relies on this,
    // since its callback advances the tank on each call; an extra or repeated call would shift the
    // time axis.
    const double e0 = energyAt(0);
    double t5 = -1.0;
    for (long n = 1; n < maxSteps; ++n) {
        const double db = 10.0 * std::log10(energyAt(n) / e0);
        // Set before the -35 dB test in the same pass, so t5 is valid even if a single step
        // crosses both levels.
        if (t5 < 0.0 && db <= -5.0) t5 = n * stepSeconds;
        // The 30 dB span is doubled to give 60 dB: reaching -5 dB at 0.1 s and -35 dB at 0.6 s
        // yields 1.0 s. Skipping the first 5 dB leaves the onset out of the estimate. If -35 dB is
        // not reached in time, the result is -1.
        if (db <= -35.0) return 2.0 * (n * stepSeconds - t5);
    }
    return -1.0;
}

class TankMeasuredDecay : public ::testing::TestWithParam<DecayCase> {};

TEST_P(TankMeasuredDecay, ImpulseEnergyFollowsRequestedTime) {
    const DecayCase c = GetParam();
    auto t = makeTank(c.topology, 48000.0, c.decay, 0.0);
    double l = 0.0, r = 0.0;
    t->processSampleMidSide(1.0, 0.3, 0.0, l, r);
    std::vector<double> e0(Tank::kModes);
    for (int i = 0; i < Tank::kModes; ++i) {
        const double v = t->modeVelocity[i];
        const double q = t->modeDisplacement[i];
        // Energy per mode right after the impulse, 0.5 * (v*v + omega^2 * q*q). It weights each
        // mode's decay in the prediction below, so it has to be captured before the measurement
        // moves the tank on.
        e0[i] = 0.5 * (v * v + static_cast<double>(t->modeOmegaSq[i]) * q * q);
    }
    constexpr int kHop = 16;
    const double hop = kHop / 48000.0;
    // Gives up after twice the requested time; a decay of 1 s allows about 6000 hops of 16
    // samples.
    const long maxHops = static_cast<long>(c.decay * 2.0 / hop);
    const double measured = t60FromEnergy(
        [&](long n) {
            // Call 0 returns the energy as it stands; each later call first runs one hop, so call
            // n belongs to the time n * hop.
            if (n > 0) {
                for (int k = 0; k < kHop; ++k) t->processSampleMidSide(0.0, 0.0, 0.0, l, r);
            }
            return tank_test::modalEnergy(*t);
        },
        hop, maxHops);
    // What the per-mode decay rates predict for this energy distribution.
    const double predicted = t60FromEnergy(
        [&](long n) {
            double e = 0.0;
            // Energy goes with the square of the amplitude, so it falls at twice the mode's decay
            // rate.
            for (int i = 0; i < Tank::kModes; ++i) e += e0[i] * std::exp(-2.0 * t->decayRate[i] * n * hop);
            return e;
        },
        hop, maxHops);
    std::printf("%s decay %.2f s: measured T60 %.3f s, predicted %.3f s\n", topologyName(c.topology).c_str(),
                c.decay, measured, predicted);
    RecordProperty("measured_t60", std::to_string(measured));
    ASSERT_GT(measured, 0.0);
    // The tight bound compares the time stepping with the tank's own rates. The wider one below
    // compares with the requested time, which a mix of modes with different rates meets only
    // roughly.
    EXPECT_NEAR(measured / predicted, 1.0, 0.03);
    EXPECT_NEAR(measured / c.decay, 1.0, 0.15);
}

INSTANTIATE_TEST_SUITE_P(
    Decays, TankMeasuredDecay,
    ::testing::Values(DecayCase{TankTopology::SteelPlate, 0.3}, DecayCase{TankTopology::SteelPlate, 1.0},
                      DecayCase{TankTopology::SteelPlate, 3.0}, DecayCase{TankTopology::SteelPlate, 10.0},
                      DecayCase{TankTopology::HelicalSpring, 0.3}, DecayCase{TankTopology::HelicalSpring, 1.0},
                      DecayCase{TankTopology::HelicalSpring, 3.0}, DecayCase{TankTopology::HelicalSpring, 10.0}),
    [](const ::testing::TestParamInfo<DecayCase>& i) {
        // Tenths of a second keep the decimal point out of the name: 0.3 becomes plate_3ds.
        return topologyName(i.param.topology) + "_" + std::to_string(static_cast<int>(i.param.decay * 10)) + "ds";
    });

// One gesture at one rate; samples is the number of samples during which the strike must be
// active.
struct StrikeCase {
    const char* name;
    bool crash;
    double rate;
    int samples;
};

class TankStrikePulse : public ::testing::TestWithParam<StrikeCase> {};

// A strike whose table equals the mid drive must act exactly like a mid input
// of sin^2 shape, and stop dead after its length.
TEST_P(TankStrikePulse, IsASinSquaredPulseOfTheGestureLength) {
    const StrikeCase c = GetParam();
    auto struck = makeTank(TankTopology::SteelPlate, c.rate);
    auto driven = makeTank(TankTopology::SteelPlate, c.rate);
    if (c.crash) {
        tank_test::crash(*struck, 1.0);
    } else {
        tank_test::pluck(*struck, 0.3, 0.6, 1.0);
    }
    // The copy follows the gesture call, so the mid drive replaces whatever shape the gesture left
    // in the table.
    std::copy(std::begin(struck->driveMid), std::end(struck->driveMid), struck->strikeShape);
    const double step = struck->strikeStep;
    const double amp = struck->strikeAmp;
    int active = 0;
    double worst = 0.0, peak = 0.0;
    // The extra 400 samples check that nothing more is injected after the pulse has ended.
    for (int n = 0; n < c.samples + 400; ++n) {
        // The phase is read before the step, so the sample at phase 0 counts and the total is the
        // pulse length rounded up: a length of 134.4 samples gives 135, and double that, 268.8,
        // gives 269 instead of 270.
        if (struck->strikePhase < 1.0) ++active;
        const double phase = n * step;
        const double sn = std::sin(3.141592653589793 * phase);
        const double p = phase < 1.0 ? sn * sn * amp : 0.0;
        double ls, rs, ld, rd;
        struck->processSampleMidSide(0.0, 0.0, 0.0, ls, rs);
        driven->processSampleMidSide(p, 0.0, 0.0, ld, rd);
        peak = std::max(peak, std::fabs(ld));
        worst = std::max(worst, std::fabs(ls - ld));
    }
    EXPECT_EQ(active, c.samples);
    EXPECT_GT(peak, 0.0);
    EXPECT_LT(worst, 1e-4 * peak);
}

// A crash of 327 samples at 48 kHz would shrink to about 28 at 4 kHz. The 32 expected there is the
// minimum length.
INSTANTIATE_TEST_SUITE_P(Gestures, TankStrikePulse,
                         ::testing::Values(StrikeCase{"pluck_48k", false, 48000.0, 135},
                                           StrikeCase{"crash_48k", true, 48000.0, 327},
                                           StrikeCase{"pluck_96k", false, 96000.0, 269},
                                           StrikeCase{"crash_low_rate_floor", true, 4000.0, 32}),
                         [](const ::testing::TestParamInfo<StrikeCase>& i) { return std::string(i.param.name); });

TEST(TankBow, DrivesOnlyTheLowModesAndSkipsOddOnesAboveTwelve) {
    auto t = makeTank(TankTopology::SteelPlate);
    // The first touch places the bow, and the second call only moves its target, so the position
    // has to glide from 0.3 to 0.7.
    tank_test::bow(*t, true, 0.3, 0.4);
    tank_test::bow(*t, true, 0.7, 0.6);  // target away from the start: the bow moves
    double l = 0.0, r = 0.0;
    for (int n = 0; n < 3000; ++n) t->processSampleMidSide(0.0, 0.0, 0.0, l, r);
    EXPECT_GT(t->bowLevel, 1e-3);
    EXPECT_GT(t->bowPos[0], 0.6);  // gliding towards the target
    int moving = 0;
    for (int i = 0; i < Tank::kModes; ++i) {
        // Modes 0 to 12 plus the even ones from 14 to 46, which makes 13 + 17 = 30 driven modes.
        // With the cascade off nothing can leak into the others, so they must stay at exactly
        // zero.
        const bool driven = i < 48 && (i < 13 || i % 2 == 0);
        if (driven) {
            moving += t->modeVelocity[i] != 0.0f;
        } else {
            ASSERT_EQ(t->modeDisplacement[i], 0.0f) << i;
            ASSERT_EQ(t->modeVelocity[i], 0.0f) << i;
        }
    }
    // At most four of the 30 driven modes may be at rest at this moment.
    EXPECT_GT(moving, 25);
    for (int n = 0; n < 20000; ++n) t->processSampleMidSide(0.0, 0.0, 0.0, l, r);
    EXPECT_NEAR(t->bowPos[0], 0.7, 1e-6);
    EXPECT_NEAR(t->bowPos[1], 0.6, 1e-6);
}

TEST(TankBow, ShapeIsTheFrictionWeightedModeShapeUnderTheBow) {
    for (TankTopology top : {TankTopology::HelicalSpring, TankTopology::SteelPlate}) {
        auto t = makeTank(top);
        tank_test::bow(*t, true, 0.21, 0.77);
        tank_test::bow(*t, true, 0.64, 0.35);
        double l = 0.0, r = 0.0;
        // A short run after the target has moved. The expected shape uses the current bowPos, so a
        // shape still computed for the first touch point would fail.
        for (int n = 0; n < 40; ++n) t->processSampleMidSide(0.0, 0.0, 0.0, l, r);
        ASSERT_GT(t->bowLevel, 1e-4);
        for (int i = 0; i < Tank::kBowModes; ++i) {
            const bool driven = i < 13 || i % 2 == 0;
            // The modal sines at the bow position times a weight that falls with frequency.
            // Dividing modeOmega by 2 pi gives hertz; the weight is close to 0.48 for the lowest
            // modes and half of that, 0.24, at 620 Hz.
            const double want = driven ? tank_test::sinPi(t->bowPos[0], t->modeM[i]) *
                                             tank_test::sinPi(t->bowPos[1], t->modeN[i]) * 0.48 /
                                             (1.0 + std::pow(t->modeOmega[i] / 6.283185307179586 / 620.0, 2.2))
                                       : 0.0;
            EXPECT_NEAR(t->bowShape[i], want, 1e-6) << i;
        }
    }
}

TEST(TankBow, StopsActingAfterRelease) {
    auto t = makeTank(TankTopology::HelicalSpring);
    tank_test::bow(*t, true, 0.2, 0.2);
    tank_test::bow(*t, true, 0.8, 0.8);
    double l = 0.0, r = 0.0;
    for (int n = 0; n < 2000; ++n) t->processSampleMidSide(0.0, 0.0, 18.0, l, r);
    const double pos = t->bowPos[0];
    // The zeros differ from the current position on purpose, so a release that took them over
    // would be noticed.
    tank_test::bow(*t, false, 0.0, 0.0);
    for (int n = 0; n < 48000; ++n) t->processSampleMidSide(0.0, 0.0, 18.0, l, r);
    EXPECT_EQ(t->bowPos[0], pos);  // release keeps the position
    EXPECT_LT(t->bowLevel, 1e-4);
    EXPECT_FALSE(t->bowActive);
}

TEST(TankCascade, SmallTensionStepsDoNotRebuild) {
    auto t = makeTank(TankTopology::SteelPlate);
    double l = 0.0, r = 0.0;
    t->processSampleMidSide(0.0, 0.0, 18.0, l, r);
    EXPECT_EQ(t->cachedTension, 18.0);
    // Worked out, 280 * sqrt(2 * 18) is 1680.
    EXPECT_NEAR(t->cascadeA[1][0], 280.0 * std::sqrt(36.0), 1e-9);
    EXPECT_NEAR(t->cascadeB[3][3], 88.0 * std::sqrt(18.0), 1e-9);
    EXPECT_EQ(t->cascadeB[3][2], 0.0);
    // A change of 0.00005 keeps the cached tension, while the 0.0002 further down replaces it.
    // This spares a rebuild for tiny movements of the tension.
    t->processSampleMidSide(0.0, 0.0, 18.00005, l, r);
    EXPECT_EQ(t->cachedTension, 18.0);
    t->processSampleMidSide(0.0, 0.0, 18.0002, l, r);
    EXPECT_EQ(t->cachedTension, 18.0002);
    // A negative tension must act like zero; taking its square root would put NaN into the
    // coefficients and from there into the state.
    t->processSampleMidSide(0.0, 0.0, -3.0, l, r);
    for (int k = 0; k < 4; ++k) {
        for (int b = 0; b < 4; ++b) {
            EXPECT_EQ(t->cascadeA[k][b], 0.0);
            EXPECT_EQ(t->cascadeB[k][b], 0.0);
        }
    }
}

TEST(TankCascade, ReanchoringPullsAFreeAuxiliaryToRestEvery16Samples) {
    auto t = makeTank(TankTopology::SteelPlate);
    // With tension zero nothing couples to this value, so the only thing that can change it is the
    // periodic pull towards rest.
    t->cascadeZ[2] = 1.0;
    double l = 0.0, r = 0.0;
    for (int n = 0; n < 15; ++n) t->processSampleMidSide(0.0, 0.0, 0.0, l, r);
    EXPECT_EQ(t->cascadeZ[2], 1.0);
    t->processSampleMidSide(0.0, 0.0, 0.0, l, r);
    EXPECT_DOUBLE_EQ(t->cascadeZ[2], 0.996);
    // Together with the first pull this makes 100 pulls in 1600 samples, leaving about 0.67 of the
    // start value.
    for (int n = 0; n < 16 * 99; ++n) t->processSampleMidSide(0.0, 0.0, 0.0, l, r);
    EXPECT_NEAR(t->cascadeZ[2], std::pow(0.996, 100), 1e-12);
}

TEST(TankOutput, PlateIsScaledPickupVelocity) {
    auto t = makeTank(TankTopology::SteelPlate);
    double l = 0.0, r = 0.0;
    for (int n = 0; n < 50; ++n) t->processSampleMidSide(n == 0 ? 1.0 : 0.0, 0.0, 18.0, l, r);
    // Displacements before the last step. The velocity the output uses is rebuilt from the
    // difference across that one step.
    std::vector<float> q0(t->modeDisplacement, t->modeDisplacement + Tank::kModes);
    t->processSampleMidSide(0.0, 0.0, 18.0, l, r);
    double sumL = 0.0, sumR = 0.0;
    for (int i = 0; i < Tank::kModes; ++i) {
        // For a trapezoidal step the difference over the time step is the mean of the old and new
        // velocity, so comparing with modeVelocity alone would not match. The difference of two
        // nearly equal floats loses digits, hence the loose relative tolerance below.
        const double u = (static_cast<double>(t->modeDisplacement[i]) - q0[i]) / static_cast<float>(t->timeStep);
        sumL += u * t->pickupL[i];
        sumR += u * t->pickupR[i];
    }
    EXPECT_NEAR(l, 0.16 * sumL, 1e-3 * std::fabs(0.16 * sumL) + 1e-12);
    EXPECT_NEAR(r, 0.16 * sumR, 1e-3 * std::fabs(0.16 * sumR) + 1e-12);
}

TEST(TankOutput, SpringRepeatsThroughItsEchoTaps) {
    // An impulse leaves the left output again one echo length later (through
    // the chirp chain, so the repeat is spread but starts at the tap).
    auto t = makeTank(TankTopology::HelicalSpring, 48000.0, 0.25, 0.0);
    t->pickupPos[2] = t->pickupPos[0];
    t->pickupPos[3] = t->pickupPos[1];
    // Needed after writing pickupPos, so that the pickup weights follow the new positions.
    t->updateSpatialCoupling();
    double l = 0.0, r = 0.0;
    std::vector<double> out(6000);
    for (int n = 0; n < 6000; ++n) {
        t->processSampleMidSide(n == 0 ? 1.0 : 0.0, 0.0, 0.0, l, r);
        out[n] = l;
    }
    // With the pickups in the same place the tank's own signal is identical on
    // both sides; only the echo taps differ, and those start at their lengths.
    auto u = makeTank(TankTopology::HelicalSpring, 48000.0, 0.25, 0.0);
    u->pickupPos[2] = u->pickupPos[0];
    u->pickupPos[3] = u->pickupPos[1];
    u->updateSpatialCoupling();
    // Moves taps 0 and 2 beyond the 6000 samples of the run, so u gives the left output without
    // these echoes. Whatever differs between the two runs is then their contribution.
    u->echoLength[0] = 16382;
    u->echoLength[2] = 16382;
    double diffBefore = 0.0, diffAfter = 0.0;
    for (int n = 0; n < 6000; ++n) {
        u->processSampleMidSide(n == 0 ? 1.0 : 0.0, 0.0, 0.0, l, r);
        const double d = std::fabs(out[n] - l);
        if (n < t->echoLength[0]) diffBefore = std::max(diffBefore, d);
        else diffAfter = std::max(diffAfter, d);
    }
    // Exact equality is justified because both tanks run identical arithmetic until the first tap
    // sounds.
    EXPECT_EQ(diffBefore, 0.0);
    EXPECT_GT(diffAfter, 0.0);
}

struct PickupMove {
    double x, y;      // the left pickup's new place
    double tension;   // the cascade makes the dynamics non-linear, not the pickups
};

class TankSpringRightEchoes : public ::testing::TestWithParam<PickupMove> {};

// The pickups only read the modes; the right output, echoes included, is
// built from the right pickup alone. Moving the left pickup may rescale the
// right one (the spring keeps both pickups equally loud) but must not change
// the shape of the right signal, while the left signal does change.
TEST_P(TankSpringRightEchoes, MovingTheLeftPickupLeavesTheRightSignalsShape) {
    const PickupMove c = GetParam();
    auto a = makeTank(TankTopology::HelicalSpring, 48000.0, 1.5, 0.0);
    auto b = makeTank(TankTopology::HelicalSpring, 48000.0, 1.5, 0.0);
    b->pickupPos[0] = c.x;
    b->pickupPos[1] = c.y;
    b->updateSpatialCoupling();
    const int n = 6000;  // several echo lengths
    // Keeps the run longer than three times the longest echo, so the comparison covers repeats and
    // not just the direct signal.
    ASSERT_LT(*std::max_element(a->echoLength, a->echoLength + 4), n / 3);
    std::vector<double> ra(n), rb(n);
    double leftDiff = 0.0, leftSize = 0.0;
    for (int i = 0; i < n; ++i) {
        // The mid input is 1.0, 0.6, 0.2 and then silence, with one side pulse on the second
        // sample, so both input paths are excited.
        const double mid = i < 3 ? 1.0 - 0.4 * i : 0.0;
        const double side = i == 1 ? 0.6 : 0.0;
        double la = 0.0, lb = 0.0;
        a->processSampleMidSide(mid, side, c.tension, la, ra[static_cast<size_t>(i)]);
        b->processSampleMidSide(mid, side, c.tension, lb, rb[static_cast<size_t>(i)]);
        leftDiff += (la - lb) * (la - lb);
        leftSize += la * la;
    }
    EXPECT_GT(leftDiff, 1e-3 * leftSize) << "the left pickup did not move";
    double ab = 0.0, aa = 0.0;
    for (int i = 0; i < n; ++i) {
        ab += ra[static_cast<size_t>(i)] * rb[static_cast<size_t>(i)];
        aa += ra[static_cast<size_t>(i)] * ra[static_cast<size_t>(i)];
    }
    ASSERT_GT(aa, 0.0);
    // The least-squares gain that best maps a's right signal onto b's. Whatever is left after
    // removing it is a change of shape, not of loudness.
    const double k = ab / aa;
    double residual = 0.0;
    for (int i = 0; i < n; ++i) {
        const double e = rb[static_cast<size_t>(i)] - k * ra[static_cast<size_t>(i)];
        residual += e * e;
    }
    // The bound is relative to the energy of the scaled signal, so it does not depend on the gain.
    // One millionth in energy is one thousandth in amplitude.
    EXPECT_LT(residual, 1e-6 * k * k * aa);
}

INSTANTIATE_TEST_SUITE_P(Moves, TankSpringRightEchoes,
                         ::testing::Values(PickupMove{0.2, 0.8, 0.0}, PickupMove{0.5, 0.5, 18.0},
                                           PickupMove{0.91, 0.12, 90.0}));

TEST(TankFinger, RestingFingerShortensTheRing) {
    auto free = makeTank(TankTopology::SteelPlate);
    auto touched = makeTank(TankTopology::SteelPlate);
    tank_test::finger(*touched, true, 0.37, 0.41);
    double l = 0.0, r = 0.0;
    for (int n = 0; n < 12000; ++n) {
        free->processSampleMidSide(n == 0 ? 1.0 : 0.0, 0.0, 0.0, l, r);
        touched->processSampleMidSide(n == 0 ? 1.0 : 0.0, 0.0, 0.0, l, r);
    }
    // Both tanks got the same impulse, so the energy ratio shows the finger's damping alone.
    EXPECT_LT(tank_test::modalEnergy(*touched), 0.5 * tank_test::modalEnergy(*free));
    // Frozen, the finger has no effect at all.
    touched->frozen = true;
    // The finger is still down here. Refreshing after setting frozen makes the stepping
    // coefficients drop its damping along with the rest, and the energy then has to hold to 0.1%.
    touched->refreshPrecomputedDiagonal();
    const double e0 = tank_test::modalEnergy(*touched);
    for (int n = 0; n < 4000; ++n) touched->processSampleMidSide(0.0, 0.0, 0.0, l, r);
    EXPECT_NEAR(tank_test::modalEnergy(*touched) / e0, 1.0, 1e-3);
}

}  // namespace
}  // namespace varnholt::dsp
