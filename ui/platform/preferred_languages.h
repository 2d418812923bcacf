#pragma once

#include <string>
#include <vector>

namespace varnholt::ui::platform {

// The user's preferred interface languages, most preferred first, as lower-case
// tags such as "de-at" or "en". Empty when nothing is configured.
std::vector<std::string> preferredLanguages();

// The same from explicit values of LANGUAGE, LC_ALL, LC_MESSAGES and LANG.
std::vector<std::string> preferredLanguagesFrom(const char* language, const char* lcAll,
                                                const char* lcMessages, const char* lang);

}  // namespace varnholt::ui::platform
