// Text between the plug-in's 8-bit strings and the host's 128-unit UTF-16
// strings. The tables are ASCII; any UTF-8 in them is decoded rather than
// copied byte by byte, so a non-ASCII name never turns into garbage.
#pragma once

#include <cstddef>

#include "pluginterfaces/base/ftypes.h"

namespace varnholt::host {

inline constexpr std::size_t kString128Units = 128;

// Copies at most 127 code units and a terminating NUL. A null source gives "".
void copyToString128(const char* text, Steinberg::char16* out) noexcept;

// Narrows host text to at most `capacity - 1` bytes plus NUL; code units of
// 128 and above become '?'. Reads no further than 128 units.
void narrowFromString128(const Steinberg::char16* text, char* out, std::size_t capacity) noexcept;

}  // namespace varnholt::host
