// Constant UTF-8 interface texts of one language, in numbered slots that the
// editor's views share. Slots 12-14 and 55-58 are unused; no slot is null.
#pragma once

#include "i18n/ui_lang.h"

namespace varnholt::i18n {

inline constexpr int kLanguagePackSlots = 181;  // slots 0..180

struct LanguagePack {
    const char* text[kLanguagePackSlots];
};

// The text of one help card: four consecutive slots, named by the first.
struct LocalizedButtonDoc {
    const char* title;
    const char* badge;
    const char* body;
    const char* shortcut;
};

const LanguagePack& getLanguagePack(UiLang lang) noexcept;

// One slot of a language's pack; a slot outside 0..180 gives the empty text.
const char* packText(UiLang lang, int slot) noexcept;

// The help card whose first slot is `firstSlot`; empty texts when it would
// reach outside the pack.
LocalizedButtonDoc packButtonDoc(UiLang lang, int firstSlot) noexcept;

}  // namespace varnholt::i18n
