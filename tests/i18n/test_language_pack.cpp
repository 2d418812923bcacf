/*
 * Guards the table of interface texts that packs hold per language and slot number. English is the
 * reference: its wording is pinned for some slots, and the packs are then compared with it slot by
 * slot for emptiness, placeholders and how much is translated. Two helpers, a format scanner and a
 * UTF-8 check, do the byte-level work for that comparison, and the scanner has a test of its own.
 * The remaining tests cover lookups with languages or slots out of range, and the wording of the
 * language card.
 */
#include "i18n/language_pack.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string_view>
#include <set>
#include <string>
#include <vector>

#include "i18n/pack_slots.h"

using namespace varnholt::i18n;

namespace {

// Lets the tests loop over plain integers. This relies on the UiLang values running from 0 to
// kUiLangCount - 1 without gaps.
UiLang langAt(int i) { return static_cast<UiLang>(i); }

// printf / Cocoa placeholders: %@, %s, %d, %zu, %.0f, %1$s, %% ...
std::vector<std::string> placeholders(const char* text) {
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    std::vector<std::string> out;
    const std::string s(text);
    // i marks the '%', j moves over the optional parts towards the conversion letter. A '%' that
    // reaches no such letter is skipped and the scan goes on with the next character.
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') continue;
        size_t j = i + 1;
        size_t k = j;
        while (k < s.size() && isDigit(s[k])) ++k;
        // Digits are an argument position only when '$' follows. In "%1$s" j jumps to the 's'; in
        // "%10d" j stays on the '1' and the width loop below takes both digits.
        if (k > j && k < s.size() && s[k] == '$') j = k + 1;  // positional argument
        while (j < s.size() && std::string_view("-+#0").find(s[j]) != std::string_view::npos) ++j;
        while (j < s.size() && isDigit(s[j])) ++j;
        // The dot counts only with a digit after it, as in "%.0f"; otherwise j stays on the dot,
        // which is no conversion letter.
        if (j + 1 < s.size() && s[j] == '.' && isDigit(s[j + 1])) {
            ++j;
            while (j < s.size() && isDigit(s[j])) ++j;
        }
        // The doubled forms have to come before the single ones. If "l" were tried first on
        // "%lld", j would stop on the second 'l' and the placeholder would be missed.
        for (const char* len : {"hh", "ll", "h", "l", "z", "j", "t"}) {
            if (s.compare(j, std::strlen(len), len) == 0) {
                j += std::strlen(len);
                break;
            }
        }
        if (j < s.size() && std::string_view("@sdiufFeEgGxXcp%").find(s[j]) != std::string_view::npos) {
            out.push_back(s.substr(i, j - i + 1));
            // Continues after the conversion letter. Without this the second '%' of "%%d" would
            // start a false "%d".
            i = j;
        }
    }
    return out;
}

bool isValidUtf8(const char* s) {
    // Plain char may be signed, and then bytes from 0x80 up would be negative and fail the
    // comparisons below.
    const auto* p = reinterpret_cast<const unsigned char*>(s);
    while (*p) {
        int extra = 0;
        // The lead byte tells how many continuation bytes follow: 0xE2 in the dash E2 80 94 asks
        // for two. C0 and C1 are refused because they could only start overlong forms, and leads
        // above F4 lie beyond the Unicode range.
        if (*p < 0x80) extra = 0;
        else if ((*p & 0xE0) == 0xC0 && *p >= 0xC2) extra = 1;
        else if ((*p & 0xF0) == 0xE0) extra = 2;
        else if ((*p & 0xF8) == 0xF0 && *p <= 0xF4) extra = 3;
        else return false;
        ++p;
        // A sequence cut off by the end of the text fails here, since the final NUL is no
        // continuation byte, so p never moves past it.
        for (int i = 0; i < extra; ++i, ++p)
            if ((*p & 0xC0) != 0x80) return false;
    }
    return true;
}

}  // namespace

TEST(LanguagePack, EnglishTextsOfKeySlots) {
    const LanguagePack& en = getLanguagePack(UiLang::English);
    struct Case {
        int slot;
        const char* text;
    };
    // The zoom text is split into two literals because a \x escape takes every hex digit that
    // follows, and "\x93200" would be read as one character. The last two rows expect the same
    // text by name and by the number 180.
    const Case cases[] = {
        {slot::kReadyHint,
         "Ready \xE2\x80\x94 Drag knobs to adjust \xE2\x80\xA2 Shift / Right-Drag: Fine Tune \xE2\x80\xA2 Scroll: Glide "
         "\xE2\x80\xA2 Top-right Globe: Language \xE2\x80\xA2 ?: Help & Manual"},
        {slot::kFineTuneTag, "[Fine-Tune]"},
        {slot::kKnobShortcut, "Drag: Adjust \xE2\x80\xA2 Shift / Right-Drag: Fine \xE2\x80\xA2 Double-Click: Reset "
                              "\xE2\x80\xA2 Click Value: Type"},
        {slot::kMixLockBadgeOn, "LOCKED"},
        {slot::kMixLockBadgeOff, "UNLOCKED"},
        {slot::knobTitle(0), "Analog Preamp Drive"},
        {slot::knobTitle(18), "LFO Movement Amount"},
        {slot::knobDescription(12), "Blends your dry signal with the processed sound. Turn on \xF0\x9F\x94\x92 MIX above "
                                    "to keep this fixed while auditioning presets."},
        {slot::kDocZoom + 1, "75%\xE2\x80\x93" "200%"},
        {slot::kDocWetDuck + 1, "WET DUCK"},
        {slot::kDocLfoTarget + 3, "Adjust LFO RATE (speed) and +/- LFO DEPTH"},
        {180, "Adjust LFO RATE (speed) and +/- LFO DEPTH"},
    };
    for (const Case& c : cases) EXPECT_STREQ(en.text[c.slot], c.text) << "slot " << c.slot;

    // The unused slots and the six selector cards without a shortcut are empty.
    std::set<int> empty;
    for (int s = 0; s < kLanguagePackSlots; ++s)
        if (en.text[s][0] == '\0') empty.insert(s);
    // A card takes four slots with the shortcut last, which is why the entries from 124 to 144 lie
    // four apart.
    EXPECT_EQ(empty, (std::set<int>{12, 13, 14, 55, 56, 57, 58, 124, 128, 132, 136, 140, 144}));
}

TEST(LanguagePack, EveryPackHasTheShapeOfEnglish) {
    const LanguagePack& en = getLanguagePack(UiLang::English);
    for (int l = 0; l < kUiLangCount; ++l) {
        const LanguagePack& pack = getLanguagePack(langAt(l));
        SCOPED_TRACE(langCode(langAt(l)));
        int translated = 0, filled = 0;
        for (int s = 0; s < kLanguagePackSlots; ++s) {
            // ASSERT leaves the test here because the lines below read through the pointer.
            ASSERT_NE(pack.text[s], nullptr) << "slot " << s;
            EXPECT_TRUE(isValidUtf8(pack.text[s])) << "slot " << s;
            EXPECT_EQ(pack.text[s][0] == '\0', en.text[s][0] == '\0') << "slot " << s << " empty in one pack only";
            // Order and spelling both count: "%d %s" against "%s %d" fails, and so does "%1$s"
            // against "%s".
            EXPECT_EQ(placeholders(pack.text[s]), placeholders(en.text[s])) << "slot " << s;
            if (en.text[s][0] != '\0') {
                ++filled;
                // The std::string on the left makes this compare characters, not pointers; the
                // bool adds 0 or 1.
                translated += std::string(pack.text[s]) != en.text[s];
            }
        }
        // These two slots must read the same in every language.
        EXPECT_STREQ(pack.text[108], en.text[108]);
        EXPECT_STREQ(pack.text[162], en.text[162]);
        // A pack that is mostly a copy of English is not a translation. Badges
        // such as "BYPASS" or "LIVE 0 ms" may legitimately stay as they are.
        if (l != 0) {
            // Integer division rounds the limit down: 168 filled slots would give 151, so at least
            // 152 texts would have to differ.
            EXPECT_GT(translated, filled * 9 / 10);
        }
    }
}

TEST(LanguagePack, PlaceholderScannerFindsFormats) {
    // The scanner itself must see the formats the editor uses, else the
    // comparison above would pass vacuously.
    struct Case {
        const char* text;
        std::vector<std::string> found;
    };
    // In the last two rows a space or a bracket follows the percent sign. A space is not accepted
    // as a flag, so "100% for" does not turn into a "% f" placeholder.
    const Case cases[] = {
        {"Zoom: %.0f%% (%d × %d)", {"%.0f", "%%", "%d", "%d"}},
        {"✓ Loaded User Preset: %@", {"%@"}},
        {"%1$s then %s (%zu)", {"%1$s", "%s", "%zu"}},
        {"push past 100% for warm", {}},
        {"(-55%) so", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(placeholders(c.text), c.found) << c.text;
}

TEST(LanguagePack, LookupsClamp) {
    struct Case {
        int value;
        UiLang as;
    };
    // Comparing addresses shows that a clamped language yields the very same pack, not merely
    // equal texts. Only the first element names Case, and the list's element type is deduced from
    // it.
    for (const Case c : {Case{-3, UiLang::English}, {9, UiLang::Chinese}, {INT32_MAX, UiLang::Chinese}, {3, UiLang::German}})
        EXPECT_EQ(&getLanguagePack(static_cast<UiLang>(c.value)), &getLanguagePack(c.as)) << c.value;

    // A slot out of range gives an empty string instead of being clamped, whereas the language is
    // clamped: 42 reads from the Chinese pack.
    EXPECT_STREQ(packText(UiLang::English, -1), "");
    EXPECT_STREQ(packText(UiLang::English, kLanguagePackSlots), "");
    EXPECT_STREQ(packText(static_cast<UiLang>(42), 119), getLanguagePack(UiLang::Chinese).text[119]);

    const LocalizedButtonDoc undo = packButtonDoc(UiLang::English, slot::kDocUndoRedo);
    EXPECT_STREQ(undo.title, "32-Step Undo / Redo");
    EXPECT_STREQ(undo.badge, "HISTORY");
    EXPECT_STREQ(undo.shortcut, "Click \xE2\x86\xB6 Undo or \xE2\x86\xB7 Redo arrows");
    EXPECT_STREQ(packButtonDoc(UiLang::English, slot::kDocRoutingMode0).shortcut, "");
    const LocalizedButtonDoc last = packButtonDoc(UiLang::French, slot::kDocLfoTarget);
    EXPECT_STREQ(last.shortcut, getLanguagePack(UiLang::French).text[180]);
    // A card is read from its start slot and the three after it. The last card's shortcut is slot
    // 180, so a start of 178 would need slot 181 and the whole result has to be empty.
    for (const int bad : {-4, -1, 178, 181, 1000}) {
        const LocalizedButtonDoc d = packButtonDoc(UiLang::English, bad);
        EXPECT_STREQ(d.title, "") << bad;
        EXPECT_STREQ(d.shortcut, "") << bad;
    }
}

// On this desktop the language follows the desktop's settings; no pack may
// send the user looking for another system's settings.
TEST(LanguagePack, LanguageCardNamesTheDesktopSettings) {
    // The words stand in UiLang order and are searched for byte by byte, with case. A new language
    // needs its word here, since a missing initializer would be a null pointer.
    const char* desktop[kUiLangCount] = {"desktop", "데스크톱", "デスクトップ", "Desktops", "escritorio", "bureau", "桌面"};
    for (int i = 0; i < kUiLangCount; ++i) {
        const std::string body = packButtonDoc(langAt(i), slot::kDocLanguage).body;
        EXPECT_EQ(body.find("macOS"), std::string::npos) << i;
        EXPECT_EQ(body.find("Windows"), std::string::npos) << i;
        EXPECT_NE(body.find(desktop[i]), std::string::npos) << i;
    }
}
