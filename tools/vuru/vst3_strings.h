// UTF-8 <-> UTF-16 conversion for the 128-unit strings of the VST 3 interfaces.
#pragma once

#include <string>

#include "pluginterfaces/base/ftypes.h"

namespace vuru {

std::string utf16ToUtf8(const Steinberg::char16* text, std::size_t maxUnits = 128);
std::u16string utf8ToUtf16(const std::string& text);
// Copies text into a NUL-terminated 128-unit buffer, truncating if needed.
void copyToString128(const std::string& text, Steinberg::char16* out);

}  // namespace vuru
