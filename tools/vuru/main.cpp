// vuru: a command-line VST 3 host. It loads plug-ins only through their
// module entry points and the VST 3 interfaces, as a DAW does.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/vuru/audio_file.h"
#include "tools/vuru/commands.h"
#include "tools/vuru/preset_commands.h"

namespace {

// The raw string goes out exactly as typed, line breaks and quotes included. Nothing ties it to
// the dispatch in main, so a new command or option has to be added here by hand as well.
constexpr const char* kUsage = R"(usage: vuru COMMAND [OPTIONS]

  vuru render IN OUT [options]   run an audio file through a VST 3 effect
      --plugin PATH.vst3         plug-in bundle (default: ORRINWAKE Vuru beside vuru,
                                 else in ~/.vst3, else in /usr/lib/vst3)
      --preset N|NAME            factory program by index (see vuru presets) or name
      --preset-file F.owkpreset  a user preset file instead
      --preset-text TEXT         a preset's clipboard text instead
      --state FILE               load a saved plug-in state first
      --save-state FILE          save the plug-in state after the render
      --set "NAME=VALUE"         set a parameter, e.g. --set "Reverb Decay=4.5 s"
      --automate "NAME:T=V,..."  automate a parameter, e.g.
                                 --automate "Dry / Wet Mix:0s=0%,4s=100%"
      --block N                  samples per process call (default 512)
      --double                   64-bit processing
      --tail auto|SECONDS        extra output after the input (default auto: the
                                 plug-in's reported tail, at most 30 s)
      --tempo BPM                host tempo (default 120)
    IN: mono or stereo WAV, FLAC or AIFF, 8 to 384 kHz. OUT: .wav (32-bit float),
    .flac or .aiff (24-bit), with the plug-in's output channels, latency removed.

  vuru bench [--plugin B [--preset P]]... [--seconds N] [--rate R] [--block N]
                                 CPU cost per plug-in as percent of one core and
                                 as a multiple of real time; --plugin default
                                 names the default bundle
  vuru info [--plugin B] [--rate R] [--preset P]
                                 classes, buses, latency, tail and parameters
  vuru presets [--plugin B]      the program list with categories
  vuru presets --user [--plugin B]
                                 user presets and factory programs with
                                 categories and favourites
  vuru save-preset NAME [--category TEXT] [--state F | --preset P | --preset-file F
                    | --preset-text T] [--set "NAME=VALUE"]...
                                 save a user preset file
  vuru preset-text [--name TEXT] [same sources and --set]
                                 print the clipboard text of a preset
  vuru demo OUT [--seconds N] [--rate R]
                                 write the built-in demo signal (plucks and drums)
  vuru edit [--plugin B] [--preset P | --preset-file F | --preset-text T]
            [--state F] [--save-state F] [--scale S] [--input FILE]
            [--close-after SECONDS]
                                 the plug-in's editor in a window of its own while
                                 a quiet demo loop (or FILE, looped) plays through
                                 it; --scale S asks for S times the size it opens
                                 at; --save-state writes the state on close
)";

// Reads the link the kernel keeps to the running binary, which also works when the shell found
// vuru through PATH and argv[0] holds no folder. Only if that fails is argv[0] resolved against
// the current directory. If both fail the result is an empty string, which defaultBundleCandidates
// takes as having no executable folder to search.
std::string executableDir(const char* argv0) {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) exe = std::filesystem::absolute(argv0, ec);
  return exe.parent_path().string();
}

// Cleans up, then lets the signal end the process after all: with the default action restored,
// raising it again makes the parent see a death by that signal, not an ordinary exit. The cleanup
// has to come first because nothing here runs after that.
extern "C" void onInterrupt(int sig) {
  vuru::removePendingTemporaryFile();
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

}  // namespace

int main(int argc, char** argv) {
  // Installed before any command is dispatched, so an interruption at any point of a command's
  // work goes through the same cleanup.
  std::signal(SIGINT, onInterrupt);
  std::signal(SIGTERM, onInterrupt);
  std::signal(SIGHUP, onInterrupt);
  // A missing command is an error, so the text goes to stderr with status 2, while a request for
  // help below prints it to stdout with status 0. Returning here also guarantees that argv[1]
  // exists and that argv + 2 is no further than the end of the array.
  if (argc < 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string command = argv[1];
  // Commands see only what follows their own name: "vuru render a.wav b.wav" passes {"a.wav",
  // "b.wav"}, and "vuru info" passes an empty list.
  const std::vector<std::string> args(argv + 2, argv + argc);
  const vuru::CommandContext ctx{executableDir(argv[0])};
  // Only the first word is compared, so "vuru render --help" reaches runRender with "--help" among
  // its arguments.
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  try {
    if (command == "render") return vuru::runRender(args, ctx);
    if (command == "bench") return vuru::runBench(args, ctx);
    if (command == "info") return vuru::runInfo(args, ctx);
    // One command word covers two listings. The arguments choose between them and are handed on
    // whole, so the chosen function still finds "--user" in its list.
    if (command == "presets") {
      return vuru::wantsUserPresets(args) ? vuru::runUserPresets(args, ctx) : vuru::runPresets(args, ctx);
    }
    if (command == "save-preset") return vuru::runSavePreset(args, ctx);
    if (command == "preset-text") return vuru::runPresetText(args, ctx);
    if (command == "demo") return vuru::runDemo(args, ctx);
    if (command == "edit") return vuru::runEdit(args, ctx);
  } catch (const std::exception& e) {
    // An exception doesn't pass through onInterrupt, so the same cleanup is repeated here before
    // the message is reported.
    vuru::removePendingTemporaryFile();
    return vuru::fail(e.what());
  }
  // Reached only when no name matched, since each match returns its command's status and the
  // handler above returns too.
  return vuru::usageError("unknown command \"" + command + "\"");
}
