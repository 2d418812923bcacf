// A parameter value typed on the command line, checked before it is used. A
// plug-in's own text parser may be lenient (reading a leading number and
// skipping whatever follows) and clamps to the range, as it must; the command
// line refuses a unit the parameter does not use or trailing text, and tells
// the user when a value was clamped.
#pragma once

#include <string>

#include "tools/vuru/hosted_plugin.h"

namespace vuru {

// `text` is what the user typed, `normalized` what the plug-in made of it.
// False with `error` (the reason, without the parameter) when the text is
// not a plain value of the parameter; `clampedTo` receives the plug-in's text
// of the value used when the typed one lies outside the range.
bool checkValueText(const HostedPlugin& plugin, const ParameterDescription& p, const std::string& text,
                    double normalized, std::string& error, std::string& clampedTo);

}  // namespace vuru
