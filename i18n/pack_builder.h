// Builds a language pack at compile time from (slot, text) pairs, so every
// text sits next to its slot number and unlisted slots are empty, never null.
#pragma once

#include <cstddef>

#include "i18n/language_pack.h"

namespace varnholt::i18n::detail {

struct SlotText {
    int slot;
    const char* text;
};

// Not constexpr: reaching it during constant evaluation stops the build.
inline void packSlotListedTwiceOrOutOfRange() {}

template <size_t N>
constexpr LanguagePack buildPack(const SlotText (&entries)[N]) {
    LanguagePack pack{};
    for (const char*& t : pack.text) t = nullptr;
    for (const SlotText& e : entries) {
        if (e.slot < 0 || e.slot >= kLanguagePackSlots || pack.text[e.slot] != nullptr || e.text == nullptr)
            packSlotListedTwiceOrOutOfRange();
        pack.text[e.slot] = e.text;
    }
    for (const char*& t : pack.text)
        if (t == nullptr) t = "";
    return pack;
}

extern const LanguagePack kPackEnglish;
extern const LanguagePack kPackKorean;
extern const LanguagePack kPackJapanese;
extern const LanguagePack kPackGerman;
extern const LanguagePack kPackSpanish;
extern const LanguagePack kPackFrench;
extern const LanguagePack kPackChinese;

}  // namespace varnholt::i18n::detail
