// The generated parameter reference of the offline manual.
#pragma once

#include <string>
#include <string_view>

#include "i18n/ui_lang.h"

namespace varnholt::manualgen {

// The HTML table of all 30 parameters in one language.
std::string buildParameterReference(i18n::UiLang lang);

// Replaces the text between each language's marker comments
// ("<!-- manual-gen:params:xx:begin -->" ... ":end -->") with a fresh
// reference. False (and `error` set) when a marker pair is missing.
bool rewriteParameterReferences(std::string_view page, std::string& out, std::string& error);

}  // namespace varnholt::manualgen
