// Values and times typed on the `vuru` command line: what the plug-in would
// quietly read differently is an error, what it clamps is a warning that
// names the value used, and an automation point always lies in the render.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/tools/vuru_runner.h"

using vuru_test::runVuru;
using vuru_test::TempDir;
using vuru_test::writeDemo;

namespace {
int lineCount(const std::string& s) { return static_cast<int>(std::count(s.begin(), s.end(), '\n')); }
}  // namespace

TEST(VuruCommandLineValues, WrongUnitsTrailingTextAndEmptyChoicesAreErrors) {
  TempDir dir;
  const std::string demo = writeDemo(dir, "demo.wav", 48000, 0.25);
  struct Case {
    std::vector<std::string> extra;
    const char* message;
  } cases[] = {
      {{"--set", "Reverb Decay=4.5 Hz"}, "\"Reverb Decay\" does not accept \"4.5 Hz\": \"Hz\" is not a unit"},
      {{"--set", "Reverb Decay=4.5 s junk"}, "\"s junk\" is not a unit"},
      {{"--set", "Dry / Wet Mix=50 dB"}, "\"dB\" is not a unit"},
      {{"--set", "Output Trim=-1,5 dB"}, "does not accept \"-1,5 dB\""},
      {{"--set", "Routing Mode=Mode B: Pure Circuit please"}, "not one of the choices"},
      {{"--set", "Routing Mode=2 modes"}, "not one of the choices"},
      {{"--set", "Reverb Decay=inf"}, "does not accept \"inf\""},
      {{"--automate", "Dry / Wet Mix:0s=0%,0.1s=50 %%"}, "does not accept \"50 %%\""},
      {{"--preset", ""}, "--preset needs a value"},
      {{"--save-state", ""}, "--save-state needs a value"},
      // Times after the end of the render (0.25 s of input, no tail), or
      // beyond any 64-bit sample position.
      {{"--automate", "Dry / Wet Mix:0s=0%,0.3s=100%"}, "\"0.3s\" is after the end of the render (0.250 s)"},
      {{"--automate", "Dry / Wet Mix:0s=0%,100000000000000000000000s=100%"}, "is after the end of the render"},
      {{"--automate", "Dry / Wet Mix:0s=0%,9223372036854775807smp=100%"}, "is after the end of the render"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"render", demo, dir.path("out.wav"), "--plugin", vuru_test::bundlePath(),
                                     "--tail", "0"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    SCOPED_TRACE(c.extra.back());
    const auto r = runVuru(args);
    EXPECT_NE(r.exitCode, 0);
    EXPECT_EQ(lineCount(r.err), 1) << r.err;
    EXPECT_EQ(r.err.rfind("vuru: error: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  for (const std::string& name : dir.entries()) EXPECT_NE(name, "out.wav");
  // An empty --preset is never read as "no preset", whatever the command.
  for (const char* command : {"info", "preset-text", "bench"}) {
    SCOPED_TRACE(command);
    const auto r = runVuru({command, "--plugin", vuru_test::bundlePath(), "--preset", ""});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.err.find("--preset needs a program number or name"), std::string::npos) << r.err;
  }
}

TEST(VuruCommandLineValues, ClampedValuesAreNamedInOneWarningEachInRangeOnesAreQuiet) {
  TempDir dir;
  const std::string demo = writeDemo(dir, "demo.wav", 48000, 0.25);
  struct Case {
    const char* option;
    const char* text;
    const char* warning;  // empty: none
  } cases[] = {
      {"--set", "Reverb Decay=1000 s", "\"Reverb Decay\" 1000 s is out of range; using 10.00 s"},
      {"--set", "Reverb Decay=0.1", "\"Reverb Decay\" 0.1 is out of range; using 0.30 s"},
      {"--set", "Dry / Wet Mix=250%", "\"Dry / Wet Mix\" 250% is out of range; using 100 %"},
      {"--set", "Output Trim=-30 dB", "\"Output Trim\" -30 dB is out of range; using -24.0 dB"},
      {"--set", "Routing Mode=99", "\"Routing Mode\" 99 is out of range; using Mode A2: 1024-Mode Steel Plate"},
      {"--automate", "Dry / Wet Mix:0s=0%,0.2s=120%", "\"Dry / Wet Mix\" 120% is out of range; using 100 %"},
      // In range, at the ends, or in a unit the plug-in reads: no warning.
      {"--set", "Reverb Decay=4.5 s", ""},
      {"--set", "Reverb Decay=10 s", ""},
      {"--set", "Reverb Decay=500 ms", ""},
      {"--set", "Reverb Tone Cutoff=2 kHz", ""},
      {"--set", "Reverb Tone Cutoff=20000 Hz", ""},
      {"--set", "Reverb Pre-Delay=0.1 s", ""},
      {"--set", "Output Trim=-24 dB", ""},
      {"--set", "Tank Feedback=0", ""},
      {"--set", "Routing Mode=2", ""},
      {"--set", "Routing Mode=mode b: pure circuit", ""},
      {"--set", "Smart Level Match=off", ""},
      {"--set", "Zero-Latency Live=Zero-Latency Live (0 smp)", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto r = runVuru({"render", demo, dir.path("out.wav"), "--plugin", vuru_test::bundlePath(), "--tail", "0",
                            c.option, c.text});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, *c.warning ? std::string("vuru: warning: ") + c.warning + "\n" : std::string());
  }
}
