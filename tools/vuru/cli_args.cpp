/*
 * Sorts a subcommand's arguments into positionals and name/value options, then answers queries
 * about them and converts their text to range-checked numbers. parseArgs keeps options in
 * command-line order, which is what lets last() return the final occurrence and all() return
 * repeats in sequence. The number parsers write their result only on success, so a caller's
 * default survives when they refuse the text.
 */
#include "tools/vuru/cli_args.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace vuru {

bool ParsedArgs::has(const std::string& name) const {
  for (const auto& o : options) {
    if (o.first == name) return true;
  }
  return false;
}

std::optional<std::string> ParsedArgs::last(const std::string& name) const {
  std::optional<std::string> value;
  for (const auto& o : options) {
    if (o.first == name) value = o.second;
  }
  return value;
}

std::vector<std::string> ParsedArgs::all(const std::string& name) const {
  std::vector<std::string> values;
  for (const auto& o : options) {
    if (o.first == name) values.push_back(o.second);
  }
  return values;
}

bool parseArgs(const std::vector<std::string>& args, const std::set<std::string>& valued,
               const std::set<std::string>& flags, ParsedArgs& out, std::string& error) {
  out = ParsedArgs{};
  bool onlyPositional = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // "-" alone stays positional, but "-5" is refused as an option unless "--" came before it.
    if (onlyPositional || a.size() < 3 || a.compare(0, 2, "--") != 0) {
      if (a == "--") {
        onlyPositional = true;
        continue;
      }
      if (!onlyPositional && a.size() > 1 && a[0] == '-' && a != "-") {
        error = "unknown option " + a;
        return false;
      }
      out.positional.push_back(a);
      continue;
    }
    std::string name = a.substr(2);
    std::optional<std::string> value;
    // Only the first '=' splits: "--set=A=B" gives the name "set" and the value "A=B", and
    // "--set=" gives an empty value that still counts as given.
    if (const auto eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    if (flags.count(name)) {
      if (value) {
        error = "option --" + name + " takes no value";
        return false;
      }
      out.options.emplace_back(name, "");
    } else if (valued.count(name)) {
      if (!value) {
        if (i + 1 >= args.size()) {
          error = "option --" + name + " needs a value";
          return false;
        }
        // The next argument is taken as it stands, even if it begins with "--".
        value = args[++i];
      }
      out.options.emplace_back(name, *value);
    } else {
      error = "unknown option --" + name;
      return false;
    }
  }
  return true;
}

bool parseInt(const std::string& text, long min, long max, long& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text.c_str(), &end, 10);
  // errno catches values too large for long, and the check of *end rejects trailing text such as
  // "12x".
  if (errno != 0 || end == text.c_str() || *end != 0 || v < min || v > max) return false;
  value = v;
  return true;
}

bool parseDouble(const std::string& text, double min, double max, double& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // NaN would pass both range comparisons, so the finite test has to come with them.
  if (end == text.c_str() || *end != 0 || !std::isfinite(v) || v < min || v > max) return false;
  value = v;
  return true;
}

}  // namespace vuru
