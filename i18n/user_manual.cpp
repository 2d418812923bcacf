/*
 * Looks for an installed HTML manual in a fixed list of places and, given a page, writes a copy
 * that carries the interface language in a global script variable. The search list feeds the
 * resolver, which takes the first regular file. The materializer reads a page, passes its bytes
 * through the injector and replaces the active copy in the application data folder. Once the page
 * is known to be a file, failures fall back to its own path, so the caller still has something to
 * open.
 */
#include "i18n/user_manual.h"

#include <fstream>
#include <iterator>
#include <system_error>

#if !defined(__APPLE__)
#include <dlfcn.h>
#endif

#include "presets/atomic_file.h"
#include "presets/app_data_dir.h"

namespace varnholt::plugin {
namespace {

namespace fs = std::filesystem;

// The tag lands inside a script string, so only plain tag characters pass.
bool isPlainLanguageTag(const char* tag) {
    if (tag == nullptr || tag[0] == '\0') return false;
    size_t n = 0;
    for (const char* p = tag; *p != '\0'; ++p, ++n) {
        const char c = *p;
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                        c == '_';
        // n counts the characters already accepted, so the 35th arrives with n at 34 and passes,
        // while the 36th finds 35 and fails.
        if (!ok || n >= 35) return false;
    }
    return true;
}

#if !defined(__APPLE__)
// The module file is <bundle>/Contents/<arch>/<name>.so; resources sit in
// <bundle>/Contents/Resources.
fs::path bundleResourcesManual() {
    Dl_info info{};
    // dladdr maps the address of a function in this module to the file it was loaded from, so the
    // lookup follows the bundle wherever it is installed.
    if (::dladdr(reinterpret_cast<void*>(&resolveLocalUserManualHtmlPath), &info) == 0 || info.dli_fname == nullptr)
        return {};
    const fs::path module(info.dli_fname);
    if (!module.has_parent_path()) return {};
    return module.parent_path().parent_path() / "Resources" / kUserManualFileName;
}
#endif

}  // namespace

std::vector<fs::path> userManualSearchList() {
    std::vector<fs::path> list;
#if defined(__APPLE__)
    list.emplace_back(fs::path("/Library/Application Support/Orrinwake") / kUserManualFileName);
    list.emplace_back(fs::path("/Applications/OrrinwakeLab.app/Contents/Resources") / kUserManualFileName);
#else
    if (fs::path b = bundleResourcesManual(); !b.empty()) list.push_back(std::move(b));
    list.emplace_back(fs::path("/usr/local/share/orrinwake") / kUserManualFileName);
    list.emplace_back(fs::path("/usr/share/orrinwake") / kUserManualFileName);
#endif
    list.emplace_back(getAppDataDirectory() / kUserManualFileName);
    list.emplace_back(fs::path("web/public/manual.html"));
    return list;
}

fs::path resolveLocalUserManualHtmlPath() {
    try {
        for (const fs::path& candidate : userManualSearchList()) {
            std::error_code ec;
            if (fs::is_regular_file(candidate, ec)) {
                // The last candidate is relative, so it is made absolute here; a later change of
                // working folder then can't break the result.
                const fs::path abs = fs::absolute(candidate, ec);
                return ec ? candidate : abs;
            }
        }
    } catch (...) {
    }
    return {};
}

std::string injectForcedManualLanguage(std::string_view page, const char* langTag) {
    const char* tag = isPlainLanguageTag(langTag) ? langTag : "en";
    std::string script = "<script>window.__OWK_FORCE_LANG__=\"";
    script += tag;
    script += "\";</script>";
    std::string out;
    out.reserve(page.size() + script.size());
    // The match is case-sensitive: a page with an upper-case closing head tag gets the script at
    // offset 0.
    const size_t head = page.find("</head>");
    const size_t at = head == std::string_view::npos ? 0 : head;
    out.append(page.substr(0, at));
    out.append(script);
    out.append(page.substr(at));
    return out;
}

std::string materializeLocalizedUserManualHtml(const fs::path& page, const char* langTag) {
    try {
        std::error_code ec;
        if (page.empty() || !fs::is_regular_file(page, ec)) return {};
        std::string bytes;
        {
            std::ifstream in(page, std::ios::binary);
            if (!in) return page.string();
            bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            if (in.bad()) return page.string();
        }
        if (bytes.empty()) return page.string();

        const std::string localized = injectForcedManualLanguage(bytes, langTag);
        const fs::path dir = getAppDataDirectory();
        // ec is not checked here or after the remove. An absent bridge file is normal, and a
        // folder that could not be created shows up as a failed write below.
        fs::create_directories(dir, ec);
        fs::remove(dir / kManualBridgeFileName, ec);
        const fs::path out = dir / kActiveManualFileName;
        if (!plugin::replaceFileAtomically(out, localized)) return page.string();
        return out.string();
    } catch (...) {
        return page.string();
    }
}

}  // namespace varnholt::plugin
