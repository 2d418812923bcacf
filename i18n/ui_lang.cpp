/*
 * Holds the per-language text tables and decides which interface language to use. The table
 * getters go through index, which clamps the language before the lookup. Detection passes the
 * system's list and LANG to chooseUiLang, which tries each candidate with parseLangCode and takes
 * the first recognized one.
 */
#include "i18n/ui_lang.h"

#include <cstdlib>

#include "i18n/system_languages.h"

namespace varnholt::i18n {
namespace {

// The rows of all four tables follow the UiLang values, so a new language needs an entry at the
// same position in each.
constexpr const char* kCodes[kUiLangCount] = {"en", "ko", "ja", "de", "es", "fr", "zh"};
constexpr const char* kBadges[kUiLangCount] = {"EN", "KO", "JA", "DE", "ES", "FR", "ZH"};
constexpr const char* kNames[kUiLangCount] = {"English",  "한국어",   "日本語",  "Deutsch",
                                              "Español", "Français", "简体中文"};
constexpr const char* kLabels[kUiLangCount] = {"EN", "한국어", "日本語", "DE", "ES", "FR", "中文"};

int index(UiLang lang) noexcept { return static_cast<int>(clampUiLang(static_cast<int>(lang))); }

char lowerAscii(char c) noexcept { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

const char* langCode(UiLang lang) noexcept { return kCodes[index(lang)]; }
const char* langUpperBadge(UiLang lang) noexcept { return kBadges[index(lang)]; }
const char* langMenuRowLabel(UiLang lang) noexcept { return kNames[index(lang)]; }
const char* langPillLabel(UiLang lang) noexcept { return kLabels[index(lang)]; }

UiLang parseLangCode(std::string_view tag, bool& recognized) noexcept {
    recognized = true;
    if (tag.size() >= 2) {
        const char a = lowerAscii(tag[0]);
        const char b = lowerAscii(tag[1]);
        struct Entry {
            char a, b;
            UiLang lang;
        };
        // English has to be listed although it is also the fallback: without it an "en-US" entry
        // would count as unrecognized and the search would move on to a later language.
        static constexpr Entry kOrder[] = {{'k', 'o', UiLang::Korean}, {'j', 'a', UiLang::Japanese},
                                           {'d', 'e', UiLang::German}, {'e', 's', UiLang::Spanish},
                                           {'f', 'r', UiLang::French}, {'z', 'h', UiLang::Chinese},
                                           {'e', 'n', UiLang::English}};
        for (const Entry& e : kOrder)
            if (a == e.a && b == e.b) return e.lang;
    }
    recognized = false;
    return UiLang::English;
}

UiLang chooseUiLang(const PreferredLanguageList& preferred, const char* langVariable) noexcept {
    if (preferred.available) {
        const int n = preferred.count < kMaxPreferredLanguages ? preferred.count : kMaxPreferredLanguages;
        for (int i = 0; i < n; ++i) {
            // An unusable entry is skipped, not treated as the end of the list.
            if (!preferred.usable[i]) continue;
            bool recognized = false;
            const UiLang lang = parseLangCode(preferred.entries[i], recognized);
            // With "it-IT" then "fr-FR", the first is unrecognized and French is returned.
            if (recognized) return lang;
        }
    }
    // A value such as "C.UTF-8" matches no language and ends in English.
    if (langVariable != nullptr) {
        bool recognized = false;
        const UiLang lang = parseLangCode(langVariable, recognized);
        if (recognized) return lang;
    }
    return UiLang::English;
}

UiLang detectSystemUiLang() noexcept {
    return chooseUiLang(querySystemPreferredLanguages(), std::getenv("LANG"));
}

}  // namespace varnholt::i18n
