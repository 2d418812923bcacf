// The 436-byte user preset file: magic "OWKP", version bytes, the preset name
// and category text in NUL-terminated 96-byte fields, one serialized parameter
// record and a CRC-32 of everything before it. Pure byte functions: no
// instance, no engine, so any tool can read and write the files.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "plugin/param_record.h"

namespace varnholt::plugin {

inline constexpr size_t kUserPresetFileSize = 436;
inline constexpr size_t kUserPresetMaxFileBytes = 65536;  // larger files are not preset files
inline constexpr size_t kUserPresetTextFieldSize = 96;
inline constexpr size_t kUserPresetNameOffset = 8;
inline constexpr size_t kUserPresetCategoryOffset = 104;
inline constexpr size_t kUserPresetRecordOffset = 200;
inline constexpr size_t kUserPresetCrcOffset = 432;
inline constexpr const char* kUserPresetExtension = ".owkpreset";
inline constexpr const char* kDefaultUserPresetCategory = "User Custom";

using UserPresetFileImage = std::array<uint8_t, kUserPresetFileSize>;
using ParamRecordBytes = std::array<uint8_t, kParamRecordSize>;

// The text a field stores: `text` up to its first NUL, cut to 95 bytes at a
// character boundary.
std::string userPresetFieldText(std::string_view text);

// The file image. An empty category stores "User Custom". `record` is a
// serialized parameter record (stored as given).
UserPresetFileImage encodeUserPresetFile(std::string_view name, std::string_view category,
                                         const ParamRecordBytes& record);

struct UserPresetFileContents {
    std::string name;
    std::string category;
    ParamRecordBytes record{};
};

// At least 436 bytes beginning with "OWKP": name, category and record bytes
// (bytes after the first 436 are ignored). The CRC is not checked: listing
// shows damaged files so that the user can see and remove them.
bool readUserPresetFileFields(const uint8_t* data, size_t length, UserPresetFileContents& out);

// As readUserPresetFileFields, and the CRC over bytes 0..431 must match.
bool decodeUserPresetFile(const uint8_t* data, size_t length, UserPresetFileContents& out);

}  // namespace varnholt::plugin
