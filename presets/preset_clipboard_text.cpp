/*
 * Writes a preset as one tagged line of text and reads it back. Formatting cleans the name and
 * turns each record byte into two hex digits. Parsing checks size, tag and data before it fills
 * the output, looking attributes up by plain text search rather than with an XML parser.
 */
#include "presets/preset_clipboard_text.h"

#include "presets/utf8_cut.h"

namespace varnholt::plugin {
namespace {

constexpr std::string_view kTag = "OrrinwakePreset";
constexpr char kHexDigits[] = "0123456789ABCDEF";

// Returns -1 for a character that is no hex digit, which the parser uses to reject the text.
int hexValue(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool needsSpace(char c) noexcept {
    // The unsigned cast keeps bytes from 0x80 up out of the control range, so multi-byte UTF-8
    // characters pass unchanged.
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F || c == '"' || c == '<' || c == '>';
}

}  // namespace

std::string clipboardSafePresetName(std::string_view name) {
    std::string safe(name);
    for (char& c : safe)
        if (needsSpace(c)) c = ' ';
    return safe;
}

std::string formatPresetClipboardText(std::string_view name, const ParamRecordBytes& record) {
    std::string safeName = clipboardSafePresetName(name);
    // A name ending in `data=` would form `data="` with its closing quote, and
    // readers take the first `data="` of the text.
    constexpr std::string_view kDataKey = "data=";
    // Replacing the final '=' keeps the length: "my data=" becomes "my data ". Elsewhere in the
    // name the pattern cannot form, as quotes are already spaces.
    if (safeName.size() >= kDataKey.size() && safeName.compare(safeName.size() - kDataKey.size(), kDataKey.size(), kDataKey) == 0)
        safeName.back() = ' ';
    std::string text = "<OrrinwakePreset v=\"1.0\" name=\"";
    text += safeName;
    text += "\" data=\"";
    for (uint8_t b : record) {
        // High digit first: 0x3F is written as "3F".
        text.push_back(kHexDigits[b >> 4]);
        text.push_back(kHexDigits[b & 0x0F]);
    }
    text += "\"/>";
    return text;
}

std::string_view clipboardAttribute(std::string_view text, std::string_view key) noexcept {
    // The search is not tied to the start of an attribute, so a match inside other text counts as
    // well.
    std::string pattern(key);
    pattern += "=\"";
    const size_t at = text.find(pattern);
    if (at == std::string_view::npos) return {};
    const size_t start = at + pattern.size();
    const size_t end = text.find('"', start);
    if (end == std::string_view::npos) return {};
    // The result points into the caller's text and is valid only as long as that text.
    return text.substr(start, end - start);
}

bool parsePresetClipboardText(std::string_view text, PresetClipboardContents& out) {
    if (text.empty() || text.size() > kMaxPresetClipboardTextBytes) return false;
    if (text.find(kTag) == std::string_view::npos) return false;
    const std::string_view data = clipboardAttribute(text, "data");
    // Requires exactly two digits per byte, which also keeps the indexing below in bounds.
    if (data.size() != 2 * kParamRecordSize) return false;
    ParamRecordBytes record{};
    for (size_t i = 0; i < record.size(); ++i) {
        const int hi = hexValue(data[2 * i]);
        const int lo = hexValue(data[2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        record[i] = static_cast<uint8_t>((hi << 4) | lo);
    }
    // Pasted text may not come from the formatter, so the name is cleaned again.
    const std::string name = clipboardSafePresetName(clipboardAttribute(text, "name"));
    // The output is first written here, after the last check, so a rejected text leaves it
    // untouched. Only an empty name gets the fallback; one made of spaces is kept.
    out.name = name.empty() ? std::string(kImportedPresetFallbackName)
                            : std::string(cutUtf8(name, kMaxImportedPresetNameBytes));
    out.record = record;
    return true;
}

}  // namespace varnholt::plugin
