/*
 * Keeps the hint and language preferences in process-wide caches backed by a small key=value file.
 * The cache functions return references, so callers read and write the values in place, and -1
 * means not loaded. Loading starts from defaults and the system language, lets the file override
 * them, then fills the caches that are still unset. Saving loads first, then replaces the file as
 * a whole.
 */
#include "i18n/ui_prefs.h"

#include <fstream>
#include <string>
#include <system_error>

#include "presets/atomic_file.h"
#include "i18n/ui_lang.h"
#include "presets/app_data_dir.h"

namespace varnholt::plugin {
namespace {

// A larger file is ignored entirely and the defaults stay.
constexpr std::uintmax_t kMaxPrefsFileBytes = 4096;

struct LoadedPrefs {
    int32_t hints = 1;
    int32_t language = 0;
    int32_t isExplicit = 0;
};

// Takes a copy because the line is trimmed in place; the view is made after the trimming. Lines
// with other keys are ignored.
void applyLine(std::string line, LoadedPrefs& prefs) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\n')) line.pop_back();
    static constexpr std::string_view kHints = "popover_hints=";
    static constexpr std::string_view kLang = "ui_lang=";
    const std::string_view view(line);
    if (view.size() >= kHints.size() && view.substr(0, kHints.size()) == kHints) {
        // A '0' in the value turns hints off; an empty value leaves them on.
        prefs.hints = view.substr(kHints.size()).find('0') == std::string_view::npos ? 1 : 0;
    } else if (view.size() >= kLang.size() && view.substr(0, kLang.size()) == kLang) {
        const std::string_view value = view.substr(kLang.size());
        // "auto" detects the language anew and cancels an explicit choice from an earlier line.
        if (value.empty() || value == "auto") {
            prefs.isExplicit = 0;
            prefs.language = static_cast<int32_t>(i18n::detectSystemUiLang());
            return;
        }
        bool recognized = false;
        const i18n::UiLang lang = i18n::parseLangCode(value, recognized);
        // An unknown code leaves the earlier result, normally the system language, in force.
        if (recognized) {
            prefs.language = static_cast<int32_t>(lang);
            prefs.isExplicit = 1;
        }
    }
}

}  // namespace

int32_t& globalPopoverHintsCache() {
    static int32_t value = -1;
    return value;
}

int32_t& globalUiLanguageCache() {
    static int32_t value = -1;
    return value;
}

int32_t& globalUiLanguageExplicitCache() {
    static int32_t value = -1;
    return value;
}

std::filesystem::path globalUiPrefsFilePath() { return getAppDataDirectory() / "ui_prefs.cfg"; }

void ensureGlobalUiPrefsLoaded() {
    int32_t& hints = globalPopoverHintsCache();
    int32_t& language = globalUiLanguageCache();
    int32_t& isExplicit = globalUiLanguageExplicitCache();
    // Once all three caches are set, the file isn't read again.
    if (hints >= 0 && language >= 0 && isExplicit >= 0) return;

    LoadedPrefs prefs;
    prefs.language = static_cast<int32_t>(i18n::detectSystemUiLang());
    try {
        const std::filesystem::path file = globalUiPrefsFilePath();
        std::error_code ec;
        const bool regular = std::filesystem::is_regular_file(file, ec);
        // A failed size query sets `ec`, which the next check rejects.
        const std::uintmax_t size = regular ? std::filesystem::file_size(file, ec) : 0;
        if (regular && !ec && size <= kMaxPrefsFileBytes) {
            std::ifstream in(file, std::ios::binary);
            std::string line;
            while (std::getline(in, line)) applyLine(line, prefs);
        }
    } catch (...) {
        // Unreadable preferences leave the defaults.
    }
    // Only caches still at "not loaded" take the file's values.
    if (hints == -1) hints = prefs.hints;
    if (language == -1) language = prefs.language;
    if (isExplicit == -1) isExplicit = prefs.isExplicit;
}

bool saveGlobalUiPrefsToDisk() {
    // Without this, unset caches would be written as hints on and "auto", overwriting the user's
    // stored choices.
    ensureGlobalUiPrefsLoaded();
    try {
        const std::filesystem::path dir = getAppDataDirectory();
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        std::string text = "popover_hints=";
        text += globalPopoverHintsCache() != 0 ? "1" : "0";
        text += "\nui_lang=";
        // An explicit Korean choice writes "ui_lang=ko"; otherwise "auto" is stored, so that the
        // next load follows the system again.
        text += globalUiLanguageExplicitCache() == 1
                    ? i18n::langCode(i18n::clampUiLang(globalUiLanguageCache()))
                    : "auto";
        text += "\n";
        return plugin::replaceFileAtomically(dir / "ui_prefs.cfg", text);
    } catch (...) {
        return false;
    }
}

}  // namespace varnholt::plugin
