/*
 * Appends one entry to the fixed-size language list, marking text that is null or too long as
 * unusable.
 */
#include "i18n/system_languages.h"

#include <cstring>

namespace varnholt::i18n {

bool appendPreferredLanguage(PreferredLanguageList& list, const char* text, size_t length) noexcept {
    if (list.count >= kMaxPreferredLanguages) return false;
    const int i = list.count++;
    list.available = true;
    // Strictly less, which leaves a byte for the NUL: 63 bytes is the longest usable entry.
    if (text != nullptr && length < kLanguageEntryBytes) {
        std::memcpy(list.entries[i], text, length);
        list.entries[i][length] = '\0';
        list.usable[i] = true;
    } else {
        list.entries[i][0] = '\0';
        list.usable[i] = false;
    }
    return true;
}

}  // namespace varnholt::i18n
