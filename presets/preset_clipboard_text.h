// The one-line text form of a preset for the clipboard:
//   <OrrinwakePreset v="1.0" name="NAME" data="HEX"/>
// with HEX the serialized parameter record as 464 upper-case hex digits. Pure
// text functions; the instance operations are in preset_text_exchange.h.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "presets/user_preset_file_format.h"

namespace varnholt::plugin {

inline constexpr size_t kMaxPresetClipboardTextBytes = 16384;
inline constexpr size_t kMaxImportedPresetNameBytes = 80;
inline constexpr const char* kImportedPresetFallbackName = "Imported Clipboard Preset";

// `name` with line breaks, other control characters, double quotes, "<" and ">"
// replaced by spaces, so the text stays one parseable line.
std::string clipboardSafePresetName(std::string_view name);

std::string formatPresetClipboardText(std::string_view name, const ParamRecordBytes& record);

// The value of attribute `key`: what follows the first `key="` anywhere in the
// text up to the next double quote; empty when either is missing.
std::string_view clipboardAttribute(std::string_view text, std::string_view key) noexcept;

struct PresetClipboardContents {
    std::string name;  // never empty: the fallback name stands in for a missing one
    ParamRecordBytes record{};
};

// False unless the text is 1 to 16384 bytes, mentions "OrrinwakePreset" and
// carries a data attribute of exactly 464 hex digits (either case). The record
// bytes are not checked here; the name is cut to 80 bytes.
bool parsePresetClipboardText(std::string_view text, PresetClipboardContents& out);

}  // namespace varnholt::plugin
