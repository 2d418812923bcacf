// The `vuru` program as a user runs it: clear one-line errors that leave
// files alone, settings and state on the command line, automation timing,
// and hosting plug-ins other than ours.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "tests/tools/vuru_runner.h"

using vuru_test::readAudio;
using vuru_test::runVuru;
using vuru_test::TempDir;
using vuru_test::writeDemo;

namespace {

// Reads the bytes unchanged. A file that can't be opened yields an empty string instead of an
// error, so comparing the result with known text also fails when the file has been deleted.
std::string fileContents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The temporary stream is destroyed at the end of the statement, which flushes and closes the
// file, so the text is on disk before a later `vuru` process opens it. Any earlier content is
// truncated.
void writeText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// Makes a 16-bit WAV of exactly 1000 frames whatever the rate or channel count, every sample being
// 1000 (about 0.03 of full scale). Callers rely on that frame count. The ASSERT returns only from
// this helper; the calling test still goes on to its next line.
void writeTone(const std::string& path, int channels, int rate) {
  SF_INFO info{};
  info.channels = channels;
  info.samplerate = rate;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr);
  // The buffer holds interleaved samples while sf_writef_short counts frames: three channels need
  // 3000 shorts for the 1000 frames written below.
  std::vector<short> frames(static_cast<std::size_t>(channels) * 1000, 1000);
  sf_writef_short(f, frames.data(), 1000);
  sf_close(f);
}

// Counts newline characters, so text without a final newline counts one less than it shows.
// Expecting 1 for an error message therefore also requires the message to end its line.
int lineCount(const std::string& s) {
  int n = 0;
  for (char c : s) n += c == '\n';
  return n;
}

// Looks only in the system-wide VST 3 folder, the same place the hosting test loads its bundles
// from.
bool hasZam(const char* name) {
  return std::filesystem::exists(std::string("/usr/lib/vst3/") + name + ".vst3");
}

}  // namespace

TEST(VuruCli, BadInputGivesOneClearLineAndLeavesFilesAlone) {
  TempDir dir;
  const std::string demo = writeDemo(dir, "demo.wav", 48000, 0.5);
  const std::string existing = dir.path("existing.wav");
  writeText(existing, "keep me");
  writeText(dir.path("notes.txt"), "not audio");
  writeTone(dir.path("three.wav"), 3, 48000);
  writeTone(dir.path("slow.wav"), 1, 4000);
  const std::string plugin = vuru_test::bundlePath();
  // One command line that must fail. Most cases name `existing` as the output, so a render that
  // opened its output before checking the arguments would destroy the marker text.
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> messages;  // all must appear in the one line
  } cases[] = {
      {{"render", dir.path("missing.wav"), existing}, {"missing.wav", "no such file"}},
      {{"render", dir.path(""), existing}, {"folder"}},
      {{"render", dir.path("notes.txt"), existing}, {"not a supported audio file"}},
      {{"render", dir.path("three.wav"), existing}, {"3 channels", "mono and stereo"}},
      {{"render", dir.path("slow.wav"), existing}, {"4000 Hz", "8000 to 384000"}},
      {{"render", demo, dir.path("out.mp3")}, {"unsupported output format", ".mp3"}},
      {{"render", demo, demo}, {"is the input file"}},
      {{"render", demo, dir.path("./demo.wav")}, {"is the input file"}},
      {{"render", demo, existing, "--plugin", plugin, "--set", "Reverb Decai=2 s"},
       {"unknown parameter \"Reverb Decai\"", "closest", "\"Reverb Decay\""}},
      {{"render", demo, existing, "--plugin", plugin, "--set", "Routing Mode=sideways"},
       {"\"Routing Mode\" does not accept \"sideways\"", "choices", "\"Mode B: Pure Circuit\"",
        "\"Mode A2: 1024-Mode Steel Plate\""}},
      {{"render", demo, existing, "--plugin", plugin, "--set", "Preamp Drive=loud"},
       {"does not accept \"loud\"", "range 0.0 dB to 30.0 dB"}},
      {{"render", demo, existing, "--plugin", plugin, "--set", "Reverb Decay"}, {"NAME=VALUE"}},
      {{"render", demo, existing, "--plugin", plugin, "--preset", "Nonexistent Cathedral"},
       {"unknown preset", "closest"}},
      {{"render", demo, existing, "--plugin", plugin, "--preset", "Plate"}, {"ambiguous"}},
      {{"render", demo, existing, "--plugin", plugin, "--preset", "72"}, {"out of range (0 to 71)"}},
      {{"render", demo, existing, "--plugin", plugin, "--automate", "Dry / Wet Mix:0s=0%,1s=loads"},
       {"does not accept \"loads\""}},
      {{"render", demo, existing, "--plugin", plugin, "--automate", "Dry / Wet Mix"}, {"NAME:TIME=VALUE"}},
      {{"render", demo, existing, "--plugin", plugin, "--state", dir.path("notes.txt")}, {"refused the state"}},
      {{"render", demo, existing, "--plugin", dir.path("Nothing.vst3")}, {"plug-in not found"}},
      {{"render", demo, existing, "--plugin", dir.path("")}, {"not a VST 3 bundle"}},
      {{"render", demo, existing, "--block", "0"}, {"--block"}},
      {{"render", demo, existing, "--tail", "forever"}, {"--tail"}},
      {{"render", demo}, {"input and an output"}},
      {{"render", demo, existing, "--frobnicate"}, {"unknown option --frobnicate"}},
      {{"transmogrify"}, {"unknown command"}},
  };
  // The cases share one folder and one `existing` file, which is not rewritten between runs, so
  // damage done by one case shows up in that case and in those after it.
  for (const Case& c : cases) {
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    SCOPED_TRACE(shown);
    const auto r = runVuru(c.args);
    EXPECT_NE(r.exitCode, 0);
    EXPECT_EQ(lineCount(r.err), 1) << r.err;
    // rfind with position 0 can match only at the very start, which makes this a "begins with"
    // check; the prefix appearing later in the line would not pass.
    EXPECT_EQ(r.err.rfind("vuru: error: ", 0), 0u) << r.err;
    for (const std::string& m : c.messages) EXPECT_NE(r.err.find(m), std::string::npos) << r.err;
    EXPECT_EQ(fileContents(existing), "keep me");
  }
  // No temporary file was left behind by any failed render.
  for (const std::string& name : dir.entries()) EXPECT_EQ(name.find(".vuru-"), std::string::npos) << name;
}

TEST(VuruCli, RenderWritesTheFileQuietlyWithTheTailAndReplacesAnOldOne) {
  TempDir dir;
  const std::string demo = writeDemo(dir, "demo.wav", 48000, 0.5);
  const std::string out = dir.path("out.flac");
  // Puts a file that is not audio at the output path, so the render has to replace it; readAudio
  // below would not find the expected frames in the old text.
  writeText(out, "old");
  const auto r = runVuru({"render", demo, out, "--plugin", vuru_test::bundlePath(), "--tail", "0.25"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "") << "no progress bar when stderr is not a terminal";
  EXPECT_EQ(r.out, "");
  const vuru::AudioData data = readAudio(out);
  EXPECT_EQ(data.sampleRate, 48000.0);
  ASSERT_EQ(data.channels.size(), 2u);
  // 0.5 s at 48000 Hz is 24000 frames and the 0.25 s tail adds 12000, so 36000 in all. Latency
  // must not lengthen the file.
  EXPECT_EQ(data.frames(), 24000u + 12000u);
}

TEST(VuruCli, MonoInputGivesStereoOutput) {
  TempDir dir;
  writeTone(dir.path("mono.wav"), 1, 44100);
  // With a zero tail the output must have exactly the 1000 frames that writeTone made, so both the
  // channel count and the length can be checked exactly.
  const auto r = runVuru({"render", dir.path("mono.wav"), dir.path("out.wav"), "--plugin",
                          vuru_test::bundlePath(), "--tail", "0"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const vuru::AudioData data = readAudio(dir.path("out.wav"));
  EXPECT_EQ(data.channels.size(), 2u);
  EXPECT_EQ(data.frames(), 1000u);
}

TEST(VuruCli, SavedStateReproducesTheRender) {
  TempDir dir;
  const std::string demo = writeDemo(dir, "demo.wav", 48000, 0.75);
  const std::string plugin = vuru_test::bundlePath();
  // Starts from program 2 and overrides two parameters, so the saved state differs from what the
  // program alone would give.
  auto first = runVuru({"render", demo, dir.path("a.wav"), "--plugin", plugin, "--preset", "2", "--set",
                        "Reverb Decay=4.5 s", "--set", "Dry / Wet Mix=70%", "--tail", "0.25", "--save-state",
                        dir.path("state.bin")});
  ASSERT_EQ(first.exitCode, 0) << first.err;
  // Pins the size of the saved state; a change to the state layout that alters its length has to
  // be matched here.
  EXPECT_EQ(std::filesystem::file_size(dir.path("state.bin")), 480u);
  // Passes neither --preset nor --set, so the state file alone has to carry the settings across.
  auto second = runVuru({"render", demo, dir.path("b.wav"), "--plugin", plugin, "--state", dir.path("state.bin"),
                         "--tail", "0.25"});
  ASSERT_EQ(second.exitCode, 0) << second.err;
  // The control render: the same program without the two overrides. If it matched the first
  // render, equality of the first two would prove nothing about the settings.
  auto plain = runVuru({"render", demo, dir.path("c.wav"), "--plugin", plugin, "--preset", "2", "--tail", "0.25"});
  ASSERT_EQ(plain.exitCode, 0) << plain.err;
  const auto a = readAudio(dir.path("a.wav"));
  const auto b = readAudio(dir.path("b.wav"));
  const auto c = readAudio(dir.path("c.wav"));
  // Compares every sample for exact equality, without a tolerance, so repeated renders with the
  // same settings have to be deterministic.
  EXPECT_EQ(a.channels, b.channels);
  EXPECT_NE(a.channels, c.channels) << "the settings must have changed the sound";
}

TEST(VuruCli, AutomationStepLandsOnItsInputSample) {
  // Mix held at 0 %, then a step to 100 % at 0.5 s: the rendered file (with
  // the plug-in's latency removed) first differs from the all-dry render at
  // exactly that sample.
  TempDir dir;
  const std::string demo = writeDemo(dir, "demo.wav", 48000, 1.0);
  const std::string plugin = vuru_test::bundlePath();
  // Both latency modes must put the step on the same sample; a delay left in the file, or
  // automation shifted by it, would show up as a different index in one of them.
  for (const char* latencyMode : {"Linear-Phase HQ", "Zero-Latency Live (0 smp)"}) {
    SCOPED_TRACE(latencyMode);
    // The parameter's own name goes left of the equals sign and the choice right of it, as in
    // "Zero-Latency Live=Linear-Phase HQ".
    const std::string mode = std::string("Zero-Latency Live=") + latencyMode;
    auto dry = runVuru({"render", demo, dir.path("dry.wav"), "--plugin", plugin, "--set", mode, "--set",
                        "Dry / Wet Mix=0%", "--tail", "0"});
    // Two points share the time 0.5 s: the first holds the mix at 0 % up to there, the second
    // makes it jump to 100 %. Their order matters.
    auto step = runVuru({"render", demo, dir.path("step.wav"), "--plugin", plugin, "--set", mode, "--automate",
                         "Dry / Wet Mix:0s=0%,0.5s=0%,0.5s=100%", "--tail", "0"});
    ASSERT_EQ(dry.exitCode, 0) << dry.err;
    ASSERT_EQ(step.exitCode, 0) << step.err;
    const auto a = readAudio(dir.path("dry.wav"));
    const auto b = readAudio(dir.path("step.wav"));
    ASSERT_EQ(a.frames(), b.frames());
    // The frame count stands for "no difference found". The loop runs only while `first` still has
    // that value, so it stops at the earliest mismatch in either channel.
    std::size_t first = a.frames();
    for (std::size_t i = 0; i < a.frames() && first == a.frames(); ++i) {
      if (a.channels[0][i] != b.channels[0][i] || a.channels[1][i] != b.channels[1][i]) first = i;
    }
    // 0.5 s at 48000 Hz is frame 24000. Identical files would leave 48000 here and fail too.
    EXPECT_EQ(first, 24000u);
  }
}

TEST(VuruCli, InfoPresetsAndBenchDescribeThePlugin) {
  // Without --plugin the bundle of this build is found beside the program.
  const auto presets = runVuru({"presets"});
  ASSERT_EQ(presets.exitCode, 0) << presets.err;
  EXPECT_NE(presets.out.find("ORRINWAKE Vuru: Factory Presets (72 programs)"), std::string::npos);
  EXPECT_NE(presets.out.find("01. 1957 Broadcast Vocal Steel Plate"), std::string::npos);
  EXPECT_NE(presets.out.find("Mix Bus & Iron"), std::string::npos);
  // One heading line plus one line for each of the 72 programs.
  EXPECT_EQ(lineCount(presets.out), 73);

  // The latency expected below is a count of samples and belongs to this rate, so changing --rate
  // may change the expected text as well.
  const auto info = runVuru({"info", "--plugin", vuru_test::bundlePath(), "--rate", "96000"});
  ASSERT_EQ(info.exitCode, 0) << info.err;
  for (const char* want : {"ORRINWAKE Vuru by Orrinwake Audio, version 1.0.0", "CA740DEF535049434553415600010002",
                           "Fx|Reverb|Distortion", "2-channel input, 2-channel output; 64-bit yes",
                           "latency:       95 samples", "parameters (31)", "Reverb Tone Cutoff",
                           "80 Hz .. 20.00 kHz", "automate,bypass", "automate,list,program"}) {
    EXPECT_NE(info.out.find(want), std::string::npos) << want << "\n" << info.out;
  }

  const auto bench = runVuru({"bench", "--plugin", vuru_test::bundlePath(), "--seconds", "0.5", "--block", "256"});
  ASSERT_EQ(bench.exitCode, 0) << bench.err;
  // Only the names are checked, not the measured speeds, so the result does not depend on how fast
  // the machine is.
  EXPECT_NE(bench.out.find("ORRINWAKE Vuru"), std::string::npos) << bench.out;
  EXPECT_NE(bench.out.find("01. 1957 Broadcast Vocal Steel Plate (default)"), std::string::npos) << bench.out;
}

TEST(VuruCli, HostsOtherPluginsMonoAndStereo) {
  // Leaves the test at once and reports it as skipped, so a machine without these plug-ins does
  // not count as a failure.
  if (!hasZam("ZamVerb") || !hasZam("ZamTube")) GTEST_SKIP() << "zam-plugins not installed";
  TempDir dir;
  const std::string demo = writeDemo(dir, "demo.wav", 44100, 0.5);
  auto verb = runVuru({"render", demo, dir.path("verb.wav"), "--plugin", "/usr/lib/vst3/ZamVerb.vst3", "--set",
                       "Wet / Dry=80", "--tail", "0.1"},
                      true);
  ASSERT_EQ(verb.exitCode, 0) << verb.err;
  const auto v = readAudio(dir.path("verb.wav"));
  EXPECT_EQ(v.channels.size(), 2u);
  // At 44100 Hz, 0.5 s of input is 22050 frames and the 0.1 s tail is 4410, so 26460 together.
  EXPECT_EQ(v.frames(), 22050u + 4410u);

  // ZamTube is a mono effect: a stereo file goes in summed, one channel comes out.
  auto tube = runVuru({"render", demo, dir.path("tube.wav"), "--plugin", "/usr/lib/vst3/ZamTube.vst3", "--set",
                       "Tube Drive=6", "--tail", "0"});
  ASSERT_EQ(tube.exitCode, 0) << tube.err;
  const auto t = readAudio(dir.path("tube.wav"));
  EXPECT_EQ(t.channels.size(), 1u);
  // The sum of squares is above zero as soon as one sample is nonzero, and a NaN would fail the
  // comparison, so this catches a silent or broken render.
  double energy = 0.0;
  for (double s : t.channels[0]) energy += s * s;
  EXPECT_GT(energy, 0.0);

  // A misspelled name must be refused for other plug-ins too, with the plug-in's real parameter
  // name quoted as the suggestion.
  auto wrong = runVuru({"render", demo, dir.path("x.wav"), "--plugin", "/usr/lib/vst3/ZamTube.vst3", "--set",
                        "Tube Drve=6"});
  EXPECT_NE(wrong.exitCode, 0);
  EXPECT_NE(wrong.err.find("\"Tube Drive\""), std::string::npos) << wrong.err;
  // Choosing a program by number must end in an error for a plug-in that offers no program list,
  // not in a render with the request ignored.
  auto programs = runVuru({"render", demo, dir.path("x.wav"), "--plugin", "/usr/lib/vst3/ZamVerb.vst3",
                           "--preset", "1"},
                          true);
  EXPECT_NE(programs.exitCode, 0);
  EXPECT_NE(programs.err.find("no program list"), std::string::npos) << programs.err;
}
