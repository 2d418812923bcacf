// The operating system's ordered list of preferred interface languages,
// behind one small call so each platform supplies its own source.
#pragma once

#include <cstddef>

#include "i18n/ui_lang.h"

namespace varnholt::i18n {

inline constexpr int kMaxPreferredLanguages = 8;
inline constexpr size_t kLanguageEntryBytes = 64;

// The first entries (at most eight) of the system's list. An entry that is
// missing or does not fit its 64 bytes keeps its place but is not usable.
struct PreferredLanguageList {
    bool available = false;  // the system has such a list at all
    int count = 0;
    char entries[kMaxPreferredLanguages][kLanguageEntryBytes] = {};
    bool usable[kMaxPreferredLanguages] = {};
};

// Linux: LANGUAGE (colon-separated), then LC_ALL, then LC_MESSAGES.
// macOS: the user's preferred languages from Core Foundation.
PreferredLanguageList querySystemPreferredLanguages() noexcept;

// The first recognized entry of the list, else the language of `langVariable`
// (the LANG value, may be null) when recognized, else English.
UiLang chooseUiLang(const PreferredLanguageList& preferred, const char* langVariable) noexcept;

// Adds one entry (used by the platform sources); false once the list is full.
bool appendPreferredLanguage(PreferredLanguageList& list, const char* text, size_t length) noexcept;

}  // namespace varnholt::i18n
