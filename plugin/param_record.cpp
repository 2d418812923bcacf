/*
 * Packs a VarnholtParams and four pickup coordinates into a fixed 232-byte record, and reads such
 * records back, shorter older layouts included. Both directions share one table of byte offsets.
 * Each layout ends in a CRC-32 of the bytes before it, so a longer layout puts its added fields
 * where the shorter one kept its checksum. Writing stores the numbers as they come. Reading picks
 * a layout from version and length, verifies it, and only then repairs the values and hands them
 * over.
 */
#include "plugin/param_record.h"

#include <cmath>
#include <cstring>

#include "dsp/common/crc32.h"
#include "dsp/common/numeric.h"
#include "plugin/byte_order.h"
#include "plugin/pickup_positions.h"

namespace varnholt::plugin {
namespace {

using dsp::clampValue;

// Byte offsets inside the record.
namespace off {
// An offset must not move once records exist, since all four layouts are read through this one
// table. Bytes 103 to 107 belong to no field and are written as zero.
constexpr size_t kMagic = 0, kVersion = 4, kSize = 8;
constexpr size_t kTopology = 12, kDriveCircuit = 16, kTubeDrive = 20, kIron = 28, kTension = 36;
constexpr size_t kDecay = 44, kCutoff = 52, kResonance = 60, kMorph = 68, kFeedback = 76;
constexpr size_t kLowCut = 84, kMix = 92, kAutoGain = 100, kZeroLatency = 101, kFreeze = 102;
constexpr size_t kXL = 108, kYL = 116, kXR = 124, kYR = 132;
// Offset 140 is where the 144-byte layout keeps its CRC, so these fields may be read only from a
// layout of 196 bytes or more. In the same way, 192 and 212 are the CRC positions of the 196- and
// 216-byte layouts.
constexpr size_t kEnvAttack = 140, kEnvRelease = 148, kEnvDepth = 156, kEnvTarget = 164;
constexpr size_t kLfoRate = 168, kLfoShape = 176, kLfoDepth = 180, kLfoTarget = 188;
constexpr size_t kPreDelay = 192, kSync = 200, kWidth = 204, kTilt = 212, kTrim = 220;
}  // namespace off

constexpr uint8_t kMagic[4] = {'V', 'N', 'H', 'X'};

// The finite test comes first because NaN compares false with both limits and could pass through a
// clamp. For the cutoff, NaN gives 3600, while 5 gives 25 and 30000 gives 20000.
double sanitize(double v, double fallback, double lo, double hi) noexcept {
    if (!std::isfinite(v)) return fallback;
    return clampValue(v, lo, hi);
}
// Morph and pre-delay treat a negative value like a missing one.
double sanitizeNonNegative(double v, double lo, double hi) noexcept {
    if (!std::isfinite(v) || v < 0.0) return 0.0;
    return clampValue(v, lo, hi);
}
// `hi` is the last valid index, not the count: 2 allows three choices.
int32_t sanitizeIndex(int32_t v, int32_t hi) noexcept { return clampValue<int32_t>(v, 0, hi); }

}  // namespace

size_t serializeParamsToBuffer(const dsp::VarnholtParams& r, double xL, double yL, double xR,
                               double yR, uint8_t* out, size_t capacity) noexcept {
    if (out == nullptr || capacity < kParamRecordSize) return 0;
    // Zeroing the whole record gives the unused bytes a fixed value, so equal parameters always
    // produce equal bytes and an equal CRC.
    uint8_t b[kParamRecordSize] = {};
    std::memcpy(b + off::kMagic, kMagic, 4);
    putU32(b + off::kVersion, kParamRecordVersion);
    putU32(b + off::kSize, static_cast<uint32_t>(kParamRecordSize));
    putI32(b + off::kTopology, r.topology);
    putI32(b + off::kDriveCircuit, r.driveCircuit);
    putF64(b + off::kTubeDrive, r.tubeDriveDb);
    putF64(b + off::kIron, r.ironSaturation);
    putF64(b + off::kTension, r.nonLinearTension);
    putF64(b + off::kDecay, r.decaySeconds);
    putF64(b + off::kCutoff, r.filterCutoffHz);
    putF64(b + off::kResonance, r.filterResonance);
    putF64(b + off::kMorph, r.filterMorph);
    putF64(b + off::kFeedback, r.feedbackAmount);
    putF64(b + off::kLowCut, r.lowCutHz);
    putF64(b + off::kMix, r.dryWetMix);
    b[off::kAutoGain] = r.autoGainEnabled ? 1 : 0;
    b[off::kZeroLatency] = r.zeroLatencyLiveMode ? 1 : 0;
    b[off::kFreeze] = r.magneticFreeze ? 1 : 0;
    putF64(b + off::kXL, xL);
    putF64(b + off::kYL, yL);
    putF64(b + off::kXR, xR);
    putF64(b + off::kYR, yR);
    putF64(b + off::kEnvAttack, r.envAttackMs);
    putF64(b + off::kEnvRelease, r.envReleaseMs);
    putF64(b + off::kEnvDepth, r.envDepth);
    putI32(b + off::kEnvTarget, r.envTarget);
    putF64(b + off::kLfoRate, r.lfoRateHz);
    putI32(b + off::kLfoShape, r.lfoShape);
    putF64(b + off::kLfoDepth, r.lfoDepth);
    putI32(b + off::kLfoTarget, r.lfoTarget);
    putF64(b + off::kPreDelay, r.preDelayMs);
    putI32(b + off::kSync, r.preDelaySyncDiv);
    putF64(b + off::kWidth, r.stereoWidth);
    putF64(b + off::kTilt, r.hfDampingTilt);
    putF64(b + off::kTrim, r.outputTrimDb);
    // The checksum must come last, as it covers bytes 0 to 227, the complete header and all
    // fields. It is stored at 228.
    putU32(b + kParamRecordSize - 4, computeCrc32(b, kParamRecordSize - 4));
    std::memcpy(out, b, kParamRecordSize);
    return kParamRecordSize;
}

bool deserializeParamsFromBuffer(const uint8_t* d, size_t length, dsp::VarnholtParams& record,
                                 double& xL, double& yL, double& xR, double& yR) noexcept {
    // 144 bytes cover the header and the core fields, so the reads up to the layout choice stay
    // inside the buffer.
    if (d == nullptr || length < kParamRecordSizeOldest) return false;
    if (std::memcmp(d + off::kMagic, kMagic, 4) != 0) return false;

    const uint32_t version = getU32(d + off::kVersion);
    size_t size = kParamRecordSizeOldest;
    // A version above the current one is read with the current layout. The length tests keep
    // `size` within the buffer, which the CRC read below depends on.
    if (version >= kParamRecordVersion && length >= kParamRecordSize)
        size = kParamRecordSize;
    else if (version == kParamRecordVersion5 && length >= kParamRecordSizeV5)
        size = kParamRecordSizeV5;
    else if (version == kParamRecordVersion4 && length >= kParamRecordSizeV4)
        size = kParamRecordSizeV4;

    // A larger size field is accepted; only one smaller than the chosen layout is refused.
    if (getU32(d + off::kSize) < size) return false;
    if (getU32(d + size - 4) != computeCrc32(d, size - 4)) return false;

    dsp::VarnholtParams r;  // fields this version lacks keep their defaults
    r.topology = sanitizeIndex(getI32(d + off::kTopology), 2);
    r.driveCircuit = sanitizeIndex(getI32(d + off::kDriveCircuit), 2);
    r.tubeDriveDb = sanitize(getF64(d + off::kTubeDrive), 9.0, 0.0, 30.0);
    r.ironSaturation = sanitize(getF64(d + off::kIron), 0.55, 0.1, 1.5);
    r.nonLinearTension = sanitize(getF64(d + off::kTension), 18.0, 0.0, 120.0);
    r.decaySeconds = sanitize(getF64(d + off::kDecay), 2.8, 0.25, 12.0);
    r.filterCutoffHz = sanitize(getF64(d + off::kCutoff), 3600.0, 25.0, 20000.0);
    r.filterResonance = sanitize(getF64(d + off::kResonance), 0.35, 0.0, 1.15);
    r.filterMorph = sanitizeNonNegative(getF64(d + off::kMorph), 0.0, 1.0);
    r.feedbackAmount = sanitize(getF64(d + off::kFeedback), 0.25, 0.0, 1.5);
    r.lowCutHz = sanitize(getF64(d + off::kLowCut), 85.0, 20.0, 600.0);
    r.dryWetMix = sanitize(getF64(d + off::kMix), 0.45, 0.0, 1.0);
    r.autoGainEnabled = d[off::kAutoGain] != 0;
    r.zeroLatencyLiveMode = d[off::kZeroLatency] != 0;

    // The tests use the chosen layout rather than `length`, because a buffer may run on past the
    // end of its record.
    if (size >= kParamRecordSizeV4) {
        r.envAttackMs = sanitize(getF64(d + off::kEnvAttack), 12.0, 1.0, 250.0);
        r.envReleaseMs = sanitize(getF64(d + off::kEnvRelease), 220.0, 10.0, 2000.0);
        r.envDepth = sanitize(getF64(d + off::kEnvDepth), 0.0, -1.0, 1.0);
        r.envTarget = sanitizeIndex(getI32(d + off::kEnvTarget), 5);
        r.lfoRateHz = sanitize(getF64(d + off::kLfoRate), 0.65, 0.05, 20.0);
        r.lfoShape = sanitizeIndex(getI32(d + off::kLfoShape), 4);
        r.lfoDepth = sanitize(getF64(d + off::kLfoDepth), 0.0, -1.0, 1.0);
        r.lfoTarget = sanitizeIndex(getI32(d + off::kLfoTarget), 5);
    }
    if (size >= kParamRecordSizeV5) {
        // Version 4 predates freeze; its byte 102 is not meaningful there.
        r.magneticFreeze = d[off::kFreeze] != 0;
        r.preDelayMs = sanitizeNonNegative(getF64(d + off::kPreDelay), 0.0, 250.0);
        r.preDelaySyncDiv = sanitizeIndex(getI32(d + off::kSync), 8);
        r.stereoWidth = sanitize(getF64(d + off::kWidth), 1.0, 0.0, 1.6);
    }
    if (size >= kParamRecordSize) {
        r.hfDampingTilt = sanitize(getF64(d + off::kTilt), 0.0, -1.0, 1.0);
        r.outputTrimDb = sanitize(getF64(d + off::kTrim), 0.0, -24.0, 24.0);
    }

    // Outputs are assigned only after the last check that can fail, so a rejected record leaves
    // the caller's values alone.
    record = r;
    xL = clampPickup(getF64(d + off::kXL), kDefaultPickupXL);
    yL = clampPickup(getF64(d + off::kYL), kDefaultPickupYL);
    xR = clampPickup(getF64(d + off::kXR), kDefaultPickupXR);
    yR = clampPickup(getF64(d + off::kYR), kDefaultPickupYR);
    return true;
}

}  // namespace varnholt::plugin
