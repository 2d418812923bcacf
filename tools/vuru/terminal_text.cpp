#include "tools/vuru/terminal_text.h"

#include <cstdint>
#include <cstdio>

namespace vuru {

namespace {

void appendEscaped(std::string& out, unsigned char byte) {
  char buf[5];
  std::snprintf(buf, sizeof buf, "\\x%02X", byte);
  out += buf;
}

// Length of the well-formed UTF-8 sequence at `s` (shortest form, no
// surrogates, at most U+10FFFF), 0 when the bytes are not one.
std::size_t utf8Length(std::string_view s, std::size_t i, std::uint32_t& code) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  const unsigned char lead = b(0);
  std::size_t n = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    n = 2;
    code = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 3;
    code = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 4;
    code = lead & 0x07u;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((b(k) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (b(k) & 0x3Fu);
  }
  if ((n == 3 && code < 0x800) || (n == 4 && code < 0x10000) || code > 0x10FFFF ||
      (code >= 0xD800 && code <= 0xDFFF)) {
    return 0;
  }
  return n;
}

}  // namespace

std::string printableText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    std::uint32_t code = 0;
    const std::size_t n = c >= 0x80 ? utf8Length(text, i, code) : 0;
    // C1 controls (U+0080 to U+009F) act on terminals as ESC sequences do.
    if (n > 0 && code >= 0xA0) {
      out.append(text.substr(i, n));
      i += n;
      continue;
    }
    const std::size_t bad = n > 0 ? n : 1;
    for (std::size_t k = 0; k < bad; ++k) appendEscaped(out, static_cast<unsigned char>(text[i + k]));
    i += bad;
  }
  return out;
}

}  // namespace vuru
