/*
 * Checks the built-in preset bank, the filter over it and how presets load into an instance.
 * Filter results are zero-based indices in ascending order, although the preset names count from
 * 01. Load tests start from values that differ from the target, load, then build a record from the
 * parameters and compare it with the source. loadPreset() and loadInitPreset() treat bypass,
 * pickups and the factory index differently, and the tests pin that down.
 */
#include "presets/factory_presets.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../plugin/instance_support.h"
#include "plugin/varnholt_plugin_instance.h"
#include "presets/init_preset.h"
#include "presets/preset_filter.h"

namespace varnholt::plugin {
namespace {

using testing::expectRecordsNear;
using testing::makeInstance;
using testing::pickupsOf;

// Both ends are included, so range(0, 71) gives 72 indices; a last below first gives an empty
// list.
std::vector<int32_t> range(int32_t first, int32_t last) {
    std::vector<int32_t> v;
    for (int32_t i = first; i <= last; ++i) v.push_back(i);
    return v;
}

TEST(FactoryBank, EntriesAreNumberedInOrderAndWellFormed) {
    const auto& bank = getFactoryPresets();
    ASSERT_EQ(bank.size(), 72u);
    for (size_t i = 0; i < bank.size(); ++i) {
        SCOPED_TRACE(i);
        const FactoryPreset& p = bank[i];
        char number[8];
        // The number is one above the index: index 0 gives "01. " and index 71 gives "72. ", each
        // the four characters compared below.
        std::snprintf(number, sizeof number, "%02zu. ", i + 1);
        const std::string name = p.name;
        EXPECT_EQ(name.substr(0, 4), number);
        EXPECT_GT(name.size(), 4u);
        EXPECT_LE(name.size(), 127u);  // what the host is shown
        EXPECT_GE(static_cast<int>(p.category), 0);
        EXPECT_LT(static_cast<int>(p.category), kPresetCategoryCount);
        const std::string tags = p.tags;
        EXPECT_FALSE(tags.empty());
        EXPECT_EQ(tags.find("  "), std::string::npos);
        EXPECT_NE(tags.front(), ' ');
        EXPECT_NE(tags.back(), ' ');
        EXPECT_GT(std::string(p.description).size(), 20u);
    }
}

TEST(FactoryBank, EveryRecordLiesInsideTheParameterRanges) {
    // Loading a record into the parameters and building it back only changes
    // it when some field had to be clamped to a parameter's range.
    auto inst = makeInstance();
    const auto& bank = getFactoryPresets();
    for (size_t i = 0; i < bank.size(); ++i) {
        SCOPED_TRACE(bank[i].name);
        inst->loadFromEngineParams(bank[i].record, false);
        expectRecordsNear(inst->buildEngineParams(), bank[i].record);
    }
}

// Conditions apply together: bronze alone finds 4, 27, 31 and 49, and category 1 narrows that to
// 27. A negative category sets no limit, so -7 acts like -1, but 6 is not clamped and finds
// nothing.
TEST(FactoryBank, FilterResults) {
    // The category is not one block in the bank: three early entries belong to it besides 63 to
    // 71.
    std::vector<int32_t> mixBus = {1, 6, 8};
    for (int32_t i = 63; i <= 71; ++i) mixBus.push_back(i);
    const struct {
        int32_t category;
        const char* tag;
        const char* search;
        std::vector<int32_t> expected;
    } cases[] = {
        {-1, "", "", range(0, 71)},
        {5, "", "", mixBus},
        {-1, "live-0lat", "", {16, 29, 44, 51, 71}},
        {-1, "LIVE-0LAT", "", {16, 29, 44, 51, 71}},
        {-1, "", "bronze", {4, 27, 31, 49}},
        {1, "", "bronze", {27}},
        {5, "live-0lat", "", {71}},
        {-7, "", "BrOnZe", {4, 27, 31, 49}},
        {6, "", "", {}},
        {-1, "", "no such sound", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.category << " '" << c.tag << "' '" << c.search << "'");
        EXPECT_EQ(filterPresets(c.category, c.tag, c.search), c.expected);
    }
}

TEST(FactoryBank, SearchLooksAtNameTagsAndDescriptionInAnyCase) {
    const auto hits = filterPresets(-1, "", "nickel");
    EXPECT_EQ(filterPresets(-1, "", "NiCkEl"), hits);
    const auto& bank = getFactoryPresets();
    size_t next = 0;
    for (int32_t i = 0; i < kFactoryPresetCount; ++i) {
        const FactoryPreset& p = bank[static_cast<size_t>(i)];
        const bool contains = containsIgnoreCase(p.name, "nickel") || containsIgnoreCase(p.tags, "nickel") ||
                              containsIgnoreCase(p.description, "nickel");
        // Walks the bank and the hits side by side; next moves on only when its hit is the current
        // index. A repeated hit would leave next short of the end: {4, 4} would stop at 1 of 2.
        const bool listed = next < hits.size() && hits[next] == i;
        EXPECT_EQ(listed, contains) << p.name;
        if (listed) ++next;
    }
    EXPECT_EQ(next, hits.size());
    // Without a lower bound, an empty result would pass if the bank held no match at all.
    EXPECT_GE(hits.size(), 5u);
}

// Unlike the filter, the name lookup clamps: -1 gives the first category and 6 the last.
TEST(FactoryBank, CategoryNamesClampTheirIndex) {
    EXPECT_STREQ(presetCategoryName(PresetCategory::Vocals), "Vocals");
    EXPECT_STREQ(presetCategoryName(PresetCategory::CinematicFx), "Cinematic & FX");
    EXPECT_STREQ(presetCategoryName(-1), "Vocals");
    EXPECT_STREQ(presetCategoryName(6), "Mix Bus & Iron");
    EXPECT_STREQ(presetCategoryName(3), "Guitars & Strings");
}

TEST(LoadPreset, IndexIsClampedAndTheRecordLoaded) {
    const struct {
        int32_t requested, loaded;
    } cases[] = {{80, 71}, {-3, 0}, {41, 41}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.requested);
        auto inst = makeInstance();
        // Starts from a preset other than the expected one, so the comparison can't pass on values
        // already there: 9 when 0 is expected, otherwise 0.
        inst->loadPreset(c.loaded == 0 ? 9 : 0, false);
        inst->loadPreset(c.requested, false);
        EXPECT_EQ(inst->activeFactoryPreset.load(), c.loaded);
        expectRecordsNear(inst->buildEngineParams(), getFactoryPresets()[static_cast<size_t>(c.loaded)].record);
    }
}

TEST(LoadPreset, SwitchesBypassOffKeepsPickupsAndClearsTheUserIdentity) {
    auto inst = makeInstance();
    inst->storePlainValue(kParamMasterBypass, 1.0);
    // Marks the state before the load; the undo at the end has to bring this 1.0 back.
    inst->storePlainValue(kParamPreampDrive, 1.0);
    inst->setPickupPositions(0.1, 0.1, 0.9, 0.9);
    inst->setPresetIdentity("Imported", "imported");
    // Cleared so that the load itself must raise it again.
    inst->engineSnapPending.store(false);
    const auto pickups = pickupsOf(*inst);
    inst->loadPreset(16, true);
    EXPECT_FALSE(inst->isBypassed());
    EXPECT_EQ(inst->getPlainParam(kParamZeroLatency), 1.0);  // the preset's own setting
    EXPECT_EQ(pickupsOf(*inst), pickups);
    EXPECT_TRUE(inst->customNameCopy().empty());
    EXPECT_TRUE(inst->userStemCopy().empty());
    EXPECT_FALSE(inst->presetDirty.load());
    EXPECT_TRUE(inst->engineSnapPending.load());
    ASSERT_TRUE(inst->undo());  // the load was one step
    EXPECT_EQ(inst->getPlainParam(kParamPreampDrive), 1.0);
}

TEST(LoadPreset, WithoutTheUndoFlagNoStepIsRecorded) {
    auto inst = makeInstance();
    inst->loadPreset(3, false);
    EXPECT_FALSE(inst->canUndo());
}

// In contrast to loadPreset(), this load leaves bypass on and the factory index at 33, yet resets
// the pickups. They are moved away first so that the reset shows.
TEST(LoadInitPreset, LoadsTheCleanSettingAndKeepsBypassAndTheFactoryIndex) {
    auto inst = makeInstance();
    inst->loadPreset(33, false);
    inst->storePlainValue(kParamMasterBypass, 1.0);
    inst->storePlainValue(kParamZeroLatency, 1.0);
    inst->setPickupPositions(0.1, 0.1, 0.9, 0.9);
    inst->loadInitPreset(true);
    expectRecordsNear(inst->buildEngineParams(), makeInitPresetRecord(true));
    EXPECT_EQ(inst->getPlainParam(kParamReverbDecay), 2.4);
    EXPECT_EQ(inst->getPlainParam(kParamPreDelay), 12.0);
    EXPECT_TRUE(inst->isBypassed());
    EXPECT_EQ(inst->activeFactoryPreset.load(), 33);
    EXPECT_EQ(inst->customNameCopy(), "Init — Clean Studio Slate");
    EXPECT_TRUE(inst->userStemCopy().empty());
    EXPECT_EQ(pickupsOf(*inst), (testing::Pickups{0.68f, 0.34f, 0.32f, 0.71f}));
    EXPECT_TRUE(inst->gestures.pickupsPending.load());
    EXPECT_FALSE(inst->presetDirty.load());
    EXPECT_TRUE(inst->canUndo());
}

// Mix and pre-delay keep 90 and 100, where an unlocked Init load sets the pre-delay to 12. The
// tone cutoff lies outside the lock and takes the Init value.
TEST(LoadInitPreset, MixLockKeepsTheMixFields) {
    auto inst = makeInstance();
    inst->storePlainValue(kParamDryWetMix, 90.0);
    inst->storePlainValue(kParamPreDelay, 100.0);
    inst->setMixLock(true);
    inst->loadInitPreset(false);
    EXPECT_EQ(inst->getPlainParam(kParamDryWetMix), 90.0);
    EXPECT_EQ(inst->getPlainParam(kParamPreDelay), 100.0);
    EXPECT_EQ(inst->getPlainParam(kParamToneCutoff), 8500.0);
}

}  // namespace
}  // namespace varnholt::plugin
