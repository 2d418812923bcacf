// Text from files and plug-ins on its way to the terminal: control characters
// (escape sequences, line breaks, bells) and bytes that are not UTF-8 are
// shown as \xNN, so a listing keeps one entry per line and nothing in a file
// can drive the terminal.
#pragma once

#include <string>
#include <string_view>

namespace vuru {

std::string printableText(std::string_view text);

}  // namespace vuru
