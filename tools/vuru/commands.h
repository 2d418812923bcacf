// The `vuru` subcommands. Each returns the process exit code and prints its
// own one-line error.
#pragma once

#include <string>
#include <vector>

namespace vuru {

struct CommandContext {
  std::string exeDir;  // folder of the running executable, for the default bundle
};

int runRender(const std::vector<std::string>& args, const CommandContext& ctx);
int runBench(const std::vector<std::string>& args, const CommandContext& ctx);
int runInfo(const std::vector<std::string>& args, const CommandContext& ctx);
int runPresets(const std::vector<std::string>& args, const CommandContext& ctx);
int runDemo(const std::vector<std::string>& args, const CommandContext& ctx);
int runEdit(const std::vector<std::string>& args, const CommandContext& ctx);

// Prints "vuru: error: ..." and returns 1.
int fail(const std::string& message);
// Prints "vuru: warning: ..." for something done that the user did not ask for.
void warn(const std::string& message);
// Usage mistakes: prints the message and a pointer to --help, returns 2.
int usageError(const std::string& message);

}  // namespace vuru
