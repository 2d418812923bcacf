// vuru bench: renders generated audio through one or more plug-ins and
// reports the processing cost, so plug-ins can be compared in one run.
#include <time.h>

#include <algorithm>
#include <cstdio>

#include "tools/vuru/commands.h"
#include "tools/vuru/demo_signal.h"
#include "tools/vuru/plugin_settings.h"

namespace vuru {

namespace {

struct BenchEntry {
  std::string plugin;  // empty: the default bundle
  std::string preset;
};

struct BenchResult {
  std::string name, preset;
  double cpuSeconds = 0.0;
};

// CPU time of the calling thread, not wall-clock time: waiting for the scheduler does not count,
// and neither does work a plug-in hands to threads of its own.
double threadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Loads, configures and runs one plug-in. Returns 0 with `result` filled in, or the exit code of
// fail() once the message is printed.
int benchOne(const BenchEntry& entry, const AudioData& signal, long block, const CommandContext& ctx,
             BenchResult& result) {
  std::string error;
  // The word "default" maps to the empty path, so the default bundle can also be named after other
  // --plugin options.
  auto module = openPlugin(entry.plugin == "default" ? "" : entry.plugin, ctx.exeDir, error);
  if (!module) return fail(error);
  auto plugin = HostedPlugin::create(*module, error);
  if (!plugin) return fail(error);
  if (!plugin->configure(2, signal.sampleRate, static_cast<int>(block), false, error)) return fail(error);
  result.name = plugin->classInfo().name;
  result.preset = "(as loaded)";
  if (!entry.preset.empty()) {
    int index = 0;
    if (!resolvePreset(*plugin, entry.preset, index, error) || !plugin->selectProgram(index, error)) {
      return fail(error);
    }
    result.preset = plugin->programList().programs[static_cast<std::size_t>(index)].name;
  } else if (const ProgramList list = plugin->programList(); !list.programs.empty()) {
    // No program is selected on this path; the row just shows the name of the list's first entry.
    result.preset = list.programs[0].name + " (default)";
  }
  ParameterChanges changes(64, 64);
  const auto frames = static_cast<std::int64_t>(signal.frames());
  // Half a second, or the whole signal if that is shorter: 24000 frames at 48000 Hz.
  const std::int64_t warmup = std::min<std::int64_t>(frames, static_cast<std::int64_t>(signal.sampleRate / 2));
  auto run = [&](std::int64_t from, std::int64_t to, bool timed) {
    for (std::int64_t pos = from; pos < to; pos += block) {
      const int n = static_cast<int>(std::min<std::int64_t>(block, to - pos));
      for (int c = 0; c < plugin->inputChannels(); ++c) {
        float* dst = plugin->input32(c);
        // The modulo repeats the signal's channels when the plug-in has more inputs than the
        // signal has channels.
        const auto& src = signal.channels[static_cast<std::size_t>(c) % signal.channels.size()];
        for (int i = 0; i < n; ++i) dst[i] = static_cast<float>(src[static_cast<std::size_t>(pos + i)]);
      }
      changes.clear();
      plugin->takePendingChanges(changes);
      // The clock is read after the input copy and the parameter changes, so the cost covers
      // process() alone.
      const double t0 = timed ? threadCpuSeconds() : 0.0;
      plugin->process(n, &changes);
      if (timed) result.cpuSeconds += threadCpuSeconds() - t0;
    }
  };
  // The untimed pass takes the changes still pending from set-up and any first-use work. The timed
  // pass then starts again at frame 0 on the same running plug-in, without a reset.
  run(0, warmup, false);
  run(0, frames, true);
  plugin->stop();
  return 0;
}

}  // namespace

int runBench(const std::vector<std::string>& args, const CommandContext& ctx) {
  ParsedArgs a;
  std::string error;
  if (!parseArgs(args, {"plugin", "preset", "seconds", "rate", "block"}, {}, a, error)) return usageError(error);
  if (!a.positional.empty()) return usageError("bench takes no file arguments");
  double seconds = 10.0;
  double rate = 48000.0;
  long block = 512;
  if (auto s = a.last("seconds"); s && !parseDouble(*s, 0.1, 3600.0, seconds)) {
    return usageError("--seconds must be from 0.1 to 3600, got \"" + *s + "\"");
  }
  if (auto r = a.last("rate"); r && !parseDouble(*r, 8000.0, 384000.0, rate)) {
    return usageError("--rate must be from 8000 to 384000 Hz, got \"" + *r + "\"");
  }
  if (auto b = a.last("block"); b && !parseInt(*b, 1, 8192, block)) {
    return usageError("--block must be a whole number from 1 to 8192, got \"" + *b + "\"");
  }
  // Each --preset belongs to the --plugin before it; one before any --plugin
  // belongs to the default bundle.
  std::vector<BenchEntry> entries;
  // Walks the options in command-line order, which last() and all() would lose between two names.
  // "--plugin A --preset 1 --preset 2 --plugin B" becomes the rows (A, 1), (A, 2) and (B, no
  // preset).
  for (const auto& [name, value] : a.options) {
    if (name == "plugin") {
      entries.push_back(BenchEntry{value, ""});
    } else if (name == "preset") {
      if (value.empty()) return usageError("--preset needs a program number or name (see vuru presets)");
      if (entries.empty()) entries.push_back(BenchEntry{"", ""});
      // A second preset for the same plug-in opens a new row with that plug-in repeated instead of
      // replacing the first preset.
      if (!entries.back().preset.empty()) entries.push_back(BenchEntry{entries.back().plugin, ""});
      entries.back().preset = value;
    }
  }
  if (entries.empty()) entries.push_back(BenchEntry{});

  // Generated once and shared by the entries, so each plug-in is measured on identical input.
  const AudioData signal = makeBenchSignal(rate, seconds);
  std::printf("vuru bench: %.1f s of stereo audio at %.0f Hz in blocks of %ld\n", seconds, rate, block);
  std::printf("  %-22s %-48s %10s %14s\n", "plug-in", "preset", "cpu %", "x real time");
  for (const BenchEntry& entry : entries) {
    BenchResult r;
    if (int rc = benchOne(entry, signal, block, ctx, r); rc != 0) return rc;
    // 10 s of audio that cost 0.25 s of CPU time show as 2.50 % and 40.0 times real time.
    const double percent = 100.0 * r.cpuSeconds / seconds;
    // A measured cost of zero prints as 0.0 here, which avoids a division by zero.
    const double multiple = r.cpuSeconds > 0.0 ? seconds / r.cpuSeconds : 0.0;
    std::printf("  %-22s %-48s %10.2f %14.1f\n", r.name.c_str(), r.preset.c_str(), percent, multiple);
    // Shows each row as soon as it is measured, even when stdout is a pipe and would otherwise be
    // buffered.
    std::fflush(stdout);
  }
  return 0;
}

}  // namespace vuru
