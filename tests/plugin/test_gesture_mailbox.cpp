/*
 * Posts gestures such as plucks, crashes, bowing, finger damping, tempo and pickup moves, drains
 * them, and checks what arrives in the engine and its tank. A post leaves its positions and
 * strengths in the instance's mailbox as floats, and the drain call carries them over into the
 * tank. The tests therefore go in the order post, drain, inspect. Each test builds its own
 * instance and drains on the test thread, so no second thread is involved. The envelope and delay
 * numbers assume a rate of 48000 Hz.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "instance_support.h"

namespace varnholt::plugin {
namespace {

using testing::makeInstance;

// Takes a snapshot by value, so a later drain cannot change it, and gives EXPECT_EQ a type it can
// compare element by element.
template <typename Array>
std::vector<float> copyOf(const Array& a) {
    return std::vector<float>(std::begin(a), std::end(a));
}

// Gives a reference table from a fresh instance, so the result depends on the three arguments and
// not on earlier gestures in the calling test.
std::vector<float> strikeTableAfterPluck(double x, double y, double strength) {
    auto inst = makeInstance();
    inst->postPluck(x, y, strength);
    inst->drainLockFreeUiGesturesOnAudioThread();
    return copyOf(inst->engine.tank.strikeShape);
}

TEST(GestureMailbox, DrainWithNothingPendingChangesNothing) {
    auto inst = makeInstance();
    auto& tank = inst->engine.tank;
    const auto shape = copyOf(tank.strikeShape);
    // The scalars are copied because tank is a reference and would show the values after the
    // drain.
    const double phase = tank.strikePhase, amp = tank.strikeAmp, tempo = inst->engine.hostTempoBpm;
    inst->drainLockFreeUiGesturesOnAudioThread();
    EXPECT_EQ(copyOf(tank.strikeShape), shape);
    EXPECT_EQ(tank.strikePhase, phase);
    EXPECT_EQ(tank.strikeAmp, amp);
    EXPECT_EQ(inst->engine.hostTempoBpm, tempo);
}

TEST(GestureMailbox, LaterPluckReplacesAnEarlierOneBeforeTheDrain) {
    auto inst = makeInstance();
    inst->postPluck(0.2, 0.3, 1.0);
    inst->postPluck(0.7, 0.6, 3.0);
    inst->drainLockFreeUiGesturesOnAudioThread();
    const auto& tank = inst->engine.tank;
    // Strength times 420: 3.0 gives 1260, where the replaced pluck would have given 420.
    EXPECT_EQ(tank.strikeAmp, 3.0f * 420.0);
    EXPECT_EQ(tank.strikePhase, 0.0);
    // 0.0028 s at 48000 Hz is 134.4 samples, and the step is one over that.
    EXPECT_DOUBLE_EQ(tank.strikeStep, 1.0 / (0.0028 * 48000.0));
    EXPECT_EQ(copyOf(tank.strikeShape), strikeTableAfterPluck(0.7, 0.6, 3.0));
    EXPECT_NE(copyOf(tank.strikeShape), strikeTableAfterPluck(0.2, 0.3, 1.0));
    EXPECT_FALSE(inst->gestures.pluckPending.load());
    EXPECT_EQ(inst->gestures.pluckX.load(), 0.7f);  // payload stays for the display
}

TEST(GestureMailbox, PluckPositionsAreKeptOffTheEdges) {
    // Posting clamps to 0.02..0.98, the drain to 0.03..0.97.
    EXPECT_EQ(strikeTableAfterPluck(-1.0, 2.0, 1.0), strikeTableAfterPluck(0.03, 0.97, 1.0));
    // The helper discards its instance, so a second one is needed to see the mailbox before any
    // drain, where the wider 0.02..0.98 clamp is still visible.
    auto inst = makeInstance();
    inst->postPluck(-1.0, 2.0, 1.0);
    EXPECT_EQ(inst->gestures.pluckX.load(), 0.02f);
    EXPECT_EQ(inst->gestures.pluckY.load(), 0.98f);
}

TEST(GestureMailbox, StrikeAmplitudes) {
    const struct {
        const char* name;
        void (*post)(VarnholtPluginInstance&);
        // Plucks scale the strength by 420, crashes by 960. A crash of 0.05 still gives 96 = 0.1 *
        // 960, so weak ones are raised to 0.1, and 4.0 is cut to 2.5, giving 2400. Expected values
        // such as 1.15f go through float because the mailbox stores the strength that way.
        double amplitude;
    } cases[] = {
        {"silent pluck", [](VarnholtPluginInstance& i) { i.postPluck(0.5, 0.5, 0.0); }, 0.0},
        {"non-finite pluck is silent", [](VarnholtPluginInstance& i) { i.postPluck(0.5, 0.5, NAN); }, 0.0},
        {"weak crash", [](VarnholtPluginInstance& i) { i.postSpringCrash(0.05f); }, 96.0},
        {"editor crash", [](VarnholtPluginInstance& i) { i.postSpringCrash(1.15f); }, static_cast<double>(1.15f) * 960.0},
        {"crash capped", [](VarnholtPluginInstance& i) { i.postSpringCrash(4.0f); }, 2.5 * 960.0},
        {"parameter crash", [](VarnholtPluginInstance& i) { i.storePlainValue(kParamSpringCrash, 1.0); },
         static_cast<double>(1.1f) * 960.0},
        {"pluck after crash wins",
         [](VarnholtPluginInstance& i) {
             // With both posted before one drain, the result is the pluck's 1.5 * 420 = 630, not
             // the crash's 2.0 * 960 = 1920.
             i.postSpringCrash(2.0f);
             i.postPluck(0.4, 0.4, 1.5);
         },
         1.5 * 420.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto inst = makeInstance();
        // Set away from 0 so that the check after the drain proves a restart, even for a silent
        // strike.
        inst->engine.tank.strikePhase = 1.0;
        c.post(*inst);
        inst->drainLockFreeUiGesturesOnAudioThread();
        EXPECT_DOUBLE_EQ(inst->engine.tank.strikeAmp, c.amplitude);
        EXPECT_EQ(inst->engine.tank.strikePhase, 0.0);  // the envelope restarts in every case
    }
}

TEST(GestureMailbox, CrashUsesItsOwnShapeAndEnvelopeLength) {
    auto inst = makeInstance();
    inst->postSpringCrash(1.0f);
    inst->drainLockFreeUiGesturesOnAudioThread();
    const auto& tank = inst->engine.tank;
    // 0.0068 s at 48000 Hz is 326.4 samples, against 134.4 for a pluck.
    EXPECT_DOUBLE_EQ(tank.strikeStep, 1.0 / (0.0068 * 48000.0));
    const auto crash = copyOf(tank.strikeShape);
    EXPECT_NE(crash, strikeTableAfterPluck(0.5, 0.5, 1.0));
    // Needed beside the next check, which a table of zeros would also pass.
    EXPECT_TRUE(std::any_of(crash.begin(), crash.end(), [](float g) { return g != 0.0f; }));
    EXPECT_TRUE(std::all_of(crash.begin(), crash.end(), [](float g) { return std::isfinite(g) && std::fabs(g) < 0.25f * 2.5f; }));
}

TEST(GestureMailbox, HostTempoReachesTheEngineAndReaimsASyncedPreDelay) {
    auto inst = makeInstance();
    inst->storePlainValue(kParamPreDelaySync, 8.0);  // quarter note
    std::vector<float> buf(64, 0.0f);
    // One block runs first so the synced delay has settled at 24000 samples and the tempo change
    // has something to fade from. Inputs and outputs share one buffer.
    inst->processAudio32(buf.data(), buf.data(), buf.data(), buf.data(), 2, 2, 64);
    ASSERT_DOUBLE_EQ(inst->engine.preDelay.preDelayCurrent, 0.5 * 48000.0);  // 120 BPM

    inst->postHostTempo(25.0);  // below 30 BPM a beat counts 2 s, capped at 1 s
    inst->drainLockFreeUiGesturesOnAudioThread();
    // The engine keeps the 25 as posted; the limits apply to the beat length alone.
    EXPECT_EQ(inst->engine.hostTempoBpm, 25.0);
    EXPECT_DOUBLE_EQ(inst->engine.preDelay.preDelayTarget, 48000.0);
    EXPECT_TRUE(inst->engine.preDelay.crossfading());

    // Tempos out of range are dropped, not clamped, so the earlier 25 must survive each of them.
    for (double ignored : {10.0, 400.0, static_cast<double>(NAN)}) {
        inst->postHostTempo(ignored);
        inst->drainLockFreeUiGesturesOnAudioThread();
        EXPECT_EQ(inst->engine.hostTempoBpm, 25.0) << ignored;
    }
}

TEST(GestureMailbox, BowStartsAtItsPositionGlidesToNewTargetsAndStopsInPlace) {
    auto inst = makeInstance();
    auto& tank = inst->engine.tank;
    inst->postBow(true, 0.1, 0.9);
    inst->drainLockFreeUiGesturesOnAudioThread();
    EXPECT_TRUE(tank.bowActive);
    // The position passes through a float, so the expected value is 0.1f widened to double, which
    // differs from 0.1.
    EXPECT_DOUBLE_EQ(tank.bowPos[0], static_cast<double>(0.1f));
    EXPECT_DOUBLE_EQ(tank.bowTarget[1], static_cast<double>(0.9f));

    inst->postBow(true, 0.6, 0.4);
    inst->drainLockFreeUiGesturesOnAudioThread();
    EXPECT_DOUBLE_EQ(tank.bowPos[0], static_cast<double>(0.1f));  // glides, does not jump
    EXPECT_DOUBLE_EQ(tank.bowTarget[0], static_cast<double>(0.6f));

    // The release carries a position unlike the last one, so taking it over by mistake would show
    // in the target or in the payload.
    inst->postBow(false, 0.99, 0.99);
    inst->drainLockFreeUiGesturesOnAudioThread();
    EXPECT_FALSE(tank.bowActive);
    EXPECT_DOUBLE_EQ(tank.bowTarget[0], static_cast<double>(0.6f));
    EXPECT_EQ(inst->gestures.bowX.load(), 0.6f);  // releasing keeps the payload position
}

TEST(GestureMailbox, FingerDampsModesAndLiftingRestoresTheCoefficients) {
    auto inst = makeInstance();
    auto& tank = inst->engine.tank;
    const auto undamped = copyOf(tank.invDiag);

    inst->postFingerDamp(true, 0.37, 0.61);
    inst->drainLockFreeUiGesturesOnAudioThread();
    EXPECT_TRUE(tank.fingerActive);
    EXPECT_EQ(tank.fingerStrength, 35.0);
    const auto damping = copyOf(tank.fingerDamping);
    EXPECT_TRUE(std::any_of(damping.begin(), damping.end(), [](float d) { return d > 1.0f; }));
    // The strength of 35 is also the upper bound for the damping of a single mode.
    EXPECT_TRUE(std::all_of(damping.begin(), damping.end(), [](float d) { return d >= 0.0f && d <= 35.0f; }));
    EXPECT_NE(copyOf(tank.invDiag), undamped);

    inst->postFingerDamp(false, 0.8, 0.2);
    inst->drainLockFreeUiGesturesOnAudioThread();
    EXPECT_FALSE(tank.fingerActive);
    // Unlike the bow, lifting the finger does take the new position.
    EXPECT_DOUBLE_EQ(tank.fingerPos[0], static_cast<double>(0.8f));
    for (float d : tank.fingerDamping) ASSERT_EQ(d, 0.0f);
    // Exact equality: repeated touches must leave no rounding residue in the coefficients.
    EXPECT_EQ(copyOf(tank.invDiag), undamped);
}

TEST(GestureMailbox, PickupsReachEngineAndTank) {
    auto inst = makeInstance();
    inst->setPickupPositions(0.2, 0.25, 0.75, 0.8);
    // Taken after the post but before the drain, so a difference can come from the drain alone.
    const auto couplingBefore = copyOf(inst->engine.tank.pickupL);
    inst->drainLockFreeUiGesturesOnAudioThread();
    EXPECT_EQ(inst->engine.pickups[1], 0.25f);
    EXPECT_DOUBLE_EQ(inst->engine.tank.pickupPos[3], static_cast<double>(0.8f));
    EXPECT_NE(copyOf(inst->engine.tank.pickupL), couplingBefore);
}

}  // namespace
}  // namespace varnholt::plugin
