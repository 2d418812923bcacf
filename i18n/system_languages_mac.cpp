/*
 * Fills the preferred-language list from Core Foundation, converting each entry to UTF-8.
 */
#include "i18n/system_languages.h"

#if defined(__APPLE__)

#include <CoreFoundation/CoreFoundation.h>

#include <cstring>

namespace varnholt::i18n {

PreferredLanguageList querySystemPreferredLanguages() noexcept {
    PreferredLanguageList list;
    CFArrayRef langs = CFLocaleCopyPreferredLanguages();
    if (langs == nullptr) return list;
    list.available = true;
    const CFIndex total = CFArrayGetCount(langs);
    for (CFIndex i = 0; i < total && i < kMaxPreferredLanguages; ++i) {
        char buffer[kLanguageEntryBytes] = {};
        const auto entry = static_cast<CFStringRef>(CFArrayGetValueAtIndex(langs, i));
        const bool ok = entry != nullptr && CFStringGetCString(entry, buffer, sizeof(buffer), kCFStringEncodingUTF8);
        // A failed conversion passes null, so the entry is stored as unusable and still takes its
        // place.
        appendPreferredLanguage(list, ok ? buffer : nullptr, ok ? std::strlen(buffer) : kLanguageEntryBytes);
    }
    // The Copy call made us the owner of the array; its strings are borrowed from it, so the
    // release must follow the loop.
    CFRelease(langs);
    return list;
}

}  // namespace varnholt::i18n

#endif
