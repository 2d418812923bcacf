// The serialized engine parameter record: one VarnholtParams plus the four
// pickup coordinates, "VNHX" magic, version, size and CRC-32. Host state,
// user preset files and clipboard text all embed it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dsp/engine/engine_params.h"

namespace varnholt::plugin {

inline constexpr size_t kParamRecordSize = 232;        // current version, written
inline constexpr size_t kParamRecordSizeV5 = 216;      // through stereoWidth
inline constexpr size_t kParamRecordSizeV4 = 196;      // through lfoTarget
inline constexpr size_t kParamRecordSizeOldest = 144;  // core fields and pickups
inline constexpr uint32_t kParamRecordVersion = 0x00060000u;
inline constexpr uint32_t kParamRecordVersion5 = 0x00050000u;
inline constexpr uint32_t kParamRecordVersion4 = 0x00040000u;

// Writes the current version into `out`. Returns 232, or 0 when `out` is null
// or `capacity` is below 232 (nothing written then).
size_t serializeParamsToBuffer(const dsp::VarnholtParams& record, double xL, double yL, double xR,
                               double yR, uint8_t* out, size_t capacity) noexcept;

// Reads any version. Returns false (outputs untouched) on a null pointer, a short
// buffer, a wrong magic, a size field below the version's size or a CRC mismatch.
// Fields the version lacks take the record defaults; numbers are sanitized into
// the engine record's ranges and the pickups into 0.05..0.95.
bool deserializeParamsFromBuffer(const uint8_t* data, size_t length, dsp::VarnholtParams& record,
                                 double& xL, double& yL, double& xR, double& yR) noexcept;

}  // namespace varnholt::plugin
