// The interface languages and their small per-language tables.
#pragma once

#include <cstdint>
#include <string_view>

namespace varnholt::i18n {

enum class UiLang : int32_t {
    English = 0,
    Korean = 1,
    Japanese = 2,
    German = 3,
    Spanish = 4,
    French = 5,
    Chinese = 6,
};

inline constexpr int kUiLangCount = 7;

// Any integer into 0..6: below gives English, above gives Chinese, so a
// corrupt stored value can never index outside the tables.
constexpr UiLang clampUiLang(int value) noexcept {
    return static_cast<UiLang>(value < 0 ? 0 : (value > kUiLangCount - 1 ? kUiLangCount - 1 : value));
}

const char* langCode(UiLang lang) noexcept;          // "en", "ko", ...
const char* langUpperBadge(UiLang lang) noexcept;    // "EN", "KO", ...
const char* langMenuRowLabel(UiLang lang) noexcept;  // "English", "한국어", ...
const char* langPillLabel(UiLang lang) noexcept;     // "EN", "한국어", ...

// A language tag ("ko-KR", "de_AT.UTF-8", even "French") to a language by its
// first two letters, ignoring case. Unknown tags give English with
// `recognized` false.
UiLang parseLangCode(std::string_view tag, bool& recognized) noexcept;

// The user's language from the system's preferred languages, then LANG, then English.
UiLang detectSystemUiLang() noexcept;

}  // namespace varnholt::i18n
