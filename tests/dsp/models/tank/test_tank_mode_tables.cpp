// The mode tables of both topologies are built when the rate is set; a
// routing change copies one in. These tests catch a copy that is stale, from
// the wrong topology, or built for another rate or profile, and coupling
// sines that drift from the mode shapes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "tests/dsp/models/tank/tank_test_support.h"

namespace varnholt::dsp {
namespace {

using tank_test::makeTank;
using tank_test::Tank;

// Every table configureTopology and updateSpatialCoupling set, compared exactly.
void expectSameTables(const Tank& a, const Tank& b) {
    auto same = [](const auto& x, const auto& y) { return std::memcmp(x, y, sizeof(x)) == 0; };
    EXPECT_TRUE(same(a.modeM, b.modeM));
    EXPECT_TRUE(same(a.modeN, b.modeN));
    EXPECT_TRUE(same(a.modeFreqHz, b.modeFreqHz));
    EXPECT_TRUE(same(a.baseDamping, b.baseDamping));
    EXPECT_TRUE(same(a.hfDampingWeight, b.hfDampingWeight));
    EXPECT_TRUE(same(a.tiltWeight, b.tiltWeight));
    EXPECT_TRUE(same(a.modeOmega, b.modeOmega));
    EXPECT_TRUE(same(a.modeOmegaSq, b.modeOmegaSq));
    EXPECT_TRUE(same(a.tensionWeight, b.tensionWeight));
    EXPECT_TRUE(same(a.bandInjection, b.bandInjection));
    EXPECT_TRUE(same(a.decayRate, b.decayRate));
    EXPECT_TRUE(same(a.invDiag, b.invDiag));
    EXPECT_TRUE(same(a.driveMid, b.driveMid));
    EXPECT_TRUE(same(a.driveSide, b.driveSide));
    EXPECT_TRUE(same(a.pickupL, b.pickupL));
    EXPECT_TRUE(same(a.pickupR, b.pickupR));
    EXPECT_TRUE(same(a.echoLength, b.echoLength));
    EXPECT_TRUE(same(a.probeMode, b.probeMode));
    EXPECT_TRUE(same(a.probeSinX, b.probeSinX));
    EXPECT_TRUE(same(a.probeSinY, b.probeSinY));
    EXPECT_TRUE(same(a.bandInjectionEnergy, b.bandInjectionEnergy));
}

struct SwitchCase {
    const char* name;
    double rate;
    TankTopology from, to;
};

class TankRoutingSwitch : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(TankRoutingSwitch, GivesTheTablesOfATankBuiltForTheTarget) {
    const SwitchCase c = GetParam();
    const double pickups[4] = {0.21, 0.77, 0.64, 0.12};
    auto t = makeTank(c.from, c.rate, 3.1, 0.4);
    // The pickups move while the other topology is active; the switch must
    // couple the new modes at the new positions.
    std::copy(pickups, pickups + 4, t->pickupPos);
    t->updateSpatialCoupling();
    const int32_t builds = t->modeTableBuilds();
    t->configureTopology(c.to, 3.1, false);
    t->updateDecayAndTilt(3.1, 0.4);
    EXPECT_EQ(t->modeTableBuilds(), builds) << "a routing change rebuilt a table";

    auto fresh = makeTank(c.to, c.rate, 3.1, 0.4);
    std::copy(pickups, pickups + 4, fresh->pickupPos);
    fresh->updateSpatialCoupling();
    expectSameTables(*t, *fresh);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TankRoutingSwitch,
    ::testing::Values(SwitchCase{"plate_to_spring_48k", 48000.0, TankTopology::SteelPlate, TankTopology::HelicalSpring},
                      SwitchCase{"spring_to_plate_48k", 48000.0, TankTopology::HelicalSpring, TankTopology::SteelPlate},
                      SwitchCase{"circuit_to_spring_44k", 44100.0, TankTopology::PureCircuit,
                                 TankTopology::HelicalSpring},
                      SwitchCase{"spring_to_circuit_96k", 96000.0, TankTopology::HelicalSpring,
                                 TankTopology::PureCircuit}),
    [](const ::testing::TestParamInfo<SwitchCase>& i) { return std::string(i.param.name); });

TEST(TankModeTables, RateChangeRebuildsBothTopologiesOnce) {
    for (TankTopology other : {TankTopology::HelicalSpring, TankTopology::SteelPlate}) {
        auto t = makeTank(TankTopology::SteelPlate, 48000.0);
        const int32_t before = t->modeTableBuilds();
        t->prepareForSampleRate(96000.0);
        EXPECT_EQ(t->modeTableBuilds(), before + 2);
        t->configureTopology(other, 2.8, false);
        t->updateDecayAndTilt(2.8, 0.0);
        EXPECT_EQ(t->modeTableBuilds(), before + 2);
        expectSameTables(*t, *makeTank(other, 96000.0));
    }
}

TEST(TankModeTables, PreparingAtTheBuiltRateKeepsTheTables) {
    // The engine builds its tank at 48 kHz and then prepares it at the host's
    // rate; at the same rate the two tables must not be built a second time,
    // and the tank must still be in the state a fresh one is in.
    auto t = makeTank(TankTopology::SteelPlate, 48000.0);
    for (int i = 0; i < 64; ++i) t->modeVelocity[i] = 0.5f;
    const int32_t before = t->modeTableBuilds();
    t->prepareForSampleRate(48000.0);
    EXPECT_EQ(t->modeTableBuilds(), before);
    expectSameTables(*t, *makeTank(TankTopology::SteelPlate, 48000.0));
    EXPECT_EQ(tank_test::modalEnergy(*t), 0.0);
}

TEST(TankModeTables, RateOrProfileChangedBehindTheTanksBackIsHonoured) {
    // A caller that sets the rate or the plate's fit directly still gets modes
    // built from those values, never the stale copy.
    auto t = makeTank(TankTopology::HelicalSpring, 48000.0);
    t->plateProfile.dispersion = 30.0;
    t->configureTopology(TankTopology::SteelPlate, 2.8, false);
    // The plate's dispersion relation with the changed tension, below the
    // frequency ceiling where no compression applies.
    constexpr double kPi = 3.141592653589793;
    const double tension = 2.0 * kPi * 30.0 * 2.997633376649963 / 3.925;
    int checked = 0;
    for (int i = 0; i < Tank::kModes; i += 7) {
        const double k2 = std::pow(t->modeM[i] * kPi / 2.0, 2) + std::pow(t->modeN[i] * kPi, 2);
        const double w = std::sqrt(tension * k2 + 0.5832808380579081 * k2 * k2);
        if (w > 0.8 * 2.0 * kPi * 14200.0) continue;
        ASSERT_NEAR(t->modeFreqHz[i], w / (2.0 * kPi), 1e-9 * w) << i;
        ++checked;
    }
    EXPECT_GT(checked, 100);

    auto u = makeTank(TankTopology::SteelPlate, 48000.0);
    u->sampleRate = 32000.0;
    u->configureTopology(TankTopology::SteelPlate, 2.8, false);
    EXPECT_LT(u->modeFreqHz[Tank::kModes - 1], 0.415 * 32000.0 + 1e-9);
}

// The couplings from the mode shapes computed directly.
struct CouplingCase {
    const char* name;
    TankTopology topology;
    double xL, yL, xR, yR;
};

class TankCouplingShapes : public ::testing::TestWithParam<CouplingCase> {};

TEST_P(TankCouplingShapes, MatchTheModeShapesForEveryMode) {
    const CouplingCase c = GetParam();
    auto t = makeTank(c.topology);
    t->pickupPos[0] = c.xL;
    t->pickupPos[1] = c.yL;
    t->pickupPos[2] = c.xR;
    t->pickupPos[3] = c.yR;
    t->updateSpatialCoupling();
    const bool spring = c.topology == TankTopology::HelicalSpring;
    const double gain = spring ? 40.0 : 16.5;
    std::vector<double> mid(Tank::kModes), side(Tank::kModes), pl(Tank::kModes), pr(Tank::kModes);
    double el = 0.0, er = 0.0;
    for (int i = 0; i < Tank::kModes; ++i) {
        const int32_t m = t->modeM[i];
        const int32_t n = t->modeN[i];
        const double rho = 1.0 / std::sqrt(1.0 + std::pow(t->modeFreqHz[i] / 2400.0, 1.35));
        const double drive = tank_test::sinPi(0.283, m) * tank_test::sinPi(0.371, n);
        mid[i] = gain * drive * rho;
        side[i] = 1.15 * gain * (drive + tank_test::sinPi(-0.717, m) * tank_test::sinPi(0.629, n)) * rho;
        pl[i] = tank_test::sinPi(c.xL, m) * tank_test::sinPi(c.yL, n) * rho;
        pr[i] = tank_test::sinPi(c.xR, m) * tank_test::sinPi(c.yR, n) * rho;
        el += pl[i] * pl[i];
        er += pr[i] * pr[i];
    }
    if (spring) {
        const double target = std::sqrt((el + er) / 2.0);
        for (int i = 0; i < Tank::kModes; ++i) {
            pl[i] *= target / std::sqrt(el);
            pr[i] *= target / std::sqrt(er);
        }
    }
    for (int i = 0; i < Tank::kModes; ++i) {
        ASSERT_NEAR(t->driveMid[i], mid[i], 2e-6 * gain) << i;
        ASSERT_NEAR(t->driveSide[i], side[i], 4e-6 * gain) << i;
        ASSERT_NEAR(t->pickupL[i], pl[i], 2e-6) << i;
        ASSERT_NEAR(t->pickupR[i], pr[i], 2e-6) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Positions, TankCouplingShapes,
    ::testing::Values(CouplingCase{"plate_default", TankTopology::SteelPlate, 0.68, 0.34, 0.32, 0.71},
                      CouplingCase{"plate_edges", TankTopology::SteelPlate, 0.05, 0.95, 0.95, 0.05},
                      CouplingCase{"plate_centre", TankTopology::SteelPlate, 0.5, 0.5, 0.5, 0.5},
                      CouplingCase{"spring_default", TankTopology::HelicalSpring, 0.68, 0.34, 0.32, 0.71},
                      CouplingCase{"spring_edges", TankTopology::HelicalSpring, 0.05, 0.05, 0.95, 0.95}),
    [](const ::testing::TestParamInfo<CouplingCase>& i) { return std::string(i.param.name); });

// The gesture tables against the mode shapes computed directly, after a
// routing change (the crash table must be the new topology's).
struct GestureCase {
    const char* name;
    TankTopology from, to;
    double x, y;
};

class TankGestureTables : public ::testing::TestWithParam<GestureCase> {};

TEST_P(TankGestureTables, MatchTheModeShapesAtTheGesturePoint) {
    const GestureCase c = GetParam();
    auto t = makeTank(c.from);
    t->configureTopology(c.to, 2.8, false);
    t->updateDecayAndTilt(2.8, 0.0);
    auto ref = makeTank(c.to);

    t->loadCrashShape();
    tank_test::crash(*ref, 1.0);
    for (int i = 0; i < Tank::kModes; ++i) ASSERT_NEAR(t->strikeShape[i], ref->strikeShape[i], 1e-7) << i;

    t->loadPluckShape(c.x, c.y);
    tank_test::pluck(*ref, c.x, c.y, 1.0);
    for (int i = 0; i < Tank::kModes; ++i) ASSERT_NEAR(t->strikeShape[i], ref->strikeShape[i], 1e-7) << i;

    t->loadFingerDamping(true, c.x, c.y, 35.0);
    tank_test::finger(*ref, true, c.x, c.y);
    for (int i = 0; i < Tank::kModes; ++i) {
        ASSERT_NEAR(t->fingerDamping[i], ref->fingerDamping[i], 1e-5) << i;
        ASSERT_NEAR(t->invDiag[i], ref->invDiag[i], 1e-7) << i;
    }
    t->loadFingerDamping(false, c.x, c.y, 35.0);
    for (int i = 0; i < Tank::kModes; ++i) ASSERT_EQ(t->fingerDamping[i], 0.0f) << i;
}

INSTANTIATE_TEST_SUITE_P(
    Points, TankGestureTables,
    ::testing::Values(GestureCase{"spring_to_plate_middle", TankTopology::HelicalSpring, TankTopology::SteelPlate, 0.37, 0.61},
                      GestureCase{"plate_to_spring_corner", TankTopology::SteelPlate, TankTopology::HelicalSpring, 0.03, 0.97},
                      GestureCase{"plate_far_corner", TankTopology::SteelPlate, TankTopology::SteelPlate, 0.97, 0.03}),
    [](const ::testing::TestParamInfo<GestureCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace varnholt::dsp
