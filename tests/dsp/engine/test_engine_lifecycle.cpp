// Rate setup, parameter application and the decisions applyParams makes.
#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <ostream>
#include <string>

#include "tests/dsp/engine/test_engine_support.h"

namespace varnholt::dsp {
namespace {

using test::makeEngine;

// One row of the rate table: the rate handed to prepare-time setup and what the engine must derive
// from it. The fade lengths scale with the applied rate, not the requested one: declickLength is
// 10 ms and xfadeSamples 20 ms, so 44100 Hz gives 441 and 882 samples.
struct RateCase {
    double requested;
    double applied;
    int factor;
    int latency;
    int declickLength;
    double xfadeSamples;
};

class EngineRate : public ::testing::TestWithParam<RateCase> {};

// Builds an engine at the requested rate and checks the derived values against the row. Rates
// outside 8000 to 384000 Hz end on the nearer limit, and NaN falls back to 48000, so expectations
// are computed from c.applied; using c.requested would spread the NaN into them.
TEST_P(EngineRate, BandLatencyAndFadeLengths) {
    const RateCase c = GetParam();
    auto e = makeEngine(c.requested);
    EXPECT_EQ(e->sampleRate, c.applied);
    EXPECT_EQ(e->oversampleFactor, c.factor);
    EXPECT_EQ(e->getLatencySamples(), c.latency);
    EXPECT_EQ(e->declickLength, c.declickLength);
    // preDelayXfadeStep is the fade progress per sample, so its reciprocal is the fade length in
    // samples. The division can round, hence a tolerance instead of an exact compare.
    EXPECT_NEAR(1.0 / e->preDelay.preDelayXfadeStep, c.xfadeSamples, 1e-9);
    // The cutoff limit is the lower of 0.44 times the rate and 20500 Hz. At 44100 Hz the rate
    // decides, giving 19404; at 48000 Hz the product is 21120, so the fixed ceiling applies.
    EXPECT_DOUBLE_EQ(e->maxFilterCutoffHz, std::fmin(0.44 * c.applied, 20500.0));
    // The drive channels run at the oversampled rate, the tank at the host rate.
    EXPECT_DOUBLE_EQ(e->driveChannelL.sampleRate, c.applied * c.factor);
    EXPECT_DOUBLE_EQ(e->tank.sampleRate, c.applied);
    EXPECT_DOUBLE_EQ(e->circuitToneFilterL.sampleRate, c.applied * c.factor);
    // This filter runs at twice the host rate whatever the oversampling factor is, so at 192000 Hz
    // it is set to 384000 although the factor there is 1.
    EXPECT_DOUBLE_EQ(e->toneFilter2xR.sampleRate, 2.0 * c.applied);

    // prepare() again at another rate re-derives everything.
    e->prepare(48000.0);
    // These are the values of the 48000 Hz row. The check bites on rows that started elsewhere:
    // coming from 192000 Hz, the latency must go from 0 back to 114 and the declick from 1920
    // samples to 480.
    EXPECT_EQ(e->getLatencySamples(), 114);
    EXPECT_EQ(e->declickLength, 480);
}

INSTANTIATE_TEST_SUITE_P(
    Rates, EngineRate,
    ::testing::Values(RateCase{44100.0, 44100.0, 4, 114, 441, 882.0},
                      RateCase{48000.0, 48000.0, 4, 114, 480, 960.0},
                      RateCase{60000.0, 60000.0, 4, 114, 600, 1200.0},
                      RateCase{96000.0, 96000.0, 2, 95, 960, 1920.0},
                      RateCase{192000.0, 192000.0, 1, 0, 1920, 3840.0},
                      RateCase{1000.0, 8000.0, 4, 114, 80, 160.0},
                      RateCase{1e6, 384000.0, 1, 0, 3840, 7680.0},
                      RateCase{std::nan(""), 48000.0, 4, 114, 480, 960.0}));

// Loud stereo audio so that the output counts as active.
void playLoud(VarnholtEngine& e, int n = 2048) {
    const auto sig = test::musicLike(n, e.sampleRate, 0.7f);
    test::runInBlocks(e, sig, 256);
}

// A jump with audio playing normally arms the declick, as the "preset jump" row further down
// shows. The first record is the exception. The peak assertion matters here: with a silent output
// the declick would stay unarmed anyway and the test would prove nothing.
TEST(EngineApplyParams, FirstCallConfiguresEverythingButNeverArmsTheDeclick) {
    auto e = makeEngine();
    playLoud(*e);  // processing before any record: the constructor's defaults run
    ASSERT_GT(e->overallOutputPeak, 1e-4f);

    VarnholtParams p;
    p.topology = 1;
    p.driveCircuit = 2;
    p.zeroLatencyLiveMode = true;
    p.decaySeconds = 5.0;
    p.hfDampingTilt = 0.5;
    e->applyParams(p, true);
    EXPECT_FALSE(e->declickArmed);
    EXPECT_TRUE(e->hasParams);
    EXPECT_EQ(e->appliedTopology, 1);
    EXPECT_EQ(e->tank.topology, 1);
    EXPECT_EQ(e->appliedCircuit, 2);
    EXPECT_EQ(e->driveChannelL.circuit, 2);
    EXPECT_EQ(e->driveChannelR.circuit, 2);
    EXPECT_TRUE(e->appliedZeroLatency);
    EXPECT_DOUBLE_EQ(e->tank.decaySeconds, 5.0);
    EXPECT_DOUBLE_EQ(e->tank.tilt, 0.5);
}

// One edit to an already applied record. The change member is a plain function pointer, so the
// lambdas in the table must not capture anything. The jump flag is passed on to applyParams, and
// arms is the expected declick decision.
struct ArmCase {
    const char* what;
    void (*change)(VarnholtParams&);
    bool jump;
    bool arms;
};

class EngineDeclickArming : public ::testing::TestWithParam<ArmCase> {};

TEST_P(EngineDeclickArming, StructuralChangesWithAudioPlaying) {
    const ArmCase c = GetParam();
    auto e = makeEngine();
    VarnholtParams p;
    // This baseline call has to come before the audio and the edit. Without it the edited record
    // would be the engine's first one, which never arms the declick, and the rows expecting true
    // would fail.
    e->applyParams(p, true);
    playLoud(*e);
    c.change(p);
    e->applyParams(p, c.jump);
    EXPECT_EQ(e->declickArmed, c.arms) << c.what;
    if (c.arms) {
        // The declick has to start from the last sample pair that was put out, so that the fade
        // continues from the level just heard. Reading lastOutput after the call also requires
        // that applyParams left it untouched.
        EXPECT_EQ(e->declickFrom[0], e->lastOutput[0]);
        EXPECT_EQ(e->declickFrom[1], e->lastOutput[1]);
    }
}

// The first four rows arm without a jump because they change structure; the preset row edits
// nothing and arms through the jump flag alone. The tone filter row needs both values, since 9000
// Hz and 0.6 must exceed the 5800 Hz and 0.42 switch-on limits together. Continuous values are
// left to their smoothers or the tank and do not arm.
INSTANTIATE_TEST_SUITE_P(
    Changes, EngineDeclickArming,
    ::testing::Values(
        ArmCase{"routing mode", [](VarnholtParams& p) { p.topology = 0; }, false, true},
        ArmCase{"circuit", [](VarnholtParams& p) { p.driveCircuit = 1; }, false, true},
        ArmCase{"oversampling mode", [](VarnholtParams& p) { p.zeroLatencyLiveMode = true; }, false, true},
        ArmCase{"tone filter rate", [](VarnholtParams& p) { p.filterCutoffHz = 9000.0; p.filterResonance = 0.6; }, false, true},
        ArmCase{"preset jump", [](VarnholtParams&) {}, true, true},
        ArmCase{"smoothed value only", [](VarnholtParams& p) { p.tubeDriveDb = 20.0; p.dryWetMix = 0.9; }, false, false},
        ArmCase{"decay only", [](VarnholtParams& p) { p.decaySeconds = 6.0; }, false, false}));

// The counterpart to the table above: routing, circuit and jump flag would each arm the declick on
// their own, but no audio has been processed, so there is no output to fade from.
TEST(EngineApplyParams, SilentOutputNeverArmsTheDeclick) {
    auto e = makeEngine();
    VarnholtParams p;
    e->applyParams(p, true);
    p.topology = 0;
    p.driveCircuit = 2;
    e->applyParams(p, true);
    EXPECT_FALSE(e->declickArmed);
}

// Two updates in sequence. The plain one may only move targets, and since no audio runs in
// between, the current values must still be the old ones. The jump must then bring current and
// target together, including moves left pending by the plain update.
TEST(EngineApplyParams, JumpSnapsEverySmootherAndPlainUpdatesRetarget) {
    auto e = makeEngine();
    VarnholtParams p;
    e->applyParams(p, true);
    p.tubeDriveDb = 20.0;
    p.ironSaturation = 1.0;
    p.outputTrimDb = -6.0;
    p.magneticFreeze = true;
    p.stereoWidth = 1.5;
    e->applyParams(p, false);
    EXPECT_TRUE(e->driveGainSmoother.active);
    // Decibels become linear gain times a fixed 1.228: 20 dB gives 10 * 1.228 = 12.28. After the
    // later change to 3 dB it is about 1.413 * 1.228 = 1.73.
    EXPECT_DOUBLE_EQ(e->driveGainSmoother.target, std::pow(10.0, 1.0) * 1.228);
    EXPECT_DOUBLE_EQ(e->ironFieldSmoother.target, 1410.0);
    EXPECT_DOUBLE_EQ(e->trimGainSmoother.target, std::pow(10.0, -6.0 / 20.0));
    // The freeze gain works inversely: freezing on fades it from 1 to 0. Only the target has moved
    // so far, which is why current is still 1.
    EXPECT_DOUBLE_EQ(e->freezeGainSmoother.target, 0.0);
    EXPECT_DOUBLE_EQ(e->freezeGainSmoother.current, 1.0);
    EXPECT_FALSE(e->tensionSmoother.active);  // unchanged target stays idle

    p.tubeDriveDb = 3.0;
    e->applyParams(p, true);
    // The list is written by hand, so a smoother added to the engine is covered only once it is
    // entered here. Current and target are compared exactly, because a snap copies the target and
    // must leave no remainder.
    for (const ParamSmoother* s :
         {&e->driveGainSmoother, &e->ironFieldSmoother, &e->tensionSmoother, &e->cutoffSmoother,
          &e->resonanceSmoother, &e->morphSmoother, &e->feedbackSmoother, &e->lowCutSmoother,
          &e->mixSmoother, &e->trimGainSmoother, &e->envDepthSmoother, &e->lfoDepthSmoother,
          &e->lfoRateSmoother, &e->widthSmoother, &e->freezeGainSmoother}) {
        EXPECT_FALSE(s->active);
        EXPECT_EQ(s->current, s->target);
    }
    EXPECT_DOUBLE_EQ(e->driveGainSmoother.current, std::pow(10.0, 3.0 / 20.0) * 1.228);
    EXPECT_DOUBLE_EQ(e->freezeGainSmoother.current, 0.0);
    EXPECT_DOUBLE_EQ(e->widthSmoother.current, 1.5);
}

// Decay and tilt are passed to the tank only when they differ enough from what it last received.
// The steps build on each other in one engine, starting from a decay of 2.8 s: 2.80005 is off by
// 0.00005 and is held back, 2.801 is off by 0.001 and goes through.
TEST(EngineApplyParams, DecayAndTiltReachTheTankOnlyBeyondTheThreshold) {
    struct Step {
        double decay;
        double tilt;
        double expectTankDecay;
        double expectTankTilt;
    };
    const Step steps[] = {
        {2.80005, 0.0, 2.8, 0.0},       // below 1e-4: no tank call
        {2.801, 0.0, 2.801, 0.0},       // above: the tank follows
        {2.801, 0.00005, 2.801, 0.0},   // tilt below the threshold
        {2.801, 0.25, 2.801, 0.25},
    };
    auto e = makeEngine();
    VarnholtParams p;
    e->applyParams(p, true);
    for (const Step& s : steps) {
        p.decaySeconds = s.decay;
        p.hfDampingTilt = s.tilt;
        e->applyParams(p, false);
        EXPECT_DOUBLE_EQ(e->tank.decaySeconds, s.expectTankDecay) << s.decay;
        EXPECT_DOUBLE_EQ(e->tank.tilt, s.expectTankTilt) << s.tilt;
        // The remembered decay must be the value the tank received, not the one requested. If
        // skipped requests were remembered, a slow sweep in steps below the threshold would always
        // compare against its previous step and never reach the tank.
        EXPECT_DOUBLE_EQ(e->appliedDecaySeconds, s.expectTankDecay);
    }
}

// A record that changes the tank type, the decay, the tilt and the freeze
// together must leave the tank's damping exactly as the tank's own calls in
// their plain order would: type, decay and tilt, then the freeze flag.
struct TankSwitchCase {
    // The what text serves as the label in messages and as the source of the test name. The from
    // edit shapes the first record and to is applied on top of the same record, so fields that to
    // leaves alone keep their earlier setting.
    const char* what;
    void (*from)(VarnholtParams&);
    void (*to)(VarnholtParams&);
    bool jump;
};

// googletest finds this overload by argument-dependent lookup when it prints a parameter. Without
// it the fallback is a dump of the struct's bytes, which for this type are mostly pointer values.
void PrintTo(const TankSwitchCase& c, std::ostream* os) { *os << c.what; }

class EngineTankSwitch : public ::testing::TestWithParam<TankSwitchCase> {};

// Compares the engine's tank after a combined change with a second tank set up by direct calls
// from the final record. The reference never sees the from settings or audio, so anything the
// engine's tank retained from its earlier type, tilt or freeze shows up as a difference.
TEST_P(EngineTankSwitch, DampingMatchesTheTankConfiguredStepByStep) {
    const TankSwitchCase c = GetParam();
    auto e = makeEngine();
    VarnholtParams p;
    c.from(p);
    e->applyParams(p, true);
    playLoud(*e);
    c.to(p);
    e->applyParams(p, c.jump);

    auto want = std::make_unique<MechanicalResonatorTank>(48000.0);
    want->configureTopology(static_cast<TankTopology>(p.topology), p.decaySeconds, false);
    want->updateDecayAndTilt(p.decaySeconds, p.hfDampingTilt);
    // The flag is written as a bare field, so the precomputed diagonal has to be refreshed by hand
    // afterwards. Swapping these two lines would leave the reference with values computed for the
    // unfrozen or default state.
    want->frozen = p.magneticFreeze;
    want->refreshPrecomputedDiagonal();

    EXPECT_EQ(e->tank.topology, want->topology);
    EXPECT_EQ(e->tank.frozen, p.magneticFreeze);
    EXPECT_DOUBLE_EQ(e->tank.tilt, p.hfDampingTilt);
    for (int i = 0; i < MechanicalResonatorTank::kModes; ++i) {
        // Exact equality is intended: both tanks should reach these numbers through the same
        // arithmetic from the same inputs. ASSERT ends the test at the first differing mode
        // instead of reporting one failure per mode.
        ASSERT_EQ(e->tank.decayRate[i], want->decayRate[i]) << "mode " << i;
        ASSERT_EQ(e->tank.invDiag[i], want->invDiag[i]) << "mode " << i;
    }
    for (int b = 0; b < MechanicalResonatorTank::kBands; ++b)
        EXPECT_EQ(e->tank.bandInjectionEnergy[b], want->bandInjectionEnergy[b]) << "band " << b;
}

INSTANTIATE_TEST_SUITE_P(
    Switches, EngineTankSwitch,
    ::testing::Values(
        TankSwitchCase{"preset plate to frozen tilted spring",
                       [](VarnholtParams& p) { p.topology = 2; },
                       [](VarnholtParams& p) {
                           p.topology = 1;
                           p.decaySeconds = 5.5;
                           p.hfDampingTilt = 0.6;
                           p.magneticFreeze = true;
                       },
                       true},
        TankSwitchCase{"state load releasing freeze into plate",
                       [](VarnholtParams& p) {
                           p.topology = 1;
                           p.magneticFreeze = true;
                           p.hfDampingTilt = -0.4;
                       },
                       [](VarnholtParams& p) {
                           p.topology = 2;
                           p.decaySeconds = 4.1;
                           p.hfDampingTilt = 0.2;
                           p.magneticFreeze = false;
                       },
                       true},
        TankSwitchCase{"freeze with a decay move",
                       [](VarnholtParams& p) { p.topology = 2; },
                       [](VarnholtParams& p) {
                           p.decaySeconds = 7.0;
                           p.hfDampingTilt = -0.3;
                           p.magneticFreeze = true;
                       },
                       false},
        TankSwitchCase{"freeze alone", [](VarnholtParams& p) { p.topology = 1; },
                       [](VarnholtParams& p) { p.magneticFreeze = true; }, false},
        TankSwitchCase{"tilt alone, frozen", [](VarnholtParams& p) { p.magneticFreeze = true; },
                       [](VarnholtParams& p) { p.hfDampingTilt = 0.8; }, false}),
    [](const ::testing::TestParamInfo<TankSwitchCase>& info) {
        // Parameterised test names may hold only letters, digits and underscores, so the rest is
        // dropped: "tilt alone, frozen" becomes "tiltalonefrozen". Names must also be unique
        // within the suite, so two labels may not differ by spaces or punctuation alone. The cast
        // is needed because isalnum is undefined for negative char values.
        std::string n;
        for (const char* ch = info.param.what; *ch != '\0'; ++ch)
            if (std::isalnum(static_cast<unsigned char>(*ch))) n += *ch;
        return n;
    });

// The pure circuit leaves the tank alone; whatever moved meanwhile (decay,
// tilt, freeze, pickups) must be in the tank once a tank routing returns.
TEST(EngineTankSwitch, TankLeftDuringThePureCircuitComesBackConfiguredFromTheRecord) {
    // The tank starts as type 1, so returning to 1 covers a comeback to the type it already had,
    // and returning to 2 a comeback combined with a type change. Skipping the setup because the
    // type looks unchanged would fail the first case.
    for (int back : {1, 2}) {
        auto e = makeEngine();
        VarnholtParams p;
        p.topology = 1;
        e->applyParams(p, true);
        playLoud(*e);

        p.topology = 0;
        e->applyParams(p, true);
        playLoud(*e, 512);
        // Decay first, then tilt and freeze, arrive in separate records while the routing is 0.
        // The final record changes only the topology, so comparing it with the previous record
        // would not reveal that the tank is behind.
        p.decaySeconds = 6.5;
        e->applyParams(p, false);
        p.hfDampingTilt = -0.7;
        p.magneticFreeze = true;
        e->applyParams(p, false);
        e->setPickupPositions(0.21f, 0.77f, 0.64f, 0.18f);
        playLoud(*e, 512);

        p.topology = back;
        e->applyParams(p, true);

        auto want = std::make_unique<MechanicalResonatorTank>(48000.0);
        const float pick[4] = {0.21f, 0.77f, 0.64f, 0.18f};
        // Pickup positions are not part of VarnholtParams, so the reference needs them separately,
        // in the order xL, yL, xR, yR. They are set before the configuring calls because nothing
        // afterwards rebuilds the coupling explicitly, as updateSpatialCoupling() does in the
        // pickup test.
        for (int k = 0; k < 4; ++k) want->pickupPos[k] = pick[k];
        want->configureTopology(static_cast<TankTopology>(back), p.decaySeconds, false);
        want->updateDecayAndTilt(p.decaySeconds, p.hfDampingTilt);
        want->frozen = true;
        want->refreshPrecomputedDiagonal();

        EXPECT_EQ(e->tank.topology, back);
        EXPECT_DOUBLE_EQ(e->tank.decaySeconds, 6.5);
        EXPECT_DOUBLE_EQ(e->tank.tilt, -0.7);
        for (int i = 0; i < MechanicalResonatorTank::kModes; ++i) {
            ASSERT_EQ(e->tank.decayRate[i], want->decayRate[i]) << back << " mode " << i;
            ASSERT_EQ(e->tank.invDiag[i], want->invDiag[i]) << back << " mode " << i;
            ASSERT_EQ(e->tank.pickupL[i], want->pickupL[i]) << back << " mode " << i;
            ASSERT_EQ(e->tank.pickupR[i], want->pickupR[i]) << back << " mode " << i;
            ASSERT_EQ(e->tank.driveMid[i], want->driveMid[i]) << back << " mode " << i;
        }
    }
}

// Repeating the pickups skips the coupling rebuild; every real move, also
// one that only reaches the tank through the clamp, must still rebuild it.
TEST(EnginePickups, CouplingFollowsThePositionsThroughRepeatsAndMoves) {
    struct Step {
        float xL, yL, xR, yR;
        float want[4];  // the positions the tank must be coupled at afterwards
    };
    const float nan = std::nanf("");
    const Step steps[] = {
        {0.2f, 0.3f, 0.7f, 0.6f, {0.2f, 0.3f, 0.7f, 0.6f}},
        {0.2f, 0.3f, 0.7f, 0.6f, {0.2f, 0.3f, 0.7f, 0.6f}},  // the same again
        {nan, 0.3f, 0.7f, nan, {0.2f, 0.3f, 0.7f, 0.6f}},    // NaN keeps a position
        {0.2f, 0.3f, 0.7f, 0.61f, {0.2f, 0.3f, 0.7f, 0.61f}}, // one coordinate moves
        {0.0f, 0.3f, 0.7f, 0.61f, {0.05f, 0.3f, 0.7f, 0.61f}},  // clamped onto the edge
        {0.01f, 0.3f, 0.7f, 0.61f, {0.05f, 0.3f, 0.7f, 0.61f}}, // clamped to the same edge
    };
    auto e = makeEngine();
    VarnholtParams p;
    p.topology = 1;
    e->applyParams(p, true);
    for (const Step& s : steps) {
        e->setPickupPositions(s.xL, s.yL, s.xR, s.yR);
        auto want = std::make_unique<MechanicalResonatorTank>(48000.0);
        want->configureTopology(TankTopology::HelicalSpring, p.decaySeconds, false);
        // The wanted positions are written straight into the tank, past the setter's clamp and NaN
        // handling, so they must already be the final values: 0.05 for a request of 0.0 or 0.01.
        for (int k = 0; k < 4; ++k) want->pickupPos[k] = s.want[k];
        want->updateSpatialCoupling();
        for (int i = 0; i < MechanicalResonatorTank::kModes; ++i) {
            ASSERT_EQ(e->tank.pickupL[i], want->pickupL[i]) << "mode " << i << " at " << s.want[3];
            ASSERT_EQ(e->tank.pickupR[i], want->pickupR[i]) << "mode " << i << " at " << s.want[3];
        }
    }
}

// Switching to the 2x rate needs cutoff above 5800 Hz and resonance above 0.42 together; switching
// back takes only one of them, cutoff below 4800 Hz or resonance below 0.3. In between the present
// state holds, so small moves around one limit do not toggle the rate.
TEST(EngineApplyParams, ToneFilterRateHasHysteresis) {
    struct Step {
        double cutoff;
        double resonance;
        bool at2x;
    };
    // The order of the rows is part of the test, since each result depends on the state the row
    // before left. For example, 6000 Hz at 0.42 stays off only because the 4799 Hz row has just
    // released the filter.
    const Step steps[] = {
        {5000.0, 0.5, false},   // inside the band, starting off: stays off
        {5800.0, 0.5, false},   // the switch-on test is strict
        {5801.0, 0.5, true},
        {5000.0, 0.5, true},    // same setting as the first step, now stays on
        {4800.0, 0.3, true},    // release thresholds are inclusive
        {4799.0, 0.5, false},   // cutoff below 4800 releases
        {6000.0, 0.42, false},  // resonance must exceed 0.42
        {6000.0, 0.43, true},
        {6000.0, 0.29, false},  // resonance below 0.3 releases
    };
    auto e = makeEngine();
    VarnholtParams p;
    e->applyParams(p, true);
    ASSERT_FALSE(e->toneFilterAt2x);
    for (const Step& s : steps) {
        p.filterCutoffHz = s.cutoff;
        p.filterResonance = s.resonance;
        e->applyParams(p, false);
        EXPECT_EQ(e->toneFilterAt2x, s.at2x) << s.cutoff << " Hz, r " << s.resonance;
    }
}

TEST(EngineApplyParams, ToneFilterRateSwitchClearsTheTankPathFilters) {
    auto e = makeEngine();
    VarnholtParams p;
    e->applyParams(p, true);
    playLoud(*e);
    // Shows that the filter really held state before the switch; otherwise the zero checks below
    // could pass without any clearing.
    ASSERT_NE(e->toneFilterL.s1, 0.0);
    p.filterCutoffHz = 9000.0;
    p.filterResonance = 0.6;
    e->applyParams(p, false);
    EXPECT_EQ(e->toneFilterL.s1, 0.0);
    EXPECT_EQ(e->toneFilterR.s2, 0.0);
}

// The jump flag alone does not decide how the delay moves. With silent output the new length is
// taken at once, 250 ms * 48 samples = 12000; with audio playing even a jump crossfades, so the
// new 4800 samples appear as the target.
TEST(EngineApplyParams, PreDelayJumpsOnSilenceAndCrossfadesWhilePlaying) {
    auto e = makeEngine();
    VarnholtParams p;
    e->applyParams(p, true);
    p.preDelayMs = 250.0;
    e->applyParams(p, true);  // jump with a silent output
    EXPECT_FALSE(e->preDelay.crossfading());
    EXPECT_DOUBLE_EQ(e->preDelay.preDelayCurrent, 12000.0);

    playLoud(*e);
    p.preDelayMs = 100.0;
    e->applyParams(p, true);  // jump with audio: crossfade
    EXPECT_TRUE(e->preDelay.crossfading());
    EXPECT_DOUBLE_EQ(e->preDelay.preDelayTarget, 4800.0);

    // A tempo-synced division follows the host tempo.
    auto s = makeEngine();
    VarnholtParams q;
    // A non-zero division takes the delay from the tempo instead of preDelayMs. A quarter note
    // lasts 60 / BPM seconds: 24000 samples at the initial 120 BPM, 19200 at 150.
    q.preDelaySyncDiv = 8;  // a quarter note
    s->applyParams(q, true);
    EXPECT_DOUBLE_EQ(s->preDelay.preDelayCurrent, 24000.0);
    s->setHostTempoBpm(150.0);
    EXPECT_DOUBLE_EQ(s->preDelay.preDelayTarget, 19200.0);
    // No audio has been played through this engine, yet the tempo change crossfades. The immediate
    // move on silence seen above belongs to a jump through applyParams, not to setHostTempoBpm.
    EXPECT_TRUE(s->preDelay.crossfading());
    s->setHostTempoBpm(400.0);  // outside the transport range: ignored
    EXPECT_DOUBLE_EQ(s->hostTempoBpm, 150.0);
}

TEST(EngineApplyParams, ZeroLatencySwitchClearsOversamplersAndDryRing) {
    auto e = makeEngine();
    VarnholtParams p;
    e->applyParams(p, true);
    playLoud(*e);
    p.zeroLatencyLiveMode = true;
    e->applyParams(p, false);
    for (int i = 0; i < VarnholtEngine::kDryRingSize; ++i) {
        ASSERT_EQ(e->dryDelayL[i], 0.0f);
        ASSERT_EQ(e->dryDelayR[i], 0.0f);
    }
    // A cleared linear-phase chain returns exact zeros for silence; one that
    // kept its history would still ring out the audio played before.
    double sum = 0.0;
    // The oversampler is called directly with an identity function, so a non-zero result can only
    // come from its own history. Absolute values are summed so that samples of opposite sign
    // cannot cancel.
    for (int i = 0; i < 200; ++i)
        sum += std::fabs(e->oversamplerL.process(0.0, [](double u) { return u; }));
    EXPECT_EQ(sum, 0.0);
}

// Integer and finite fields are clamped to the nearer end of their range, for example topology 7
// to 2 and resonance 5.0 to 1.12. NaN has no nearer end and takes the struct's default, and the
// infinite trim ends at 0 dB. The checks read e->params, the copy the engine keeps.
TEST(EngineApplyParams, OutOfRangeAndNonFiniteFieldsAreRepaired) {
    auto e = makeEngine();
    VarnholtParams p;
    p.topology = 7;
    p.driveCircuit = -3;
    p.tubeDriveDb = std::nan("");
    p.filterResonance = 5.0;
    p.feedbackAmount = 3.0;
    p.stereoWidth = -1.0;
    p.outputTrimDb = INFINITY;
    p.envAttackMs = 0.7;  // kept: the follower's own range starts at 0.5 ms
    e->applyParams(p, true);
    EXPECT_EQ(e->params.topology, 2);
    EXPECT_EQ(e->params.driveCircuit, 0);
    EXPECT_EQ(e->params.tubeDriveDb, VarnholtParams{}.tubeDriveDb);
    EXPECT_EQ(e->params.filterResonance, 1.12);
    EXPECT_EQ(e->params.feedbackAmount, 1.5);
    EXPECT_EQ(e->params.stereoWidth, 0.0);
    EXPECT_EQ(e->params.outputTrimDb, 0.0);
    EXPECT_DOUBLE_EQ(e->envelope.envAttackMsApplied, 0.7);
}

TEST(EngineReset, SilencesStateButKeepsRateMetersAndTraces) {
    auto e = makeEngine(96000.0);
    VarnholtParams p;
    p.preDelayMs = 40.0;
    e->applyParams(p, true);
    playLoud(*e, 8192);
    // Both readings are taken before the reset and asserted to be non-zero, since a zero would
    // look the same whether it was kept or cleared.
    const float meter = e->meterInL;
    const float trace = e->bhRingH[3];
    ASSERT_GT(meter, 0.0f);
    ASSERT_NE(trace, 0.0f);
    e->reset();
    EXPECT_EQ(e->sampleRate, 96000.0);
    EXPECT_EQ(e->getLatencySamples(), 95);
    EXPECT_EQ(e->meterInL, meter);
    EXPECT_EQ(e->bhRingH[3], trace);
    EXPECT_EQ(e->lastOutput[0], 0.0f);
    EXPECT_EQ(e->feedbackStateL, 0.0);
    EXPECT_EQ(e->overallOutputPeak, 0.0f);
    EXPECT_EQ(e->tank.modeVelocity[10], 0.0f);
    EXPECT_EQ(e->autoGain.gainCurrent, 1.0);
    // Reset keeps the applied delay setting: 40 ms at 96000 Hz is 3840 samples.
    EXPECT_DOUBLE_EQ(e->preDelay.preDelayCurrent, 0.04 * 96000.0);

    // After a reset, silence in gives exact silence out.
    std::vector<float> zero(4096, 0.0f), outL(4096), outR(4096);
    // The block is longer than the 3840-sample pre-delay plus the 95 samples of latency, together
    // 3935, so audio left in either would come out within these 4096 samples. The compare is
    // exact, so even a tiny residue fails.
    e->processBlock(zero.data(), zero.data(), outL.data(), outR.data(), 4096);
    for (int i = 0; i < 4096; ++i) ASSERT_EQ(outL[static_cast<size_t>(i)], 0.0f) << i;
}

}  // namespace
}  // namespace varnholt::dsp
