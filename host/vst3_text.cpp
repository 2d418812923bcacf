/*
 * Decodes UTF-8 into the host's UTF-16 units and narrows host text to ASCII, cutting long text to
 * fit.
 */
#include "host/vst3_text.h"

namespace varnholt::host {

void copyToString128(const char* text, Steinberg::char16* out) noexcept {
  if (out == nullptr) return;
  std::size_t n = 0;
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  while (s != nullptr && *s != 0 && n + 1 < kString128Units) {
    char32_t cp = *s++;
    int extra = 0;
    if (cp >= 0xF0) {
      extra = 3;
      cp &= 0x07;
    } else if (cp >= 0xE0) {
      extra = 2;
      cp &= 0x0F;
    } else if (cp >= 0xC0) {
      extra = 1;
      cp &= 0x1F;
    } else if (cp >= 0x80) {
      cp = u'?';  // a continuation byte without its lead
    }
    for (; extra > 0; --extra) {
      // The offending byte isn't consumed, so it is decoded next as its own character; a NUL also
      // fails this test, which keeps the read inside the string.
      if ((*s & 0xC0) != 0x80) {
        cp = u'?';
        break;
      }
      // Six bits per byte: C3 A9 gives 3, then (3 << 6) | 0x29 = 0xE9.
      cp = (cp << 6) | (*s++ & 0x3F);
    }
    out[n++] = static_cast<Steinberg::char16>(cp > 0xFFFF ? u'?' : cp);
  }
  out[n] = 0;
}

void narrowFromString128(const Steinberg::char16* text, char* out, std::size_t capacity) noexcept {
  if (out == nullptr || capacity == 0) return;
  std::size_t n = 0;
  if (text != nullptr) {
    for (std::size_t i = 0; i < kString128Units && text[i] != 0 && n + 1 < capacity; ++i) {
      const auto unit = static_cast<char16_t>(text[i]);
      out[n++] = unit < 128 ? static_cast<char>(unit) : '?';
    }
  }
  out[n] = 0;
}

}  // namespace varnholt::host
