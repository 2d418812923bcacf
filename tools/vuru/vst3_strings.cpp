/*
 * Converts text between UTF-8 strings and UTF-16 units, one code point at a time. Unpaired
 * surrogates and cut-short byte sequences become U+FFFD, and callers get no error signal.
 * copyToString128 builds on utf8ToUtf16 and then fits the result to the fixed buffer.
 */
#include "tools/vuru/vst3_strings.h"

namespace vuru {

namespace {
void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}
}  // namespace

// Reading stops at the first NUL or after maxUnits, so a full buffer without a terminator is not
// overrun. Null gives an empty string.
std::string utf16ToUtf8(const Steinberg::char16* text, std::size_t maxUnits) {
  std::string out;
  if (text == nullptr) return out;
  for (std::size_t i = 0; i < maxUnits && text[i] != 0; ++i) {
    char32_t cp = static_cast<char16_t>(text[i]);
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < maxUnits) {
      const char32_t low = static_cast<char16_t>(text[i + 1]);
      if (low >= 0xDC00 && low < 0xE000) {
        // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      } else {
        // The second unit is not consumed here, so the next pass decodes it on its own.
        cp = 0xFFFD;
      }
    } else if (cp >= 0xD800 && cp < 0xE000) {
      cp = 0xFFFD;
    }
    appendUtf8(out, cp);
  }
  return out;
}

std::u16string utf8ToUtf16(const std::string& text) {
  std::u16string out;
  // Plain char may be signed, which would make bytes from 0x80 up negative and break the lead-byte
  // comparisons below.
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    char32_t cp = s[i];
    int extra = 0;
    if (cp >= 0xF0 && cp < 0xF8) {
      cp &= 0x07;
      extra = 3;
    } else if (cp >= 0xE0) {
      cp &= 0x0F;
      extra = 2;
    } else if (cp >= 0xC0) {
      cp &= 0x1F;
      extra = 1;
    } else if (cp >= 0x80) {
      cp = 0xFFFD;
    }
    ++i;
    for (int k = 0; k < extra; ++k) {
      // The offending byte stays unread and starts the next character: E2 41 gives U+FFFD, then
      // "A".
      if (i >= n || (s[i] & 0xC0) != 0x80) {
        cp = 0xFFFD;
        break;
      }
      cp = (cp << 6) | (s[i] & 0x3F);
      ++i;
    }
    if (cp >= 0x10000 && cp <= 0x10FFFF) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp > 0x10FFFF ? 0xFFFD : cp);
    }
  }
  return out;
}

void copyToString128(const std::string& text, Steinberg::char16* out) {
  const std::u16string wide = utf8ToUtf16(text);
  // At most 127 units are copied, leaving index 127 for the NUL. Units after the NUL keep their
  // old contents.
  std::size_t n = wide.size() < 127 ? wide.size() : 127;
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<Steinberg::char16>(wide[i]);
  out[n] = 0;
}

}  // namespace vuru
