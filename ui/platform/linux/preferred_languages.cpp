/*
 * Turns the locale environment variables into an ordered list of lower-case language tags without
 * duplicates. preferredLanguages reads the environment and hands the values to
 * preferredLanguagesFrom, which holds the logic and takes plain strings. Entries of LANGUAGE come
 * first and the locale in force for messages comes last.
 */
#include "ui/platform/preferred_languages.h"

#include <algorithm>
#include <cstdlib>

namespace varnholt::ui::platform {
namespace {

// "de_AT.UTF-8@euro" -> "de-at"; "C" and "POSIX" name no language.
std::string localeToTag(std::string_view locale) {
  locale = locale.substr(0, locale.find_first_of(".@"));
  // The suffix is cut first, so "C.UTF-8" also counts as "C".
  if (locale.empty() || locale == "C" || locale == "POSIX") return {};
  std::string tag;
  for (const char c : locale) {
    if (c == '_' || c == '-') {
      tag.push_back('-');
    } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
      tag.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
    } else {
      // One other character, such as a digit, rejects the whole name: "es_419" gives no tag.
      return {};
    }
  }
  if (tag.front() == '-' || tag.back() == '-') return {};
  return tag;
}

void addUnique(std::vector<std::string>& out, std::string tag) {
  if (!tag.empty() && std::find(out.begin(), out.end(), tag) == out.end())
    out.push_back(std::move(tag));
}

// An empty variable counts as unset, so LC_ALL="" falls through to LC_MESSAGES.
bool set(const char* v) { return v && *v; }

}  // namespace

std::vector<std::string> preferredLanguagesFrom(const char* language, const char* lcAll,
                                                const char* lcMessages, const char* lang) {
  // The locale in force for messages decides whether LANGUAGE applies at all:
  // the C locale switches the list off, as gettext does.
  const char* effective = set(lcAll) ? lcAll : set(lcMessages) ? lcMessages : lang;
  const std::string effectiveTag = set(effective) ? localeToTag(effective) : std::string{};
  std::vector<std::string> out;
  if (set(language) && !effectiveTag.empty()) {
    std::string_view list(language);
    // LANGUAGE="de_AT::en" with LANG="fr_FR.UTF-8" gives de-at, en, fr-fr; the empty entry yields
    // an empty tag, which addUnique drops.
    while (!list.empty()) {
      const auto colon = list.find(':');
      addUnique(out, localeToTag(list.substr(0, colon)));
      list = colon == std::string_view::npos ? std::string_view{} : list.substr(colon + 1);
    }
  }
  addUnique(out, effectiveTag);
  return out;
}

std::vector<std::string> preferredLanguages() {
  return preferredLanguagesFrom(std::getenv("LANGUAGE"), std::getenv("LC_ALL"),
                                std::getenv("LC_MESSAGES"), std::getenv("LANG"));
}

}  // namespace varnholt::ui::platform
