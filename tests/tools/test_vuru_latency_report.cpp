// The latency `vuru` reports and compensates is the one the plug-in reports
// after it has taken the chosen program, including a plug-in that takes
// programs in its processor and asks the host to restart it.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>

#include "tests/tools/vuru_runner.h"

using vuru_test::readAudio;
using vuru_test::runVuru;
using vuru_test::TempDir;

namespace {

constexpr int kImpulseAt = 400;

void writeImpulse(const std::string& path) {
  SF_INFO info{};
  info.channels = 2;
  info.samplerate = 48000;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr);
  std::vector<float> frames(2 * 2000, 0.0f);
  frames[2 * kImpulseAt] = frames[2 * kImpulseAt + 1] = 0.5f;
  sf_writef_float(f, frames.data(), 2000);
  sf_close(f);
}

}  // namespace

TEST(VuruLatencyReport, InfoAndRenderUseTheLatencyAfterTheProgram) {
  TempDir dir;
  const std::string impulse = dir.path("impulse.wav");
  writeImpulse(impulse);
  struct Case {
    std::vector<std::string> preset;
    const char* latency;
  } cases[] = {
      {{}, "latency:       64 samples"},
      {{"--preset", "Look-ahead"}, "latency:       64 samples"},
      {{"--preset", "Zero latency"}, "latency:       0 samples"},
      {{"--preset", "1"}, "latency:       0 samples"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.latency + (c.preset.empty() ? std::string() : " " + c.preset[1]));
    std::vector<std::string> info = {"info", "--plugin", vuru_test::latencyFixturePath()};
    info.insert(info.end(), c.preset.begin(), c.preset.end());
    const auto shown = runVuru(info);
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    EXPECT_NE(shown.out.find(c.latency), std::string::npos) << shown.out;

    // The fixture's output is its input delayed by its latency: with that
    // removed, the impulse is where it was.
    std::vector<std::string> render = {"render", impulse, dir.path("out.wav"), "--plugin",
                                       vuru_test::latencyFixturePath(), "--tail", "0"};
    render.insert(render.end(), c.preset.begin(), c.preset.end());
    const auto rendered = runVuru(render);
    ASSERT_EQ(rendered.exitCode, 0) << rendered.err;
    const vuru::AudioData out = readAudio(dir.path("out.wav"));
    ASSERT_EQ(out.frames(), 2000u);
    for (std::size_t i = 0; i < out.frames(); ++i) {
      EXPECT_EQ(out.channels[0][i], i == kImpulseAt ? 0.5 : 0.0) << "frame " << i;
    }
  }
}

TEST(VuruLatencyReport, OurProgramsKeepTheLatencyMode) {
  // A program brings its sound, not the latency mode: "Live Stage
  // Zero-Latency Vocal Plate" (16) still reports the linear-phase delay.
  for (const char* preset : {"0", "16"}) {
    SCOPED_TRACE(preset);
    const auto r = runVuru({"info", "--plugin", vuru_test::bundlePath(), "--preset", preset});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("latency:       114 samples"), std::string::npos) << r.out;
  }
}
