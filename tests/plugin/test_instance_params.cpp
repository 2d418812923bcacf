/*
 * Checks how the plugin instance stores parameter values, repairs bad ones, and converts them to
 * and from the engine's parameter record. Values enter normalized, plain or as a whole record, are
 * clamped and stepped on the way in, and are repaired once more when a record is built from them.
 * The tests also follow the side effects of a store: the modified mark, the crash strike and the
 * pickup post. The last ones cover prepare, latency, the editor scale and the pickup positions.
 * Plain values use knob units such as percent, while the record uses fractions.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "instance_support.h"
#include "presets/factory_presets.h"

namespace varnholt::plugin {
namespace {

using dsp::VarnholtParams;
using testing::expectRecordsNear;
using testing::makeInstance;
using testing::paramsOf;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(InstanceParams, FreshInstanceHoldsFactoryPresetZeroEverywhere) {
    // Constructed directly and never prepared, so the checks see what the constructor alone sets
    // up.
    VarnholtPluginInstance inst;
    expectRecordsNear(inst.buildEngineParams(), getFactoryPresets()[0].record);
    EXPECT_FALSE(inst.isBypassed());
    EXPECT_EQ(inst.getPlainParam(kParamSpringCrash), 0.0);
    EXPECT_FALSE(inst.presetDirty.load());
    EXPECT_TRUE(inst.engineSnapPending.load());
    EXPECT_EQ(inst.activeFactoryPreset.load(), 0);
    EXPECT_EQ(inst.slotA, inst.buildEngineParams());
    EXPECT_EQ(inst.slotB, inst.buildEngineParams());
    // The first ring entry already holds the current settings, yet it does not count as a step to
    // undo.
    EXPECT_EQ(inst.undoRing[0], inst.buildEngineParams());
    EXPECT_FALSE(inst.canUndo());
    EXPECT_FALSE(inst.canRedo());
    EXPECT_TRUE(inst.customNameCopy().empty());
}

TEST(InstanceParams, NormalizedValuesAreMappedClampedAndStepped) {
    const struct {
        uint32_t id;
        double normalized;
        double expected;
        // Choices are scaled and then rounded: 0.74 over three choices is 0.74 * 2 = 1.48, which
        // gives 1. Values outside 0..1 are clamped first, so 7.0 gives the last choice. NaN and
        // infinity count as 0, which is why an infinite trim lands at -24 and not at the top of
        // its range.
        double tolerance;
    } cases[] = {
        {kParamToneCutoff, 0.5, 4415.0, 1.0},  // skewed curve
        {kParamRoutingMode, 0.74, 1.0, 0.0},   // nearest of three choices
        {kParamRoutingMode, kNaN, 0.0, 0.0},
        {kParamRoutingMode, 7.0, 2.0, 0.0},
        {kParamPreDelaySync, -1.0, 0.0, 0.0},
        {kParamTankFeedback, 1.0, 150.0, 0.0},
        {kParamOutputTrim, kInf, -24.0, 0.0},  // non-finite counts as 0
        {kParamEnvDepth, 0.5, 0.0, 1e-12},
    };
    // One instance serves all rows. The three routing rows expect 1, 0 and 2 in turn, so a store
    // that was silently skipped would show.
    auto inst = makeInstance();
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "id " << c.id << " n " << c.normalized);
        inst->setNormalizedParam(c.id, c.normalized);
        EXPECT_NEAR(inst->getPlainParam(c.id), c.expected, c.tolerance);
    }
}

TEST(InstanceParams, PlainValuesAreRepairedBeforeStoring) {
    const struct {
        uint32_t id;
        double plain;
        // Halves round away from zero: 2.5 gives 3, and -0.5 would give -1 but is clamped to 0.
        // Non-finite plain values take the parameter's default, so -infinity gives a trim of 0,
        // whereas the normalized path treats them as position 0.
        double expected;
    } cases[] = {
        {kParamTankFeedback, 400.0, 150.0},  {kParamPreDelaySync, 3.5, 4.0},  {kParamPreDelaySync, -0.5, 0.0},
        {kParamPreampDrive, kNaN, 7.5},      {kParamRoutingMode, 1.6, 2.0},   {kParamRoutingMode, -3.0, 0.0},
        {kParamEnvTarget, 2.5, 3.0},         {kParamReverbDecay, 0.1, 0.3},   {kParamOutputTrim, -kInf, 0.0},
    };
    auto inst = makeInstance();
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "id " << c.id << " plain " << c.plain);
        inst->storePlainValue(c.id, c.plain);
        EXPECT_EQ(inst->getPlainParam(c.id), c.expected);
    }
}

TEST(InstanceParams, IdsBeyondTheTableAreIgnored) {
    auto inst = makeInstance();
    const auto before = paramsOf(*inst);
    inst->setNormalizedParam(30, 0.5);
    inst->setNormalizedParam(1000, 0.5);
    inst->storePlainValue(30, 1.0);
    // The largest 32-bit id catches a bounds check that goes wrong through a signed conversion.
    inst->storePlainValue(0xFFFFFFFFu, 1.0);
    EXPECT_EQ(paramsOf(*inst), before);
    EXPECT_FALSE(inst->presetDirty.load());
    // Reading an id outside the table answers 0 instead of touching the array.
    EXPECT_EQ(inst->getPlainParam(30), 0.0);
}

TEST(InstanceParams, OnlyRealSettingChangesMarkThePresetModified) {
    const struct {
        const char* name;
        void (*act)(VarnholtPluginInstance&);
        // Bypass and spring crash are not preset settings, so they leave the mark alone. A setting
        // has to move by more than a tiny tolerance: 5e-10 is too little, a mix of 39 is enough.
        bool dirty;
    } cases[] = {
        {"bypass on", [](VarnholtPluginInstance& i) { i.setNormalizedParam(kParamMasterBypass, 1.0); }, false},
        {"drive moved", [](VarnholtPluginInstance& i) { i.setNormalizedParam(kParamPreampDrive, 0.9); }, true},
        {"same drive again", [](VarnholtPluginInstance& i) { i.storePlainValue(kParamPreampDrive, 7.5); }, false},
        {"spring crash", [](VarnholtPluginInstance& i) { i.storePlainValue(kParamSpringCrash, 1.0); }, false},
        {"change below 1e-9", [](VarnholtPluginInstance& i) { i.storePlainValue(kParamPreampDrive, 7.5 + 5e-10); }, false},
        {"mix moved", [](VarnholtPluginInstance& i) { i.storePlainValue(kParamDryWetMix, 39.0); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto inst = makeInstance();
        // Loading clears the mark and sets the drive to 7.5, the value the unchanged-drive rows
        // build on.
        inst->loadPreset(0, false);
        ASSERT_FALSE(inst->presetDirty.load());
        c.act(*inst);
        EXPECT_EQ(inst->presetDirty.load(), c.dirty);
    }
}

TEST(InstanceParams, SpringCrashStrikesOnceOnEachRisingEdge) {
    auto inst = makeInstance();
    const struct {
        double value;
        bool strikes;
    } steps[] = {{1.0, true}, {1.0, false}, {0.0, false}, {1.0, true}, {0.4, false}, {0.6, true}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.value);
        // No drain runs here, so the flag is cleared by hand; otherwise one strike would make each
        // later step look like another.
        inst->gestures.crashPending.store(false);
        inst->storePlainValue(kParamSpringCrash, s.value);
        EXPECT_EQ(inst->gestures.crashPending.load(), s.strikes);
        if (s.strikes) {
            EXPECT_EQ(inst->gestures.crashStrength.load(), 1.1f);
        }
    }
}

TEST(InstanceParams, BuildThenLoadOfTheSameRecordChangesNothing) {
    // Run with the mark off and on, since a load that changes nothing must neither set nor clear
    // it.
    for (bool dirtyBefore : {false, true}) {
        auto inst = makeInstance();
        inst->loadPreset(44, false);
        inst->storePlainValue(kParamMasterBypass, 1.0);
        inst->presetDirty.store(dirtyBefore);
        const auto before = paramsOf(*inst);
        // The bypass state travels beside the record, because the record has no field for it.
        inst->loadFromEngineParams(inst->buildEngineParams(), inst->isBypassed());
        EXPECT_EQ(paramsOf(*inst), before);
        EXPECT_EQ(inst->presetDirty.load(), dirtyBefore);
    }
}

TEST(InstanceParams, RecordsAreConvertedAndRepairedBothWays) {
    auto inst = makeInstance();
    VarnholtParams r;
    r.topology = 7;             // clamped to 2
    r.feedbackAmount = 1.25;    // 125 %
    r.dryWetMix = kNaN;         // default 38 %
    r.filterMorph = -0.3;       // 0
    r.preDelayMs = -10.0;       // 0
    r.decaySeconds = 11.0;      // knob range ends at 10
    r.envDepth = -0.5;          // -50 %
    r.stereoWidth = 1.6;        // 160 %
    r.magneticFreeze = true;
    r.lfoShape = -2;            // 0
    // Switched on before the load to prove that loading a record does not reset it.
    inst->storePlainValue(kParamSpringCrash, 1.0);
    inst->loadFromEngineParams(r, true);
    EXPECT_EQ(inst->getPlainParam(kParamRoutingMode), 2.0);
    EXPECT_DOUBLE_EQ(inst->getPlainParam(kParamTankFeedback), 125.0);
    EXPECT_EQ(inst->getPlainParam(kParamDryWetMix), 38.0);
    EXPECT_EQ(inst->getPlainParam(kParamFilterMorph), 0.0);
    EXPECT_EQ(inst->getPlainParam(kParamPreDelay), 0.0);
    EXPECT_EQ(inst->getPlainParam(kParamReverbDecay), 10.0);
    EXPECT_EQ(inst->getPlainParam(kParamEnvDepth), -50.0);
    EXPECT_DOUBLE_EQ(inst->getPlainParam(kParamStereoWidth), 160.0);
    EXPECT_EQ(inst->getPlainParam(kParamFreeze), 1.0);
    EXPECT_EQ(inst->getPlainParam(kParamLfoShape), 0.0);
    EXPECT_TRUE(inst->isBypassed());
    EXPECT_EQ(inst->getPlainParam(kParamSpringCrash), 1.0);  // left alone

    // Building again returns the repaired values, not the ones handed in: topology 7 comes back as
    // 2, and the NaN mix as 0.38.
    const VarnholtParams back = inst->buildEngineParams();
    EXPECT_EQ(back.topology, 2);
    EXPECT_DOUBLE_EQ(back.feedbackAmount, 1.25);
    EXPECT_DOUBLE_EQ(back.dryWetMix, 0.38);
    EXPECT_DOUBLE_EQ(back.envDepth, -0.5);
    EXPECT_TRUE(back.magneticFreeze);
}

TEST(InstanceParams, BuildRepairsGarbageStoredBehindTheStoreFunctions) {
    auto inst = makeInstance();
    // Writing to the atomics skips the repair done by the store functions, so buildEngineParams
    // has to do its own: NaN and infinity give defaults, 1e9 is clamped to 20000, the choice 2.5
    // becomes 3, and a switch at 0.49 is off.
    inst->paramValue[kParamPreampDrive].store(kNaN);
    inst->paramValue[kParamToneCutoff].store(1e9);
    inst->paramValue[kParamLfoShape].store(2.5);
    inst->paramValue[kParamLevelMatch].store(0.49);
    inst->paramValue[kParamDryWetMix].store(-kInf);
    const VarnholtParams r = inst->buildEngineParams();
    EXPECT_EQ(r.tubeDriveDb, 7.5);
    EXPECT_EQ(r.filterCutoffHz, 20000.0);
    EXPECT_EQ(r.lfoShape, 3);
    EXPECT_FALSE(r.autoGainEnabled);
    EXPECT_DOUBLE_EQ(r.dryWetMix, 0.38);
}

TEST(InstanceParams, PrepareClampsTheRateAndSetsTheBypassStep) {
    const struct {
        double requested;
        double rate;
        int32_t latency;
    } cases[] = {{kNaN, 48000.0, 114}, {500000.0, 384000.0, 0}, {1000.0, 8000.0, 114},
                 {96000.0, 96000.0, 95}, {-kInf, 48000.0, 114}};
    // The same instance is prepared again for each row, so nothing may linger from the previous
    // rate. The latency has to return from 0 to 114 after the 384000 Hz row.
    VarnholtPluginInstance inst;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.requested);
        inst.prepare(c.requested);
        EXPECT_EQ(inst.sampleRate, c.rate);
        EXPECT_EQ(inst.engine.sampleRate, c.rate);
        EXPECT_EQ(inst.engine.latencySamples, c.latency);
        // A one-pole step with a time constant of 8 ms: at 48000 Hz that is 384 samples, so each
        // sample covers about 0.0026 of the remaining distance.
        EXPECT_DOUBLE_EQ(inst.bypassRampCoef, 1.0 - std::exp(-1.0 / (c.rate * 0.008)));
    }
}

TEST(InstanceParams, PrepareSnapsTheBypassAndReportsLatencyByMode) {
    VarnholtPluginInstance inst;
    // Stored before prepare, which must then start fully bypassed instead of fading there.
    inst.storePlainValue(kParamMasterBypass, 1.0);
    inst.prepare(44100.0);
    EXPECT_EQ(inst.bypassGain, 1.0);
    EXPECT_EQ(inst.bypassTarget, 1.0);
    EXPECT_FALSE(inst.bypassRamping);
    EXPECT_EQ(inst.reportedLatencySamples(), 114);
    // Takes effect in the reported latency at once, with no prepare or audio block in between.
    inst.storePlainValue(kParamZeroLatency, 1.0);
    EXPECT_EQ(inst.reportedLatencySamples(), 0);
}

TEST(InstanceParams, EditorScaleIsStoredWithinItsRange) {
    const struct {
        float set, stored;
    } cases[] = {{5.0f, 2.0f}, {0.5f, 0.75f}, {1.25f, 1.25f},
                 {std::numeric_limits<float>::infinity(), 1.0f}, {std::numeric_limits<float>::quiet_NaN(), 1.0f}};
    VarnholtPluginInstance inst;
    for (const auto& c : cases) {
        inst.setUiScale(c.set);
        EXPECT_EQ(inst.uiScale, c.stored) << c.set;
    }
    // The getter clamps on its own, so a scale written straight to the field still comes out in
    // range.
    inst.uiScale = 5.0f;  // written behind the setter
    EXPECT_EQ(inst.getUiScale(), 2.0f);
}

TEST(InstanceParams, PickupPositionsAreClampedAndPosted) {
    auto inst = makeInstance();
    // Cleared first so the next check proves that the setter raised the flag.
    inst->gestures.pickupsPending.store(false);
    inst->setPickupPositions(-1.0, 0.5, 2.0, kNaN);
    EXPECT_TRUE(inst->gestures.pickupsPending.load());
    EXPECT_EQ(inst->gestures.xL.load(), 0.05f);
    EXPECT_EQ(inst->gestures.yL.load(), 0.5f);
    EXPECT_EQ(inst->gestures.xR.load(), 0.95f);
    EXPECT_EQ(inst->gestures.yR.load(), 0.71f);  // non-finite keeps to the default
    inst->drainLockFreeUiGesturesOnAudioThread();
    EXPECT_FALSE(inst->gestures.pickupsPending.load());
    EXPECT_EQ(inst->engine.pickups[0], 0.05f);
    EXPECT_EQ(inst->engine.tank.pickupPos[2], static_cast<double>(0.95f));
}

}  // namespace
}  // namespace varnholt::plugin
