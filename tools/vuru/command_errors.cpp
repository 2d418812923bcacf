/*
 * Prints errors and warnings to stderr and supplies the exit codes: 1 for failed work, 2 for wrong
 * usage.
 */
#include <cstdio>

#include "tools/vuru/commands.h"

namespace vuru {

int fail(const std::string& message) {
  std::fprintf(stderr, "vuru: error: %s\n", message.c_str());
  return 1;
}

void warn(const std::string& message) { std::fprintf(stderr, "vuru: warning: %s\n", message.c_str()); }

int usageError(const std::string& message) {
  std::fprintf(stderr, "vuru: error: %s (see vuru --help)\n", message.c_str());
  return 2;
}

}  // namespace vuru
