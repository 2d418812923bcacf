/*
 * Builds the preferred-language list from environment variables. When none of them names anything,
 * `available` stays false and chooseUiLang falls through to LANG.
 */
#include "i18n/system_languages.h"

#if !defined(__APPLE__)

#include <cstdlib>
#include <cstring>

namespace varnholt::i18n {

PreferredLanguageList querySystemPreferredLanguages() noexcept {
    PreferredLanguageList list;
    // LANGUAGE is the user's ordered list; empty items between colons name nothing.
    if (const char* languages = std::getenv("LANGUAGE")) {
        const char* p = languages;
        while (*p != '\0') {
            const char* end = std::strchr(p, ':');
            const size_t n = end ? static_cast<size_t>(end - p) : std::strlen(p);
            // The append fails just when the list is full, so the remaining sources can be
            // skipped.
            if (n > 0 && !appendPreferredLanguage(list, p, n)) return list;
            if (end == nullptr) break;
            // For "ko:en" this moves from the colon to "en".
            p = end + 1;
        }
    }
    for (const char* name : {"LC_ALL", "LC_MESSAGES"}) {
        const char* v = std::getenv(name);
        if (v != nullptr && v[0] != '\0' && !appendPreferredLanguage(list, v, std::strlen(v))) return list;
    }
    return list;
}

}  // namespace varnholt::i18n

#endif
