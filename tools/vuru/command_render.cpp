// vuru render IN OUT: runs a file through the plug-in offline, as a DAW's
// export does, with the plug-in's latency compensated and its tail kept.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tools/vuru/audio_file.h"
#include "tools/vuru/automation.h"
#include "tools/vuru/commands.h"
#include "tools/vuru/plugin_settings.h"
#include "tools/vuru/preset_commands.h"
#include "tools/vuru/progress_bar.h"

namespace vuru {

namespace {

// Limits only the tail the plug-in reports. An endless tail is 4294967295 samples, over 24 hours
// of audio at 48000 Hz, so "auto" needs a ceiling; an explicit --tail may go up to
// kMaxTailSeconds.
constexpr double kMaxAutoTailSeconds = 30.0;
constexpr double kMaxTailSeconds = 3600.0;

struct RenderOptions {
  ParsedArgs args;
  std::string input, output, plugin, preset, stateIn, stateOut, tail = "auto";
  std::vector<std::string> sets, automations;
  long block = 512;
  bool doublePrecision = false;
  double tempo = 120.0;
};

// Fills `o` and returns 0, or prints the problem and returns the usage exit code. --tail is only
// stored as text here; runRender converts it.
int parseRenderOptions(const std::vector<std::string>& args, RenderOptions& o) {
  ParsedArgs& a = o.args;
  std::string error;
  if (!parseArgs(args,
                 {"plugin", "preset", kPresetFileOption, kPresetTextOption, "state", "save-state", "set", "automate",
                  "block", "tail", "tempo"},
                 {"double"}, a, error)) {
    return usageError(error);
  }
  const int sources = (a.has("preset") ? 1 : 0) + (a.has(kPresetFileOption) ? 1 : 0) + (a.has(kPresetTextOption) ? 1 : 0);
  if (sources > 1) return usageError("give at most one of --preset, --preset-file and --preset-text");
  if (a.positional.size() != 2) return usageError("render needs an input and an output file");
  o.input = a.positional[0];
  o.output = a.positional[1];
  o.plugin = a.last("plugin").value_or("");
  o.preset = a.last("preset").value_or("");
  o.stateIn = a.last("state").value_or("");
  o.stateOut = a.last("save-state").value_or("");
  // Once value_or("") has run, an empty value looks the same as a missing option. Refusing it here
  // keeps something like --state "" from being silently ignored.
  for (const char* name : {"preset", "state", "save-state"}) {
    if (auto v = a.last(name); v && v->empty()) return usageError(std::string("--") + name + " needs a value, got \"\"");
  }
  o.sets = a.all("set");
  o.automations = a.all("automate");
  o.doublePrecision = a.has("double");
  o.tail = a.last("tail").value_or("auto");
  if (auto b = a.last("block"); b && !parseInt(*b, 1, 8192, o.block)) {
    return usageError("--block must be a whole number from 1 to 8192, got \"" + *b + "\"");
  }
  if (auto t = a.last("tempo"); t && !parseDouble(*t, 20.0, 999.0, o.tempo)) {
    return usageError("--tempo must be from 20 to 999 BPM, got \"" + *t + "\"");
  }
  return 0;
}

// File channels to plug-in input channels: copy, duplicate a mono file, or
// average a stereo file into a mono input.
template <class T>
void fillInput(HostedPlugin& plugin, const AudioData& in, std::int64_t start, int n,
               T* (HostedPlugin::*channel)(int)) {
  // Relies on one of three layouts: equal channel counts, a mono file, or a file with at least two
  // channels, since the last branch reads channels 0 and 1.
  const int pluginCh = plugin.inputChannels();
  const std::size_t fileCh = in.channels.size();
  const std::int64_t frames = static_cast<std::int64_t>(in.frames());
  for (int c = 0; c < pluginCh; ++c) {
    // `channel` is a pointer to input32 or input64, so one loop serves both sample formats.
    T* dst = (plugin.*channel)(c);
    for (int i = 0; i < n; ++i) {
      const std::int64_t f = start + i;
      double v = 0.0;
      // Past the end of the file the input is silence, which pushes out the delayed samples and
      // the tail.
      if (f < frames) {
        const auto fi = static_cast<std::size_t>(f);
        if (fileCh == static_cast<std::size_t>(pluginCh)) {
          v = in.channels[static_cast<std::size_t>(c)][fi];
        } else if (fileCh == 1) {
          v = in.channels[0][fi];
        } else {
          // Left 0.5 and right 0.1 give 0.3; halving keeps two full-scale channels from exceeding
          // full scale.
          v = 0.5 * (in.channels[0][fi] + in.channels[1][fi]);
        }
      }
      dst[i] = static_cast<T>(v);
    }
  }
}

}  // namespace

int runRender(const std::vector<std::string>& args, const CommandContext& ctx) {
  RenderOptions o;
  if (int rc = parseRenderOptions(args, o); rc != 0) return rc;
  std::string error;
  // Path clashes and the output format are checked before any audio is read, so a bad command
  // fails at once and not after a long render.
  if (samePath(o.input, o.output)) return fail("the output " + o.output + " is the input file");
  if (!o.stateOut.empty() && (samePath(o.stateOut, o.input) || samePath(o.stateOut, o.output))) {
    return fail("--save-state " + o.stateOut + " would overwrite an audio file of this render");
  }
  if (outputFormatFor(o.output, error) == 0) return fail(error);
  // Negative stands for "auto"; parseDouble accepts nothing below 0, so the two cannot be
  // confused.
  double tailSeconds = -1.0;
  if (o.tail != "auto" && !parseDouble(o.tail, 0.0, kMaxTailSeconds, tailSeconds)) {
    return usageError("--tail must be auto or seconds from 0 to 3600, got \"" + o.tail + "\"");
  }

  AudioData in;
  std::string truncated;
  // An input that ends early is still rendered; `truncated` then carries the text of a warning.
  if (!readAudioFile(o.input, in, error, &truncated)) return fail(error);
  if (!truncated.empty()) warn(truncated);
  std::vector<std::uint8_t> state;
  if (o.args.has("state") && !readStateFile(o.stateIn, state, error)) return fail(error);

  auto module = openPlugin(o.plugin, ctx.exeDir, error);
  if (!module) return fail(error);
  auto plugin = HostedPlugin::create(*module, error);
  if (!plugin) return fail(error);
  const int fileChannels = static_cast<int>(in.channels.size());
  if (!plugin->configure(fileChannels, in.sampleRate, static_cast<int>(o.block), o.doublePrecision, error)) {
    return fail(error);
  }
  plugin->setTempo(o.tempo);

  // Settings in the order a user makes them: whole state, preset, single values.
  if (!state.empty() && !plugin->loadState(state, error)) return fail(o.stateIn + ": " + error);
  if (o.args.has("preset")) {
    int index = 0;
    if (!resolvePreset(*plugin, o.preset, index, error) || !plugin->selectProgram(index, error)) {
      return fail(error);
    }
  }
  std::string presetName;
  if (!applyPresetSourceOptions(*plugin, o.args, presetName, error)) return fail(error);
  // Applied in command-line order and after any preset, so a later --set for the same parameter
  // has the last word.
  for (const std::string& s : o.sets) {
    if (!applySetting(*plugin, s, error)) return fail(error);
  }
  // The plug-in takes the settings, and restarts if they move its latency,
  // before the latency and tail are read.
  plugin->flushPendingChanges();
  const std::int64_t latency = plugin->latencySamples();
  std::int64_t tail = 0;
  if (tailSeconds >= 0.0) {
    // Half a second at 44100 Hz is 22050 samples.
    tail = static_cast<std::int64_t>(std::llround(tailSeconds * in.sampleRate));
  } else {
    // The comparison is made in double, where the largest reported count is still exact. At 48000
    // Hz the ceiling is 1440000 samples.
    const double reported = static_cast<double>(plugin->tailSamples());
    tail = static_cast<std::int64_t>(std::min(reported, kMaxAutoTailSeconds * in.sampleRate));
  }
  // Latest time an automation point may have: the end of the written file, tail included and
  // latency left out.
  const std::int64_t outFramesForTimes = static_cast<std::int64_t>(in.frames()) + tail;

  std::vector<AutomationLane> lanes;
  for (const std::string& text : o.automations) {
    AutomationText parsed;
    if (!parseAutomationText(text, parsed, error)) return usageError(error);
    const ParameterDescription* p = resolveParameter(*plugin, parsed.parameter, error);
    if (p == nullptr) return fail(error);
    // Two lanes for one parameter would both add points to the same blocks and pull the value back
    // and forth, so the second is refused. The comparison uses the resolved id, which also catches
    // one parameter written in two ways.
    for (const auto& lane : lanes) {
      if (lane.id() == p->id) return fail("\"" + p->title + "\" is automated twice");
    }
    std::vector<AutomationPoint> points;
    for (const auto& [timeText, valueText] : parsed.points) {
      AutomationPoint point{};
      if (!parseTimeToSamples(timeText, in.sampleRate, outFramesForTimes, point.sample, error)) return fail(error);
      if (!resolveValue(*plugin, *p, valueText, point.value, error)) return fail(error);
      points.push_back(point);
    }
    lanes.emplace_back(p->id, std::move(points));
  }

  const std::int64_t inputFrames = static_cast<std::int64_t>(in.frames());
  const std::int64_t outFrames = inputFrames + tail;
  // The plug-in has to run `latency` samples longer than the file it produces. With 48000 input
  // frames, a tail of 4800 and a latency of 512, it processes 53312 samples and 52800 are written.
  const std::int64_t total = outFrames + latency;
  const int outCh = plugin->outputChannels();

  AudioData out;
  out.sampleRate = in.sampleRate;
  // Allocated in full up front, so the loop below can store by index.
  out.channels.assign(static_cast<std::size_t>(outCh), std::vector<double>(static_cast<std::size_t>(outFrames)));

  ParameterChanges changes(64, 4096);
  ProgressBar progress("rendering " + o.output, total);
  for (std::int64_t pos = 0; pos < total; pos += o.block) {
    // The last block is cut to what is left: 53312 samples in blocks of 512 make 104 full blocks
    // and one of 64.
    const int n = static_cast<int>(std::min<std::int64_t>(o.block, total - pos));
    // Emptied for each block, since the points are offsets within one block and would otherwise be
    // sent again. Pending settings go in before the automation.
    changes.clear();
    plugin->takePendingChanges(changes);
    // Automation is timed against the input: a point for input time t reaches
    // the plug-in `latency` samples later, where that input leaves it.
    for (auto& lane : lanes) lane.addBlockPoints(pos - latency, n, kAutomationRampStep, changes);
    if (o.doublePrecision) {
      fillInput<double>(*plugin, in, pos, n, &HostedPlugin::input64);
    } else {
      fillInput<float>(*plugin, in, pos, n, &HostedPlugin::input32);
    }
    plugin->process(n, &changes);
    // The first `latency` samples are the plug-in's delay, not output.
    for (int i = 0; i < n; ++i) {
      // With a latency of 512 and blocks of 512, the first block yields nothing and the second
      // starts at output frame 0. The largest index is total - 1 - latency, which is outFrames -
      // 1, so the writes stay inside the buffer.
      const std::int64_t f = pos + i - latency;
      if (f < 0) continue;
      for (int c = 0; c < outCh; ++c) {
        out.channels[static_cast<std::size_t>(c)][static_cast<std::size_t>(f)] =
            o.doublePrecision ? plugin->output64(c)[i] : static_cast<double>(plugin->output32(c)[i]);
      }
    }
    // Progress counts processed samples, latency included, to match the total the bar was given.
    progress.update(pos + n);
  }
  progress.finish();

  // Every output is complete before any existing file is replaced.
  StagedOutput audioOut;
  StagedOutput stateOut;
  // Staging prepares the audio under its final name's control but does not yet put it in place;
  // that waits for commitAll.
  if (!stageAudioFile(o.output, out, audioOut, error)) return fail(error);
  if (!o.stateOut.empty()) {
    std::vector<std::uint8_t> saved;
    // Taken after the last block, so the file describes the plug-in as the render left it, not as
    // it was set up.
    if (!plugin->saveState(saved, error) || !stageWholeFile(o.stateOut, saved, stateOut, error)) return fail(error);
  }
  // Without --save-state, `stateOut` was never staged and is passed along empty.
  if (!commitAll({&audioOut, &stateOut}, error)) return fail(error);
  plugin->stop();
  // The summary is for a person at a terminal; when stderr is redirected it is left out. The
  // duration is that of the written file, tail included.
  if (::isatty(STDERR_FILENO) == 1) {
    std::fprintf(stderr, "wrote %s: %.2f s, %d channel%s at %.0f Hz through %s\n", o.output.c_str(),
                 static_cast<double>(outFrames) / in.sampleRate, outCh, outCh == 1 ? "" : "s", in.sampleRate,
                 plugin->classInfo().name.c_str());
  }
  return 0;
}

}  // namespace vuru
