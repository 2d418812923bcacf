// Cutting text to a byte budget without splitting a UTF-8 sequence, so names
// stored in fixed fields or pasted from the clipboard stay valid text.
#pragma once

#include <cstddef>
#include <string_view>

namespace varnholt::plugin {

// The longest prefix of `text` of at most `maxBytes` bytes that does not end in
// the middle of a multi-byte character. Bytes that are not valid UTF-8 count as
// single characters.
std::string_view cutUtf8(std::string_view text, size_t maxBytes) noexcept;

// `text` up to (not including) its first NUL byte.
std::string_view untilNul(std::string_view text) noexcept;

}  // namespace varnholt::plugin
