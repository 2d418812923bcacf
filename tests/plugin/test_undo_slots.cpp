/*
 * Drives a plugin instance through edits and checks undo and redo, the parameter slots A and B,
 * the mix lock and the revert snapshot. Tests work on instances they make themselves, so no state
 * carries over. An undo step is recorded before a change, so stepping back yields the value from
 * before it. Things that must survive an undo or a slot switch are changed after the state was
 * recorded, so a wrong restore would show.
 */
#include <gtest/gtest.h>

#include "instance_support.h"
#include "presets/factory_presets.h"

namespace varnholt::plugin {
namespace {

using testing::makeInstance;
using testing::paramsOf;
using testing::pickupsOf;

// One knob gesture as the editor makes it: record a step, then move the value.
void gesture(VarnholtPluginInstance& inst, double drive) {
    // The step has to come first: it holds the old value, so undo can return to 7.5 after a first
    // move to 20.
    inst.pushUndoSnapshot();
    inst.storePlainValue(kParamPreampDrive, drive);
}

TEST(Undo, NothingToUndoAfterConstructionThenOneGestureBackAndForth) {
    auto inst = makeInstance();
    EXPECT_FALSE(inst->undo());
    EXPECT_FALSE(inst->redo());
    gesture(*inst, 20.0);
    // Cleared by hand so that the true seen below must come from undo().
    inst->engineSnapPending.store(false);
    ASSERT_TRUE(inst->undo());
    EXPECT_EQ(inst->getPlainParam(kParamPreampDrive), 7.5);
    EXPECT_TRUE(inst->engineSnapPending.load());
    ASSERT_TRUE(inst->redo());
    EXPECT_EQ(inst->getPlainParam(kParamPreampDrive), 20.0);
    EXPECT_FALSE(inst->redo());
}

// Forty gestures set 0.5, 1.0 and so on up to 20.0, more than the history holds. Undo goes back 31
// of them, to (40 - 31) * 0.5 = 4.5; older values are gone.
TEST(Undo, RingKeepsThirtyOneSteps) {
    auto inst = makeInstance();
    for (int step = 1; step <= 40; ++step) gesture(*inst, step * 0.5);
    int undone = 0;
    while (inst->undo()) {
        ++undone;
        // Each undo lands on the value before the matching gesture.
        EXPECT_EQ(inst->getPlainParam(kParamPreampDrive), (40 - undone) * 0.5);
    }
    EXPECT_EQ(undone, 31);
    int redone = 0;
    while (inst->redo()) ++redone;
    EXPECT_EQ(redone, 31);
    EXPECT_EQ(inst->getPlainParam(kParamPreampDrive), 20.0);
}

// A step recorded after an undo replaces what could be redone. Once 12 is undone and 15 set, the
// history runs 7.5, 10, 15, and 12 can't be reached any more.
TEST(Undo, NewGestureDiscardsTheRedoFuture) {
    auto inst = makeInstance();
    gesture(*inst, 10.0);
    gesture(*inst, 12.0);
    ASSERT_TRUE(inst->undo());
    gesture(*inst, 15.0);
    EXPECT_FALSE(inst->redo());
    ASSERT_TRUE(inst->undo());
    EXPECT_EQ(inst->getPlainParam(kParamPreampDrive), 10.0);
    ASSERT_TRUE(inst->undo());
    EXPECT_EQ(inst->getPlainParam(kParamPreampDrive), 7.5);
    EXPECT_FALSE(inst->undo());
}

TEST(Undo, RedoReturnsToEditsMadeAfterTheLastStep) {
    auto inst = makeInstance();
    gesture(*inst, 10.0);
    // 11.0 has no step of its own, so undo() has to save the live values before it goes back, or
    // redo could not return to them.
    inst->storePlainValue(kParamPreampDrive, 11.0);  // the same gesture keeps moving
    ASSERT_TRUE(inst->undo());
    ASSERT_TRUE(inst->redo());
    EXPECT_EQ(inst->getPlainParam(kParamPreampDrive), 11.0);
}

// Bypass, pickups and names are changed after gesture() recorded its step; an undo that restored
// them too would bring back their earlier state and fail here.
TEST(Undo, KeepsBypassPickupsAndPresetIdentity) {
    auto inst = makeInstance();
    inst->loadPreset(12, false);
    gesture(*inst, 2.0);
    inst->storePlainValue(kParamMasterBypass, 1.0);
    inst->setPickupPositions(0.1, 0.2, 0.3, 0.4);
    inst->setPresetIdentity("My Vocal", "my_vocal");
    inst->activeFactoryPreset.store(12);
    const auto pickups = pickupsOf(*inst);
    ASSERT_TRUE(inst->undo());
    EXPECT_TRUE(inst->isBypassed());
    EXPECT_EQ(pickupsOf(*inst), pickups);
    EXPECT_EQ(inst->customNameCopy(), "My Vocal");
    EXPECT_EQ(inst->userStemCopy(), "my_vocal");
    EXPECT_EQ(inst->activeFactoryPreset.load(), 12);
    EXPECT_TRUE(inst->presetDirty.load());  // values moved back from the loaded preset's
}

// The set being left is saved before the other is loaded, so the edited 7.0 survives the trip to B
// and back.
TEST(SlotsAB, ToggleStoresTheEditedSetAndBringsTheOtherBack) {
    auto inst = makeInstance();
    inst->storePlainValue(kParamReverbDecay, 7.0);
    const auto edited = paramsOf(*inst);
    inst->toggleABSlot();  // A saved, B (preset 0) loaded
    EXPECT_TRUE(inst->isSlotBActive());
    EXPECT_EQ(inst->getPlainParam(kParamReverbDecay), 3.2);
    EXPECT_TRUE(inst->engineSnapPending.load());
    inst->toggleABSlot();
    EXPECT_FALSE(inst->isSlotBActive());
    EXPECT_EQ(paramsOf(*inst), edited);
}

TEST(SlotsAB, CopyToOtherSlotThenToggleChangesNoValue) {
    auto inst = makeInstance();
    // Loaded without a step, so that canUndo() at the end reports on the copy and the switch
    // alone.
    inst->loadPreset(30, false);
    inst->storePlainValue(kParamStereoWidth, 140.0);
    inst->copyCurrentToOtherSlot();
    const auto before = paramsOf(*inst);
    inst->toggleABSlot();
    EXPECT_EQ(paramsOf(*inst), before);
    EXPECT_FALSE(inst->canUndo());  // switching records no step
}

// The lock guards preset loads, not slot switches: B's 38 replaces 80 although the lock is on.
// Bypass is switched on after B was filled and still stays on.
TEST(SlotsAB, SwitchKeepsBypassAndIgnoresTheMixLock) {
    auto inst = makeInstance();
    inst->copyCurrentToOtherSlot();  // B = preset 0: mix 38 %
    inst->storePlainValue(kParamDryWetMix, 80.0);
    inst->storePlainValue(kParamMasterBypass, 1.0);
    inst->setMixLock(true);
    inst->toggleABSlot();
    EXPECT_EQ(inst->getPlainParam(kParamDryWetMix), 38.0);
    EXPECT_TRUE(inst->isBypassed());
}

TEST(MixLock, PresetLoadsKeepTheMixFieldsOnlyWhileLocked) {
    const struct {
        bool locked;
        double mix, levelMatch, preDelay, sync, trim;
    } cases[] = {
        {true, 77.0, 0.0, 45.0, 3.0, -4.5},
        {false, 50.0, 1.0, 0.0, 0.0, 0.0},  // preset 2's own values
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locked);
        auto inst = makeInstance();
        // These values differ from preset 2's own, so a field that was kept can be told from one
        // that was loaded. The locked row of the table repeats them.
        inst->storePlainValue(kParamDryWetMix, 77.0);
        inst->storePlainValue(kParamLevelMatch, 0.0);
        inst->storePlainValue(kParamPreDelay, 45.0);
        inst->storePlainValue(kParamPreDelaySync, 3.0);
        inst->storePlainValue(kParamOutputTrim, -4.5);
        inst->storePlainValue(kParamZeroLatency, 1.0);
        inst->storePlainValue(kParamMasterBypass, 1.0);
        inst->setMixLock(c.locked);
        inst->loadPreset(2, false);
        EXPECT_NEAR(inst->getPlainParam(kParamDryWetMix), c.mix, 1e-9);
        EXPECT_EQ(inst->getPlainParam(kParamLevelMatch), c.levelMatch);
        EXPECT_EQ(inst->getPlainParam(kParamPreDelay), c.preDelay);
        EXPECT_EQ(inst->getPlainParam(kParamPreDelaySync), c.sync);
        EXPECT_EQ(inst->getPlainParam(kParamOutputTrim), c.trim);
        // Never kept: the preset's own zero-latency setting and bypass off.
        EXPECT_EQ(inst->getPlainParam(kParamZeroLatency), 0.0);
        EXPECT_FALSE(inst->isBypassed());
        // The preset's decay arrives in both cases: the lock holds back its five fields, not the
        // whole load.
        EXPECT_EQ(inst->getPlainParam(kParamReverbDecay), 2.6);
    }
}

TEST(RevertSnapshot, DefaultSnapshotDoesNothing) {
    auto inst = makeInstance();
    inst->storePlainValue(kParamPreampDrive, 3.0);
    const auto before = paramsOf(*inst);
    inst->restoreRevertSnapshot(PresetRevertSnapshot{});
    EXPECT_EQ(paramsOf(*inst), before);
    EXPECT_FALSE(inst->canUndo());
}

TEST(RevertSnapshot, RestoreBringsBackValuesIdentityMarkerBypassAndPickups) {
    auto inst = makeInstance();
    inst->loadPreset(20, false);
    inst->storePlainValue(kParamFilterMorph, 0.9);  // modified
    inst->storePlainValue(kParamMasterBypass, 1.0);
    inst->setPickupPositions(0.2, 0.3, 0.7, 0.8);
    // The Init load further down sets a name, so an empty name after the restore must come from
    // the snapshot.
    inst->setPresetIdentity("", "");
    const PresetRevertSnapshot snap = inst->captureRevertSnapshot();
    ASSERT_TRUE(snap.valid);
    EXPECT_EQ(snap.factoryPresetIdx, 20);
    EXPECT_TRUE(snap.dirty);
    EXPECT_TRUE(snap.bypassed);
    const auto values = paramsOf(*inst);

    // Browsing: other presets, another name, pickups moved.
    inst->loadPreset(50, true);
    inst->loadInitPreset(true);
    inst->setPickupPositions(0.5, 0.5, 0.5, 0.5);
    // The loads have to clear the flag first, or the true expected after the restore would prove
    // nothing.
    ASSERT_FALSE(inst->presetDirty.load());

    inst->restoreRevertSnapshot(snap);
    EXPECT_EQ(paramsOf(*inst), values);
    EXPECT_EQ(inst->activeFactoryPreset.load(), 20);
    EXPECT_TRUE(inst->customNameCopy().empty());
    EXPECT_TRUE(inst->presetDirty.load());
    EXPECT_TRUE(inst->isBypassed());
    // xR is the third argument of setPickupPositions(): 0.7 at capture, 0.5 while browsing.
    EXPECT_EQ(inst->gestures.xR.load(), 0.7f);
    EXPECT_TRUE(inst->gestures.pickupsPending.load());
    EXPECT_TRUE(inst->engineSnapPending.load());
    // The restore itself is one undo step back to the browsed state.
    ASSERT_TRUE(inst->undo());
    EXPECT_EQ(inst->getPlainParam(kParamReverbDecay), 2.4);  // the Init setting
}

}  // namespace
}  // namespace varnholt::plugin
