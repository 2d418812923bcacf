/*
 * Finds a cut that does not split a UTF-8 character by looking only at the bytes around the limit,
 * without scanning the text from its start.
 */
#include "presets/utf8_cut.h"

namespace varnholt::plugin {
namespace {

bool isContinuation(char c) noexcept { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

size_t sequenceLength(unsigned char lead) noexcept { return lead >= 0xF0 ? 4 : (lead >= 0xE0 ? 3 : 2); }

}  // namespace

std::string_view cutUtf8(std::string_view text, size_t maxBytes) noexcept {
    if (text.size() <= maxBytes) return text;
    const size_t end = maxBytes;
    if (!isContinuation(text[end])) return text.substr(0, end);  // the cut falls between characters
    // Walk back over the continuation bytes kept before the cut (at most three).
    size_t first = end;
    while (first > 0 && end - first < 3 && isContinuation(text[first - 1])) --first;
    if (first == 0) return text.substr(0, end);
    const auto lead = static_cast<unsigned char>(text[first - 1]);
    // For "aé" (61 C3 A9) and a limit of 2, the lead C3 at index 1 needs bytes up to 3, which is
    // past the cut, so only "a" is kept.
    if ((lead & 0xC0) == 0xC0 && first - 1 + sequenceLength(lead) > end) return text.substr(0, first - 1);
    return text.substr(0, end);
}

std::string_view untilNul(std::string_view text) noexcept {
    const size_t nul = text.find('\0');
    return nul == std::string_view::npos ? text : text.substr(0, nul);
}

}  // namespace varnholt::plugin
