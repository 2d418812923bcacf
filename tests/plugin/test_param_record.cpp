/*
 * Checks the binary form of the parameter record: what the writer puts at which byte, and how the
 * reader copes with older versions, short buffers, damage and odd numbers. A record starts with a
 * magic, a version and a size, and ends with a checksum over the bytes before it. The reader picks
 * a layout from version and length, verifies it, and only then repairs and hands out the values.
 * Tests that build records by hand must therefore write the checksum last, after the fields.
 */
#include "plugin/param_record.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "blob_builder.h"

namespace varnholt::plugin {
namespace {

using dsp::VarnholtParams;
using testing::Bytes;
using testing::coreRecord;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Every field away from its default, so a dropped or swapped field shows.
VarnholtParams distinctRecord() {
    // The values also have to lie inside the reader's ranges, or the round trip would change them:
    // feedback 1.2 is below the limit of 1.5, for instance. A field added to the record needs a
    // line here too, otherwise losing it would go unnoticed.
    VarnholtParams r;
    r.topology = 1;
    r.driveCircuit = 2;
    r.tubeDriveDb = 21.25;
    r.ironSaturation = 1.3;
    r.nonLinearTension = 77.0;
    r.decaySeconds = 6.75;
    r.filterCutoffHz = 1234.5;
    r.filterResonance = 1.05;
    r.filterMorph = 0.8;
    r.feedbackAmount = 1.2;
    r.lowCutHz = 333.0;
    r.dryWetMix = 0.9;
    r.autoGainEnabled = false;
    r.zeroLatencyLiveMode = true;
    r.envAttackMs = 3.5;
    r.envReleaseMs = 1500.0;
    r.envDepth = -0.75;
    r.envTarget = 5;
    r.lfoRateHz = 7.5;
    r.lfoShape = 3;
    r.lfoDepth = 0.45;
    r.lfoTarget = 2;
    r.preDelayMs = 180.0;
    r.preDelaySyncDiv = 7;
    r.stereoWidth = 1.45;
    r.magneticFreeze = true;
    r.hfDampingTilt = -0.6;
    r.outputTrimDb = 9.5;
    return r;
}

struct Read {
    bool ok = false;
    VarnholtParams record;
    // Minus one lies outside the 0.05..0.95 that the reader can return, so a position that was not
    // filled in stands out.
    double xL = -1, yL = -1, xR = -1, yR = -1;
};

// Bundles the result flag and the five outputs, so the tests can compare them by name.
Read read(const uint8_t* data, size_t length) {
    Read r;
    r.ok = deserializeParamsFromBuffer(data, length, r.record, r.xL, r.yL, r.xR, r.yR);
    return r;
}

TEST(ParamRecord, RoundTripKeepsEveryFieldAndThePickups) {
    const VarnholtParams in = distinctRecord();
    uint8_t buf[kParamRecordSize];
    ASSERT_EQ(serializeParamsToBuffer(in, 0.11, 0.22, 0.77, 0.88, buf, sizeof buf), kParamRecordSize);
    const Read r = read(buf, sizeof buf);
    ASSERT_TRUE(r.ok);
    // Exact comparison is right here, because doubles are stored whole and values within range
    // pass through unchanged.
    EXPECT_EQ(r.record, in);
    EXPECT_EQ(r.xL, 0.11);
    EXPECT_EQ(r.yL, 0.22);
    EXPECT_EQ(r.xR, 0.77);
    EXPECT_EQ(r.yR, 0.88);
}

TEST(ParamRecord, WriterRefusesNullOrShortBuffersWithoutWriting) {
    // Filled with a pattern so any write shows, with eight spare bytes to catch writes past the
    // record.
    std::vector<uint8_t> buf(kParamRecordSize + 8, 0xAB);
    // The claimed size is ample, so the null pointer is the only reason to refuse.
    EXPECT_EQ(serializeParamsToBuffer(VarnholtParams{}, 0.5, 0.5, 0.5, 0.5, nullptr, 1000), 0u);
    // One byte short is enough to refuse; nothing may be written, not even the part that would
    // fit.
    EXPECT_EQ(serializeParamsToBuffer(VarnholtParams{}, 0.5, 0.5, 0.5, 0.5, buf.data(), kParamRecordSize - 1), 0u);
    for (uint8_t b : buf) ASSERT_EQ(b, 0xAB);
    // A larger buffer gets exactly 232 bytes; the rest stays as it was.
    EXPECT_EQ(serializeParamsToBuffer(VarnholtParams{}, 0.5, 0.5, 0.5, 0.5, buf.data(), buf.size()), kParamRecordSize);
    for (size_t i = kParamRecordSize; i < buf.size(); ++i) EXPECT_EQ(buf[i], 0xAB);
}

TEST(ParamRecord, WrittenHeaderReservedBytesAndChecksum) {
    uint8_t buf[kParamRecordSize];
    serializeParamsToBuffer(distinctRecord(), 0.5, 0.5, 0.5, 0.5, buf, sizeof buf);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buf), 4), "VNHX");
    uint32_t version, size, crc;
    // Copied out with memcpy because a byte buffer has no guaranteed alignment for a 32-bit read.
    std::memcpy(&version, buf + 4, 4);
    std::memcpy(&size, buf + 8, 4);
    std::memcpy(&crc, buf + 228, 4);
    EXPECT_EQ(version, 0x00060000u);
    EXPECT_EQ(size, 232u);
    // The checksum covers the 228 bytes in front of it and not itself: 228 + 4 = 232.
    EXPECT_EQ(crc, computeCrc32(buf, 228));
    EXPECT_EQ(buf[100], 0);  // level match off
    // These two flags are on in distinctRecord and level match is off, so the three bytes are not
    // all alike.
    EXPECT_EQ(buf[101], 1);
    EXPECT_EQ(buf[102], 1);
    // Reserved bytes are written as zero, so equal settings give equal bytes and an equal
    // checksum.
    for (int i = 103; i < 108; ++i) EXPECT_EQ(buf[i], 0) << "reserved byte " << i;
}

// Hand-built records of every version: fields a version carries are read,
// the others keep the record defaults.
struct VersionCase {
    const char* name;
    // The checksum takes the last four bytes, so the size also fixes its place: 140 for 144 bytes,
    // 192 for 196, 212 for 216 and 228 for 232.
    size_t size;
    uint32_t version;
    std::function<void(Bytes&)> addFields;  // on top of the core fields
    // What the reader should return, with record defaults for the fields this version lacks.
    VarnholtParams expected;
};

TEST(ParamRecord, ReadsEveryVersionWithDefaultsForMissingFields) {
    const VersionCase cases[] = {
        {"oldest", 144, 0x00030000u, [](Bytes&) {}, testing::coreValues()},
        {"version 4 (freeze byte not read)", 196, 0x00040000u, testing::addModulationFields,
         testing::version4Values()},
        {"version 5", 216, 0x00050000u,
         [](Bytes& b) {
             testing::addModulationFields(b);
             testing::addPreDelayAndWidth(b);
         },
         testing::version5Values()},
        {"current", 232, 0x00060000u, testing::addCurrentFields, testing::currentValues()},
        {"newer version read as current", 232, 0x00070003u, testing::addCurrentFields, testing::currentValues()},
    };
    for (const VersionCase& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes b = coreRecord(c.size, c.version);
        c.addFields(b);
        // Has to follow the added fields, since changing a byte afterwards would make the checksum
        // wrong.
        b.crcAt(c.size - 4);
        const Read r = read(b.ptr(), b.size());
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.record, c.expected);
        // The pickups belong to the core part, so even the oldest record carries them and no
        // default is used.
        EXPECT_EQ(r.xL, 0.2);
        EXPECT_EQ(r.yL, 0.3);
        EXPECT_EQ(r.xR, 0.4);
        EXPECT_EQ(r.yR, 0.5);
    }
}

TEST(ParamRecord, VersionNeedsItsFullLengthElseTheOldestLayoutIsTried) {
    // A current-version record handed over with only 216 bytes is read with
    // the oldest layout: the checksum is expected at byte 140.
    Bytes b = coreRecord(216, 0x00060000u);
    // These fields begin at byte 140, where the oldest layout keeps its checksum. Writing the
    // checksum second overwrites the start of the attack time, and the reverse order would destroy
    // the checksum.
    testing::addModulationFields(b);
    b.crcAt(140);
    const Read r = read(b.ptr(), b.size());
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.record, testing::coreValues());  // the fields after 140 are not taken

    // The same bytes with a valid current-version checksum but too short: refused.
    Bytes full = coreRecord(232, 0x00060000u);
    full.crcAt(228);
    // At 231 bytes the reader turns to the oldest layout, but the checksum was stored at 228 and
    // not at 140, so that attempt fails as well.
    EXPECT_FALSE(read(full.ptr(), 231).ok);
}

TEST(ParamRecord, RefusesBadInputAndLeavesOutputsUntouched) {
    // A valid record to start from, so each refusal below comes from the one thing its case
    // spoils.
    Bytes good = coreRecord(232, 0x00060000u);
    good.crcAt(228);
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> spoil;
        // Passed apart from the data, so the first case can offer intact bytes and fail on the
        // length of 143 alone.
        size_t length;
    };
    const Case cases[] = {
        {"shorter than the oldest record", [](std::vector<uint8_t>&) {}, 143},
        {"wrong magic", [](std::vector<uint8_t>& d) { d[3] = 'Y'; }, 232},
        {"size field below the version's size",
         [](std::vector<uint8_t>& d) {
             const uint32_t s = 231;
             std::memcpy(d.data() + 8, &s, 4);
             // The checksum is renewed after the size changes, so the size check and not the
             // checksum has to refuse this one.
             const uint32_t crc = computeCrc32(d.data(), 228);
             std::memcpy(d.data() + 228, &crc, 4);
         },
         232},
        {"checksum mismatch", [](std::vector<uint8_t>& d) { d[50] ^= 0x01; }, 232},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> d = good.data();
        c.spoil(d);
        // The outputs start with recognisable values: a partial write would alter the record or
        // the sum 7 + 8 + 9 + 10 = 34.
        VarnholtParams record = distinctRecord();
        double xL = 7, yL = 8, xR = 9, yR = 10;
        EXPECT_FALSE(deserializeParamsFromBuffer(d.data(), c.length, record, xL, yL, xR, yR));
        EXPECT_EQ(record, distinctRecord());
        EXPECT_EQ(xL + yL + xR + yR, 34.0);
    }
    // A null pointer is refused even when the length given is that of a full record.
    VarnholtParams record;
    double x = 0;
    EXPECT_FALSE(deserializeParamsFromBuffer(nullptr, 232, record, x, x, x, x));
}

// Stored numbers are repaired into the engine record's ranges, never rejected.
TEST(ParamRecord, SanitizesStoredNumbers) {
    struct Case {
        const char* name;
        // Overwrites one or more fields at their byte offsets, such as drive at 20, decay at 44
        // and cutoff at 52. The offsets are part of the stored format, so moving a field breaks
        // these cases along with old records.
        std::function<void(Bytes&)> store;
        std::function<bool(const Read&)> check;
    };
    // Two rules run through the cases. Finite numbers are clamped to the nearest limit, so a decay
    // of 50 becomes 12. NaN and infinity take the field's default, so an infinite cutoff becomes
    // 3600 and not the upper limit. The limits are the engine's, which is why a decay of 11.5
    // passes although the knob ends at 10.
    const Case cases[] = {
        {"NaN drive is 9", [](Bytes& b) { b.f64(20, kNaN); }, [](const Read& r) { return r.record.tubeDriveDb == 9.0; }},
        {"infinite cutoff is 3600", [](Bytes& b) { b.f64(52, kInf); },
         [](const Read& r) { return r.record.filterCutoffHz == 3600.0; }},
        {"decay 11.5 stays 11.5 (engine range)", [](Bytes& b) { b.f64(44, 11.5); },
         [](const Read& r) { return r.record.decaySeconds == 11.5; }},
        {"decay 50 clamps to 12", [](Bytes& b) { b.f64(44, 50.0); },
         [](const Read& r) { return r.record.decaySeconds == 12.0; }},
        {"cutoff 10 clamps to 25", [](Bytes& b) { b.f64(52, 10.0); },
         [](const Read& r) { return r.record.filterCutoffHz == 25.0; }},
        {"resonance 1.14 stays", [](Bytes& b) { b.f64(60, 1.14); },
         [](const Read& r) { return r.record.filterResonance == 1.14; }},
        {"negative morph is 0", [](Bytes& b) { b.f64(68, -0.5); },
         [](const Read& r) { return r.record.filterMorph == 0.0; }},
        {"NaN iron is 0.55", [](Bytes& b) { b.f64(28, -kNaN); },
         [](const Read& r) { return r.record.ironSaturation == 0.55; }},
        {"feedback 3 clamps to 1.5", [](Bytes& b) { b.f64(76, 3.0); },
         [](const Read& r) { return r.record.feedbackAmount == 1.5; }},
        {"mix -1 clamps to 0", [](Bytes& b) { b.f64(92, -1.0); }, [](const Read& r) { return r.record.dryWetMix == 0.0; }},
        {"topology -5 is 0", [](Bytes& b) { b.i32(12, -5); }, [](const Read& r) { return r.record.topology == 0; }},
        {"circuit 9 is 2", [](Bytes& b) { b.i32(16, 9); }, [](const Read& r) { return r.record.driveCircuit == 2; }},
        {"any non-zero byte is true", [](Bytes& b) { b.u8(100, 0x80); },
         [](const Read& r) { return r.record.autoGainEnabled; }},
        {"env target 9 is 5", [](Bytes& b) { b.i32(164, 9); }, [](const Read& r) { return r.record.envTarget == 5; }},
        {"lfo shape -1 is 0", [](Bytes& b) { b.i32(176, -1); }, [](const Read& r) { return r.record.lfoShape == 0; }},
        {"lfo rate 0 clamps to 0.05", [](Bytes& b) { b.f64(168, 0.0); },
         [](const Read& r) { return r.record.lfoRateHz == 0.05; }},
        {"NaN attack is 12", [](Bytes& b) { b.f64(140, kNaN); },
         [](const Read& r) { return r.record.envAttackMs == 12.0; }},
        {"env depth 5 clamps to 1", [](Bytes& b) { b.f64(156, 5.0); }, [](const Read& r) { return r.record.envDepth == 1.0; }},
        {"negative pre-delay is 0", [](Bytes& b) { b.f64(192, -20.0); },
         [](const Read& r) { return r.record.preDelayMs == 0.0; }},
        {"sync 20 is 8", [](Bytes& b) { b.i32(200, 20); }, [](const Read& r) { return r.record.preDelaySyncDiv == 8; }},
        {"NaN width is 1", [](Bytes& b) { b.f64(204, kNaN); }, [](const Read& r) { return r.record.stereoWidth == 1.0; }},
        {"trim -100 clamps to -24", [](Bytes& b) { b.f64(220, -100.0); },
         [](const Read& r) { return r.record.outputTrimDb == -24.0; }},
        {"NaN pickups take their defaults", [](Bytes& b) { b.f64(108, kNaN).f64(116, kInf).f64(124, kNaN).f64(132, -kInf); },
         [](const Read& r) { return r.xL == 0.68 && r.yL == 0.34 && r.xR == 0.32 && r.yR == 0.71; }},
        {"pickups clamp into 0.05..0.95", [](Bytes& b) { b.f64(108, 2.0).f64(116, -1.0); },
         [](const Read& r) { return r.xL == 0.95 && r.yL == 0.05; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from a complete record each time, so one case's odd value cannot leak into the
        // next.
        Bytes b = testing::currentRecord();
        c.store(b);
        // Without a new checksum the reader would refuse the altered record before it got to
        // repairing anything.
        b.crcAt(228);
        const Read r = read(b.ptr(), b.size());
        // Stops here on a refusal, since the record would still hold its defaults and a check that
        // expects a default could pass for the wrong reason.
        ASSERT_TRUE(r.ok);
        EXPECT_TRUE(c.check(r));
    }
}

}  // namespace
}  // namespace varnholt::plugin
