/*
 * Maps a language to its constant pack and reads slots from it, clamping the language and checking
 * slot numbers before indexing.
 */
#include "i18n/language_pack.h"

#include "i18n/pack_builder.h"

namespace varnholt::i18n {

const LanguagePack& getLanguagePack(UiLang lang) noexcept {
    // The order must match the UiLang values, which serve as the index: Chinese = 6 takes the last
    // entry.
    static const LanguagePack* const kPacks[kUiLangCount] = {
        &detail::kPackEnglish, &detail::kPackKorean, &detail::kPackJapanese, &detail::kPackGerman,
        &detail::kPackSpanish, &detail::kPackFrench, &detail::kPackChinese};
    return *kPacks[static_cast<int>(clampUiLang(static_cast<int>(lang)))];
}

const char* packText(UiLang lang, int slot) noexcept {
    if (slot < 0 || slot >= kLanguagePackSlots) return "";
    return getLanguagePack(lang).text[slot];
}

LocalizedButtonDoc packButtonDoc(UiLang lang, int firstSlot) noexcept {
    // The last accepted first slot is 177, whose card ends at 180.
    if (firstSlot < 0 || firstSlot + 3 >= kLanguagePackSlots) return {"", "", "", ""};
    const LanguagePack& p = getLanguagePack(lang);
    return {p.text[firstSlot], p.text[firstSlot + 1], p.text[firstSlot + 2], p.text[firstSlot + 3]};
}

}  // namespace varnholt::i18n
