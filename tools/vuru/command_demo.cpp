// vuru demo OUT: writes the built-in demo signal (plucks and drums).
#include "tools/vuru/audio_file.h"
#include "tools/vuru/cli_args.h"
#include "tools/vuru/commands.h"
#include "tools/vuru/demo_signal.h"

namespace vuru {

// Returns 0 on success, the usageError() code for bad arguments and the fail() code when the file
// cannot be written.
int runDemo(const std::vector<std::string>& args, const CommandContext&) {
  ParsedArgs a;
  std::string error;
  if (!parseArgs(args, {"seconds", "rate"}, {}, a, error)) return usageError(error);
  if (a.positional.size() != 1) return usageError("demo needs one output file");
  double seconds = 8.0;
  double rate = 48000.0;
  // Without the option, parseDouble is not called and the default of 8 seconds stands.
  if (auto s = a.last("seconds"); s && !parseDouble(*s, 0.1, 600.0, seconds)) {
    return usageError("--seconds must be from 0.1 to 600, got \"" + *s + "\"");
  }
  if (auto r = a.last("rate"); r && !parseDouble(*r, kMinSampleRate, kMaxSampleRate, rate)) {
    return usageError("--rate must be from 8000 to 384000 Hz, got \"" + *r + "\"");
  }
  // The output path is first used here, so a usage error leaves an existing file untouched.
  if (!writeAudioFile(a.positional[0], makeDemoSignal(rate, seconds), error)) return fail(error);
  return 0;
}

}  // namespace vuru
