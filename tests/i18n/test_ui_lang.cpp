/*
 * Checks how the interface language is picked, from a single tag up to the system's settings. A
 * tag is parsed into a language plus a flag that says whether it was recognized. Preferred tags go
 * into a list of eight places, and the choice takes the first recognized one, then LANG, then
 * English. Outside Apple systems the same rules are tested again through environment variables.
 * The language tables are checked for clamping and for codes that parse back to their own
 * language.
 */
#include "i18n/ui_lang.h"

#include <gtest/gtest.h>

#include <string>

#include "i18n/system_languages.h"
#include "tests/i18n/scoped_env.h"

using namespace varnholt::i18n;

// English is both a real result and the fallback, so only the flag tells "en" from "pt-BR".
TEST(ParseLangCode, TagsByTheirFirstTwoLetters) {
    struct Case {
        const char* tag;
        UiLang lang;
        bool recognized;
    };
    // Two letters decide and the rest is ignored, so "French" counts through its "Fr" and "es-419"
    // through "es". A single letter is not enough: "k" is not taken for Korean.
    const Case cases[] = {
        {"ko-KR", UiLang::Korean, true},      {"JA", UiLang::Japanese, true},
        {"zh-Hant-TW", UiLang::Chinese, true}, {"EN_us", UiLang::English, true},
        {"en", UiLang::English, true},        {"de_AT.UTF-8", UiLang::German, true},
        {"French", UiLang::French, true},     {"es-419", UiLang::Spanish, true},
        {"Fr", UiLang::French, true},         {"pt-BR", UiLang::English, false},
        {"e", UiLang::English, false},        {"", UiLang::English, false},
        {"C", UiLang::English, false},        {"C.UTF-8", UiLang::English, false},
        {"POSIX", UiLang::English, false},    {"\xC3\xA9s", UiLang::English, false},
        {"k", UiLang::English, false},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected value, so the call has to write the flag in both
        // outcomes.
        bool recognized = !c.recognized;
        EXPECT_EQ(parseLangCode(c.tag, recognized), c.lang) << "'" << c.tag << "'";
        EXPECT_EQ(recognized, c.recognized) << "'" << c.tag << "'";
    }
    // Only ASCII letters fold: a NUL inside the view is a byte like any other.
    bool recognized = true;
    // The length is given because a string_view built from the literal alone would end at the NUL
    // and be empty.
    EXPECT_EQ(parseLangCode(std::string_view("\0e", 2), recognized), UiLang::English);
    EXPECT_FALSE(recognized);
}

TEST(LanguageTables, LookupsClampTheirArgument) {
    struct Case {
        int value;
        const char* code;
        const char* badge;
        const char* menu;
        const char* pill;
    };
    // Values below 0 give the first language and values above 6 the last, so 9 reads like 6. The
    // pill shows the code for languages in Latin script and a native name for the others; for
    // Chinese it is shorter than the menu row.
    const Case cases[] = {
        {-3, "en", "EN", "English", "EN"},
        {0, "en", "EN", "English", "EN"},
        {1, "ko", "KO", "한국어", "한국어"},
        {2, "ja", "JA", "日本語", "日本語"},
        {3, "de", "DE", "Deutsch", "DE"},
        {4, "es", "ES", "Español", "ES"},
        {5, "fr", "FR", "Français", "FR"},
        {6, "zh", "ZH", "简体中文", "中文"},
        {9, "zh", "ZH", "简体中文", "中文"},
        {INT32_MIN, "en", "EN", "English", "EN"},
    };
    for (const Case& c : cases) {
        const UiLang lang = static_cast<UiLang>(c.value);
        EXPECT_STREQ(langCode(lang), c.code) << c.value;
        EXPECT_STREQ(langUpperBadge(lang), c.badge) << c.value;
        EXPECT_STREQ(langMenuRowLabel(lang), c.menu) << c.value;
        EXPECT_STREQ(langPillLabel(lang), c.pill) << c.value;
    }
    // Every tag parses back to its own language.
    for (int i = 0; i < kUiLangCount; ++i) {
        // Starts false, so a true afterwards comes from the call.
        bool recognized = false;
        EXPECT_EQ(parseLangCode(langCode(static_cast<UiLang>(i)), recognized), static_cast<UiLang>(i));
        EXPECT_TRUE(recognized);
    }
}

TEST(ChooseUiLang, FirstRecognizedOfEightThenLang) {
    // A null entry is passed with length 64, which is too long to be usable, and its length is
    // never measured. The result of the append is ignored on purpose: entries after the eighth are
    // dropped, which the "ninth entry" rows depend on.
    auto list = [](std::initializer_list<const char*> entries) {
        PreferredLanguageList l;
        for (const char* e : entries) appendPreferredLanguage(l, e, e ? std::char_traits<char>::length(e) : 64);
        return l;
    };
    struct Case {
        const char* name;
        PreferredLanguageList preferred;
        const char* lang;
        UiLang expected;
    };
    // In the third row "de" stands in ninth place, so German would mean that the limit was
    // ignored; Korean shows that LANG was used. In the fifth row "de" is eighth and wins over
    // LANG.
    const Case cases[] = {
        {"pt-BR then fr-CA", list({"pt-BR", "fr-CA"}), nullptr, UiLang::French},
        {"empty list, LANG ja", PreferredLanguageList{}, "ja_JP.UTF-8", UiLang::Japanese},
        {"ninth entry is not looked at",
         list({"pt", "it", "nl", "sv", "pl", "ru", "tr", "cs", "de", "fi"}), "ko_KR.UTF-8", UiLang::Korean},
        {"ninth entry, no LANG", list({"pt", "it", "nl", "sv", "pl", "ru", "tr", "cs", "de"}), nullptr,
         UiLang::English},
        {"eighth entry counts", list({"pt", "it", "nl", "sv", "pl", "ru", "tr", "de"}), "ko", UiLang::German},
        {"unusable entry keeps its place", list({nullptr, "es"}), nullptr, UiLang::Spanish},
        {"nothing recognized, LANG unrecognized", list({"pt"}), "C", UiLang::English},
        {"list wins over LANG", list({"zh-Hans"}), "de_DE.UTF-8", UiLang::Chinese},
    };
    for (const Case& c : cases) EXPECT_EQ(chooseUiLang(c.preferred, c.lang), c.expected) << c.name;
}

TEST(PreferredLanguageList, EntriesMustFitSixtyFourBytes) {
    PreferredLanguageList l;
    // 63 characters and the NUL fill the 64 bytes exactly.
    const std::string fits(63, 'd');
    const std::string tooLong = "de" + std::string(62, 'x');  // 64 bytes: no room for the NUL
    // True means that a place was taken, not that the entry can be used: the count grows while
    // usable stays false.
    EXPECT_TRUE(appendPreferredLanguage(l, tooLong.c_str(), tooLong.size()));
    EXPECT_TRUE(appendPreferredLanguage(l, fits.c_str(), fits.size()));
    EXPECT_EQ(l.count, 2);
    EXPECT_FALSE(l.usable[0]);
    EXPECT_TRUE(l.usable[1]);
    EXPECT_EQ(std::string(l.entries[1]), fits);
    // A shortened copy of the long entry would still begin with "de" and give German. The other
    // entry begins with "dd", which is no known language.
    EXPECT_EQ(chooseUiLang(l, nullptr), UiLang::English) << "the oversized German entry is skipped";
    // Two places are taken, so six more appends fill the list and the next one is refused.
    for (int i = 2; i < kMaxPreferredLanguages; ++i) EXPECT_TRUE(appendPreferredLanguage(l, "x", 1));
    EXPECT_FALSE(appendPreferredLanguage(l, "ko", 2)) << "the list holds eight entries";
    EXPECT_EQ(l.count, kMaxPreferredLanguages);
}

#if !defined(__APPLE__)
// The order is LANGUAGE, split at colons, then LC_ALL, LC_MESSAGES and LANG.
TEST(DetectSystemUiLang, LinuxEnvironmentOrder) {
    struct Case {
        const char* language;
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        UiLang expected;
    };
    // A value that names no known language does not end the search: with LC_ALL set to "C",
    // LC_MESSAGES still decides and gives German. Empty variables are passed over in the same way.
    const Case cases[] = {
        {"pt_BR:fr_CA", nullptr, nullptr, "de_DE.UTF-8", UiLang::French},
        {nullptr, nullptr, nullptr, "ja_JP.UTF-8", UiLang::Japanese},
        {nullptr, nullptr, nullptr, nullptr, UiLang::English},
        {"pt:it:nl:sv:pl:ru:tr:cs:de:fi", nullptr, nullptr, "ko_KR.UTF-8", UiLang::Korean},
        {"pt:it:nl:sv:pl:ru:tr:cs:de:fi", nullptr, nullptr, nullptr, UiLang::English},
        {"pt", "es_ES.UTF-8", "de_DE.UTF-8", "ja", UiLang::Spanish},
        {nullptr, "C", "de_DE.UTF-8", "ja", UiLang::German},
        {"", "", "zh_CN.UTF-8", "ja", UiLang::Chinese},
        {"::ko::", nullptr, nullptr, "ja", UiLang::Korean},
        // Seven LANGUAGE entries plus LC_ALL fill the eight places; LC_MESSAGES is not looked at.
        {"pt:it:nl:sv:pl:ru:tr", "cs", "de_DE.UTF-8", "ja", UiLang::Japanese},
        {"pt:it:nl:sv:pl:ru:tr", "fr", "de_DE.UTF-8", "ja", UiLang::French},
    };
    vuru_test::ScopedEnv env;
    for (const Case& c : cases) {
        // All four variables are set for each row, so nothing carries over from the row before or
        // from the user's session.
        env.set("LANGUAGE", c.language);
        env.set("LC_ALL", c.lcAll);
        env.set("LC_MESSAGES", c.lcMessages);
        env.set("LANG", c.lang);
        // The message replaces null pointers with "-", since a null char pointer must not be
        // streamed.
        EXPECT_EQ(detectSystemUiLang(), c.expected)
            << "LANGUAGE=" << (c.language ? c.language : "-") << " LC_ALL=" << (c.lcAll ? c.lcAll : "-")
            << " LC_MESSAGES=" << (c.lcMessages ? c.lcMessages : "-") << " LANG=" << (c.lang ? c.lang : "-");
    }
}
#endif
