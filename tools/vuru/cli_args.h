// Command-line arguments for the `vuru` subcommands: options keep their order
// (several --set, --automate or --plugin may be given) and accept both
// "--name VALUE" and "--name=VALUE".
#pragma once

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vuru {

struct ParsedArgs {
  std::vector<std::string> positional;
  std::vector<std::pair<std::string, std::string>> options;  // name without dashes, value

  bool has(const std::string& name) const;
  // The last value given for an option.
  std::optional<std::string> last(const std::string& name) const;
  std::vector<std::string> all(const std::string& name) const;
};

// `valued` options take a value, `flags` do not. Unknown options are errors.
bool parseArgs(const std::vector<std::string>& args, const std::set<std::string>& valued,
               const std::set<std::string>& flags, ParsedArgs& out, std::string& error);

bool parseInt(const std::string& text, long min, long max, long& value);
bool parseDouble(const std::string& text, double min, double max, double& value);

}  // namespace vuru
