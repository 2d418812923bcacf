/*
 * Checks how a plug-in instance saves its state to a 480-byte blob and loads it back, including
 * older and damaged blobs. The blob holds the current values as a record, then flags, preset and
 * scale, then the inactive A/B slot as a second record, with a checksum inside each record and one
 * over the whole. Loading takes the fullest layout whose length and checksum fit and falls back to
 * the bare first record; if that fails too, the instance must stay untouched. What a layout does
 * not store is mostly kept from the instance, so the tests first give the target values that
 * differ from the blob. Helpers build blobs field by field and have to write the checksum last.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>

#include "blob_builder.h"
#include "instance_support.h"
#include "plugin/param_record.h"
#include "presets/factory_presets.h"

namespace varnholt::plugin {
namespace {

using dsp::VarnholtParams;
using testing::Bytes;
using testing::expectRecordsNear;
using testing::makeInstance;
using testing::paramsOf;
using testing::pickupsOf;
using testing::stateOf;

// The path is taken from __FILE__, so the source tree must still be in place when the test runs.
std::vector<uint8_t> readDataFile(const char* name) {
    const auto path = std::filesystem::path(__FILE__).parent_path() / "data" / name;
    std::ifstream in(path, std::ios::binary);
    // This check does not stop the function: a missing file yields an empty vector, and the
    // caller's size assertion then ends the test.
    EXPECT_TRUE(in.good()) << path;
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A state far from the defaults: modified preset, B active with a different
// A slot, mix lock, bypass, scale and pickups away from their defaults.
void makeUnusualState(VarnholtPluginInstance& inst) {
    inst.loadPreset(17, false);
    inst.storePlainValue(kParamPreampDrive, 19.5);
    inst.storePlainValue(kParamDryWetMix, 61.0);
    inst.toggleABSlot();  // A keeps the edited preset 17, B (preset 0) becomes active
    inst.storePlainValue(kParamReverbDecay, 8.25);
    inst.storePlainValue(kParamEnvDepth, -37.0);
    inst.storePlainValue(kParamPreDelaySync, 5.0);
    inst.storePlainValue(kParamTailBrightness, 42.0);
    inst.storePlainValue(kParamOutputTrim, -7.5);
    inst.storePlainValue(kParamFreeze, 1.0);
    inst.storePlainValue(kParamMasterBypass, 1.0);
    inst.setMixLock(true);
    inst.uiScale = 1.5f;
    inst.setPickupPositions(0.15, 0.25, 0.85, 0.9);
    // The snapshot followed by one more edit gives the source a history of its own and makes its
    // current values differ from the newest snapshot, so a save that took the snapshot would show
    // up.
    inst.pushUndoSnapshot();
    inst.storePlainValue(kParamWetLowCut, 250.0);
}

TEST(StateBlob, SaveThenLoadRestoresEverythingAndEmptiesTheHistory) {
    auto src = makeInstance();
    makeUnusualState(*src);
    const auto blob = stateOf(*src);

    auto dst = makeInstance();
    // The target gets an undo step of its own first; without it, the empty history expected after
    // the load would prove nothing.
    dst->pushUndoSnapshot();
    dst->storePlainValue(kParamPreampDrive, 1.0);
    ASSERT_TRUE(dst->loadState(blob.data(), blob.size()));

    expectRecordsNear(dst->buildEngineParams(), src->buildEngineParams());
    EXPECT_TRUE(dst->isBypassed());
    EXPECT_TRUE(dst->mixLock.load());
    EXPECT_TRUE(dst->isSlotBActive());
    // Toggling to B did not change the preset number, so the blob carries 17 although the active
    // slot began as preset 0.
    EXPECT_EQ(dst->activeFactoryPreset.load(), 17);
    EXPECT_EQ(dst->uiScale, 1.5f);
    EXPECT_EQ(pickupsOf(*dst), pickupsOf(*src));
    EXPECT_TRUE(dst->gestures.pickupsPending.load());
    // The active slot (B) holds the saved current values; the other the saved A slot.
    expectRecordsNear(dst->slotB, src->buildEngineParams());
    expectRecordsNear(dst->slotA, src->slotA);
    EXPECT_FALSE(dst->canUndo());
    EXPECT_FALSE(dst->canRedo());
    // A successful load must leave this flag and the pickup flag above raised, not just store the
    // new values.
    EXPECT_TRUE(dst->engineSnapPending.load());

    // Switching back to A in the loaded instance brings the saved A slot.
    dst->toggleABSlot();
    expectRecordsNear(dst->buildEngineParams(), src->slotA);
}

// Pins the byte layout: first record at 0 to 231, four single bytes at 232, preset at 236, scale
// at 240, second record at 244 to 475, checksum at 476. That adds up to 232 + 12 + 232 + 4 = 480.
// Moving a field would make states already saved by users unreadable.
TEST(StateBlob, SavedBlobHeaderFieldsAndChecksum) {
    auto inst = makeInstance();
    makeUnusualState(*inst);
    const auto b = stateOf(*inst);
    EXPECT_EQ(b[232], 1);  // bypass
    EXPECT_EQ(b[233], 1);  // mix lock
    EXPECT_EQ(b[234], 1);  // B active
    EXPECT_EQ(b[235], 0);
    int32_t preset;
    float scale;
    uint32_t crc;
    // memcpy reads the fields without casting the byte pointer to another type, which the aliasing
    // rules forbid.
    std::memcpy(&preset, b.data() + 236, 4);
    std::memcpy(&scale, b.data() + 240, 4);
    std::memcpy(&crc, b.data() + 476, 4);
    EXPECT_EQ(preset, 17);
    EXPECT_EQ(scale, 1.5f);
    // The checksum covers the 476 bytes before it, including the second record and that record's
    // own checksum.
    EXPECT_EQ(crc, computeCrc32(b.data(), 476));

    // The second record is the inactive slot (A here) with the current pickups.
    VarnholtParams second;
    double xL, yL, xR, yR;
    ASSERT_TRUE(deserializeParamsFromBuffer(b.data() + 244, 232, second, xL, yL, xR, yR));
    EXPECT_EQ(second, inst->slotA);
    // Pickups are held as floats and written as doubles, so the value read back is 0.15f widened,
    // not the double 0.15.
    EXPECT_EQ(xL, static_cast<double>(0.15f));
    EXPECT_EQ(yR, static_cast<double>(0.9f));
}

TEST(StateBlob, SaveRefusesNullAndShortBuffersAndRepairsTheScale) {
    auto inst = makeInstance();
    // One byte short of the full size. The save must return 0 and write nothing, not a partial
    // blob.
    std::vector<uint8_t> buf(479, 0x5A);
    EXPECT_EQ(inst->saveState(nullptr, 480), 0u);
    EXPECT_EQ(inst->saveState(buf.data(), buf.size()), 0u);
    for (uint8_t v : buf) ASSERT_EQ(v, 0x5A);

    // The scale is repaired while saving: non-finite values become 1, others are limited to 0.75
    // to 2. 5.0 is written as 2.0, and 0.1 as 0.75.
    const struct {
        float stored;
        float written;
    } cases[] = {{std::numeric_limits<float>::quiet_NaN(), 1.0f},
                 {std::numeric_limits<float>::infinity(), 1.0f},
                 {5.0f, 2.0f},
                 {0.1f, 0.75f},
                 {1.25f, 1.25f}};
    for (const auto& c : cases) {
        inst->uiScale = c.stored;
        const auto b = stateOf(*inst);
        float written;
        std::memcpy(&written, b.data() + 240, 4);
        EXPECT_EQ(written, c.written) << c.stored;
    }
}

// Golden blobs written by an independent packer from the factory table
// (tests/plugin/data/make_golden_state_blobs.py).
TEST(StateBlob, FactoryPresetBlobsMatchTheGoldenFilesByteForByte) {
    const struct {
        int32_t preset;
        const char* file;
    } cases[] = {{0, "factory_preset_00.state"}, {41, "factory_preset_41.state"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        auto inst = makeInstance();
        // Preset 0 is not loaded, so this row also requires a fresh instance to save exactly what
        // the factory table holds for preset 0.
        if (c.preset != 0) inst->loadPreset(c.preset, false);
        const auto golden = readDataFile(c.file);
        ASSERT_EQ(golden.size(), 480u);
        EXPECT_EQ(stateOf(*inst), golden);

        // Loading the golden blob and saving again reproduces it.
        auto other = makeInstance();
        // Starting from another preset makes sure the matching bytes come from the load and were
        // not there before.
        other->loadPreset(63, false);
        ASSERT_TRUE(other->loadState(golden.data(), golden.size()));
        EXPECT_EQ(stateOf(*other), golden);
    }
}

// ---- older layouts ------------------------------------------------------------

Bytes v5Record(double decay, double xL) {
    // Both the decay at offset 44 and the left pickup at 108 are overwritten after the common
    // fields are filled in, so two records in one blob can be told apart. The checksum at 212
    // comes last because a later change to the bytes before it would make the record invalid.
    Bytes r = testing::coreRecord(216, 0x00050000u);
    testing::addModulationFields(r);
    testing::addPreDelayAndWidth(r);
    r.f64(44, decay).f64(108, xL);
    r.crcAt(212);
    return r;
}

Bytes v4Record() {
    // Version 4 ends 20 bytes earlier than version 5: the pre-delay and width fields are not part
    // of it.
    Bytes r = testing::coreRecord(196, 0x00040000u);
    testing::addModulationFields(r);
    r.crcAt(192);
    return r;
}

Bytes oldestRecord() {
    // The shortest record holds the core fields alone, with its checksum in the last 4 of 144
    // bytes.
    Bytes r = testing::coreRecord(144, 0x00010000u);
    r.crcAt(140);
    return r;
}

// An instance with history, an A/B pair and the mix lock, to see what a load keeps.
std::unique_ptr<VarnholtPluginInstance> instanceWithHistory() {
    // The order matters: the slot copy and the snapshot are taken before the drive changes to 3,
    // so both slots and history differ from the current values. The scale of 0.9 is inside the
    // allowed range but is not the default, which shows whether a load touched it.
    auto inst = makeInstance();
    inst->loadPreset(5, false);
    inst->copyCurrentToOtherSlot();
    inst->pushUndoSnapshot();
    inst->storePlainValue(kParamPreampDrive, 3.0);
    inst->setMixLock(true);
    inst->uiScale = 0.9f;
    return inst;
}

TEST(StateBlob, LayoutBLoadsRecordsFlagsSlotsAndResetsHistory) {
    // Same shape as the current blob but with 216-byte records: flags at 216, preset at 220, scale
    // at 224, second record at 228, checksum at 444. The total is 216 + 12 + 216 + 4 = 448.
    Bytes b(448);
    b.bytes(0, v5Record(5.5, 0.2).data());
    // The fourth byte is set to a non-zero value to show that the loader does not depend on it.
    // Mix lock is 0 here while the instance has it on, so the load must switch it off.
    b.u8(216, 1).u8(217, 0).u8(218, 1).u8(219, 0xEE).i32(220, 30).f32(224, 1.25f);
    b.bytes(228, v5Record(1.75, 0.6).data());
    b.crcAt(444);

    auto inst = instanceWithHistory();
    ASSERT_TRUE(inst->loadState(b.ptr(), b.size()));
    expectRecordsNear(inst->buildEngineParams(), testing::version5Values());
    EXPECT_TRUE(inst->isBypassed());
    EXPECT_FALSE(inst->mixLock.load());
    EXPECT_TRUE(inst->isSlotBActive());
    EXPECT_EQ(inst->activeFactoryPreset.load(), 30);
    EXPECT_EQ(inst->uiScale, 1.25f);
    // The pickup position comes from the first record; the second one holds 0.6, which must not
    // win.
    EXPECT_EQ(inst->gestures.xL.load(), 0.2f);
    expectRecordsNear(inst->slotB, testing::version5Values());
    // B is marked active, so the second record belongs to slot A. It differs from the first in the
    // decay of 1.75 s.
    VarnholtParams second = testing::version5Values();
    second.decaySeconds = 1.75;
    expectRecordsNear(inst->slotA, second);
    EXPECT_FALSE(inst->canUndo());
}

TEST(StateBlob, LayoutCLoadsRecordPresetScaleAndKeepsSlotsAndHistory) {
    // One record and no second slot: 196 bytes, bypass at 196, preset at 200, scale at 204 and a
    // checksum at 208.
    Bytes b(212);
    b.bytes(0, v4Record().data());
    b.u8(196, 1).u8(197, 0xAA).i32(200, 99).f32(204, std::numeric_limits<float>::quiet_NaN());
    b.crcAt(208);

    auto inst = instanceWithHistory();
    // Copied before the load, as this layout has no slot data and must leave both slots as they
    // were.
    const VarnholtParams slotA = inst->slotA, slotB = inst->slotB;
    ASSERT_TRUE(inst->loadState(b.ptr(), b.size()));
    expectRecordsNear(inst->buildEngineParams(), testing::version4Values());
    EXPECT_TRUE(inst->isBypassed());
    EXPECT_EQ(inst->activeFactoryPreset.load(), 71);  // 99 clamped
    EXPECT_EQ(inst->uiScale, 1.0f);                    // NaN read as 1
    // The layout has no mix lock field, so the lock set by the helper survives. Byte 197, where
    // the newer layouts would place it, is filled with 0xAA and must not be read as one.
    EXPECT_TRUE(inst->mixLock.load());
    EXPECT_EQ(inst->slotA, slotA);
    EXPECT_EQ(inst->slotB, slotB);
    EXPECT_TRUE(inst->canUndo());
    EXPECT_EQ(inst->gestures.yR.load(), 0.5f);
}

TEST(StateBlob, LayoutDLoadsCoreRecordAndPresetOnly) {
    Bytes b(156);
    b.bytes(0, oldestRecord().data());
    // The negative preset index is limited to 0, the other end of the range that turns 99 into 71.
    b.u8(144, 0).i32(148, -4);
    b.crcAt(152);

    auto inst = instanceWithHistory();
    // Bypass is switched on first so that the stored 0 has something to change.
    inst->storePlainValue(kParamMasterBypass, 1.0);
    ASSERT_TRUE(inst->loadState(b.ptr(), b.size()));
    expectRecordsNear(inst->buildEngineParams(), testing::coreValues());
    EXPECT_FALSE(inst->isBypassed());
    EXPECT_EQ(inst->activeFactoryPreset.load(), 0);
    // No scale is stored in this layout, so the instance keeps its own.
    EXPECT_EQ(inst->uiScale, 0.9f);
    EXPECT_TRUE(inst->canUndo());
}

TEST(StateBlob, BareRecordsOfEveryVersionLoadAsLayoutE) {
    // currentRecord() leaves the checksum to the caller. It goes at 228, the last 4 of the 232
    // bytes.
    Bytes current = testing::currentRecord();
    current.crcAt(228);

    const struct {
        const char* name;
        Bytes record;
        VarnholtParams expected;
    } cases[] = {
        {"current", current, testing::currentValues()},
        {"version 5", v5Record(5.5, 0.2), testing::version5Values()},
        {"version 4", v4Record(), testing::version4Values()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto inst = instanceWithHistory();
        // A bare record has no bypass field. Unlike preset, slots and history, which are kept,
        // bypass is switched off by the load, and turning it on here makes that visible.
        inst->storePlainValue(kParamMasterBypass, 1.0);
        const VarnholtParams slotA = inst->slotA, slotB = inst->slotB;
        const int32_t preset = inst->activeFactoryPreset.load();
        ASSERT_TRUE(inst->loadState(c.record.ptr(), c.record.size()));
        expectRecordsNear(inst->buildEngineParams(), c.expected);
        EXPECT_FALSE(inst->isBypassed());
        EXPECT_EQ(inst->gestures.xR.load(), 0.4f);
        EXPECT_EQ(inst->slotA, slotA);
        EXPECT_EQ(inst->slotB, slotB);
        EXPECT_EQ(inst->activeFactoryPreset.load(), preset);
        EXPECT_TRUE(inst->canUndo());
    }
}

TEST(StateBlob, RecordValuesMeetTheParameterRangesOnLoad) {
    // 11.5 s is a valid record value but beyond the Reverb Decay knob.
    Bytes r = testing::currentRecord();
    // Record values are limited on load to what the parameter table allows: 11.5 s becomes 10, and
    // the cutoff of 30 Hz becomes 80.
    r.f64(44, 11.5).f64(52, 30.0);
    r.crcAt(228);
    auto inst = makeInstance();
    ASSERT_TRUE(inst->loadState(r.ptr(), r.size()));
    EXPECT_EQ(inst->getPlainParam(kParamReverbDecay), 10.0);
    EXPECT_EQ(inst->getPlainParam(kParamToneCutoff), 80.0);
}

TEST(StateBlob, BadSecondRecordLeavesTheSlotsButAppliesTheFirst) {
    auto src = makeInstance();
    makeUnusualState(*src);
    auto blob = stateOf(*src);
    blob[300] ^= 0x40;  // inside the second record, whose own checksum now fails
    // The outer checksum is computed again so that it passes and the full layout is accepted. Only
    // the second record's own check can then fail, which is the case under test.
    const uint32_t crc = computeCrc32(blob.data(), 476);
    std::memcpy(blob.data() + 476, &crc, 4);

    auto inst = instanceWithHistory();
    const VarnholtParams slotA = inst->slotA, slotB = inst->slotB;
    ASSERT_TRUE(inst->loadState(blob.data(), blob.size()));
    expectRecordsNear(inst->buildEngineParams(), src->buildEngineParams());
    EXPECT_EQ(inst->slotA, slotA);
    EXPECT_EQ(inst->slotB, slotB);
    // Flags are still taken over, which tells this case apart from the fallback to a bare record,
    // where bypass would end up off.
    EXPECT_TRUE(inst->mixLock.load());
    EXPECT_TRUE(inst->isBypassed());
}

// ---- damaged input ----------------------------------------------------------------

struct Observed {
    std::vector<uint8_t> state;
    std::array<double, kNumParameters> params;
    bool undo, redo;
    float scale;
    // The defaulted comparison goes member by member, so a new field is included without further
    // work. A NaN among the values would make two equal snapshots compare as different.
    bool operator==(const Observed&) const = default;
};

Observed observe(const VarnholtPluginInstance& inst) {
    return {stateOf(inst), paramsOf(inst), inst.canUndo(), inst.canRedo(), inst.uiScale};
}

TEST(StateBlob, EveryFlippedByteFailsOrFallsBackToTheIntactFirstRecord) {
    auto src = makeInstance();
    makeUnusualState(*src);
    const auto blob = stateOf(*src);
    const VarnholtParams firstRecord = src->buildEngineParams();

    // The target starts from its own full state plus one undo step, and is put
    // back there after every successful load.
    auto inst = instanceWithHistory();
    // Taken before the loop so the target can be reset to the same bytes again and again instead
    // of being built anew for each flipped byte.
    const auto targetBlob = stateOf(*inst);
    // A full load empties the history, so one undo step is added afterwards. The order cannot be
    // swapped, or the canUndo check in the loop would fail.
    auto restore = [&] {
        ASSERT_TRUE(inst->loadState(targetBlob.data(), targetBlob.size()));
        inst->pushUndoSnapshot();
    };
    restore();
    // Recorded after the first restore, since that load resets the history the helper built.
    const Observed before = observe(*inst);
    const VarnholtParams slotA = inst->slotA, slotB = inst->slotB;

    for (size_t pos = 0; pos < blob.size(); ++pos) {
        // One mask flips a single bit, the other the whole byte. CRC-32 detects both kinds of
        // damage, so the outcome depends on the position alone: below 232 the first record breaks,
        // from 232 on only the outer checksum fails.
        for (uint8_t mask : {uint8_t{0x01}, uint8_t{0xFF}}) {
            SCOPED_TRACE(::testing::Message() << "byte " << pos << " mask " << int(mask));
            auto damaged = blob;
            damaged[pos] ^= mask;
            const bool loaded = inst->loadState(damaged.data(), damaged.size());
            if (pos < 232) {
                // The first record's own checksum fails: nothing may change.
                ASSERT_FALSE(loaded);
                ASSERT_EQ(observe(*inst), before);
                continue;
            }
            // Only the bare first record is still trusted: values and pickups, bypass off.
            ASSERT_TRUE(loaded);
            expectRecordsNear(inst->buildEngineParams(), firstRecord);
            ASSERT_FALSE(inst->isBypassed());
            ASSERT_EQ(pickupsOf(*inst), pickupsOf(*src));
            ASSERT_EQ(inst->slotA, slotA);
            ASSERT_EQ(inst->slotB, slotB);
            ASSERT_TRUE(inst->canUndo());  // a bare record keeps the history
            ASSERT_EQ(inst->uiScale, before.scale);
            restore();
        }
    }
}

// Length alone does not decide. 448 bytes is the size of an older layout, but here the checksum at
// its end does not fit, so the load falls back to the first record. 232 bytes is exactly that
// record, and at 231 nothing valid remains.
TEST(StateBlob, TruncatedAndOversizedBlobsUseTheLayoutTheirLengthAllows) {
    auto src = makeInstance();
    makeUnusualState(*src);
    const auto blob = stateOf(*src);
    const struct {
        size_t length;
        bool loads;
        bool fullLayout;  // mix lock and slot flag taken over
    } cases[] = {
        {600, true, true},   // trailing bytes ignored
        {479, true, false},  // only the bare first record still checks out
        {448, true, false}, {300, true, false}, {232, true, false},
        {231, false, false}, {156, false, false}, {144, false, false}, {100, false, false}, {0, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        // Copies at most the blob's 480 bytes and pads the rest with 0xC3, so the 600-byte case
        // carries 120 bytes of filler instead of reading past the end.
        std::vector<uint8_t> data(blob.begin(), blob.begin() + static_cast<std::ptrdiff_t>(std::min(c.length, blob.size())));
        data.resize(c.length, 0xC3);
        auto inst = makeInstance();
        inst->loadPreset(2, false);
        const Observed before = observe(*inst);
        ASSERT_EQ(inst->loadState(data.data(), data.size()), c.loads);
        if (!c.loads) {
            EXPECT_EQ(observe(*inst), before);
            continue;
        }
        expectRecordsNear(inst->buildEngineParams(), src->buildEngineParams());
        EXPECT_EQ(inst->mixLock.load(), c.fullLayout);
        // Slot B is active in the source, but a fallback to the bare record must not switch the
        // slot of the fresh target.
        EXPECT_EQ(inst->isSlotBActive(), c.fullLayout);
        EXPECT_EQ(inst->isBypassed(), c.fullLayout);
    }
    auto inst = makeInstance();
    EXPECT_FALSE(inst->loadState(nullptr, 480));
}

TEST(StateBlob, RandomBytesAreRefusedWithoutChangingAnything) {
    // The seed is fixed and the standard defines this generator's output, so a failing trial
    // number can be run again with the same bytes.
    std::mt19937 rng(20240611u);
    auto inst = instanceWithHistory();
    const Observed before = observe(*inst);
    for (int trial = 0; trial < 3000; ++trial) {
        // Lengths run from 0 to 639, below, at and above the sizes of the known layouts.
        std::vector<uint8_t> data(rng() % 640);
        for (uint8_t& b : data) b = static_cast<uint8_t>(rng());
        // Half of them start like a record, so the version and checksum checks are reached.
        if (trial % 2 == 0 && data.size() >= 12) {
            std::memcpy(data.data(), "VNHX", 4);
            const uint32_t versions[] = {0x00040000u, 0x00050000u, 0x00060000u, 0x00010000u};
            std::memcpy(data.data() + 4, &versions[trial % 4], 4);
            const uint32_t size = 232;
            std::memcpy(data.data() + 8, &size, 4);
        }
        ASSERT_FALSE(inst->loadState(data.data(), data.size())) << "trial " << trial;
    }
    // Compared once after the loop, so a change made by one refused blob would show here, though
    // not which trial made it.
    EXPECT_EQ(observe(*inst), before);
}

TEST(StateBlob, StoredPresetIndexAndScaleAreRepaired) {
    // The repair also runs on load, since a blob with a valid checksum may still hold odd numbers.
    // Presets are limited to 0 to 71, finite scales to 0.75 to 2, and a non-finite scale becomes
    // 1, so minus infinity gives 1.0 and not 0.75.
    const struct {
        int32_t preset;
        float scale;
        int32_t expectedPreset;
        float expectedScale;
    } cases[] = {
        {99, 3.0f, 71, 2.0f},
        {-4, std::numeric_limits<float>::quiet_NaN(), 0, 1.0f},
        {12, 0.5f, 12, 0.75f},
        {70, -std::numeric_limits<float>::infinity(), 70, 1.0f},
    };
    auto src = makeInstance();
    const auto blob = stateOf(*src);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.preset);
        Bytes b(480);
        b.bytes(0, blob);
        // The checksum is written after both fields. With a stale one the load would fall back to
        // the first record and ignore the preset and scale being tested.
        b.i32(236, c.preset).f32(240, c.scale).crcAt(476);
        auto inst = makeInstance();
        ASSERT_TRUE(inst->loadState(b.ptr(), b.size()));
        EXPECT_EQ(inst->activeFactoryPreset.load(), c.expectedPreset);
        EXPECT_EQ(inst->uiScale, c.expectedScale);
    }
}

}  // namespace
}  // namespace varnholt::plugin

namespace varnholt::plugin {
namespace {

// The fuzzers start from these seeds; each must be a valid input of its layout.
TEST(StateBlob, FuzzSeedsAreValidInputs) {
    // Three parent steps lead from this source file through tests/plugin and tests to the project
    // root, so moving the file means changing this path. Iterating over a missing folder throws
    // and fails the test.
    const auto corpus = std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "fuzz" /
                        "plugin" / "corpus";
    size_t states = 0, records = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus / "load_state")) {
        SCOPED_TRACE(entry.path().string());
        std::ifstream in(entry.path(), std::ios::binary);
        // The extra parentheses around the first iterator keep the line from being parsed as a
        // function declaration.
        const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto inst = makeInstance();
        EXPECT_TRUE(inst->loadState(data.data(), data.size()));
        ++states;
    }
    for (const auto& entry : std::filesystem::directory_iterator(corpus / "param_record")) {
        SCOPED_TRACE(entry.path().string());
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        VarnholtParams r;
        double x;
        // The four pickup outputs share one variable because only the success of the read matters
        // here.
        EXPECT_TRUE(deserializeParamsFromBuffer(data.data(), data.size(), r, x, x, x, x));
        ++records;
    }
    // Without these minimum counts, an empty folder would pass with no seed checked. They are
    // lower bounds, so adding seeds needs no change here.
    EXPECT_GE(states, 9u);
    EXPECT_GE(records, 4u);
}

}  // namespace
}  // namespace varnholt::plugin
