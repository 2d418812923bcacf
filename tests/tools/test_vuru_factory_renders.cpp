// Every factory preset rendered by `vuru` at 44.1 and 96 kHz gives finite,
// audible output of the right length, and 64-bit processing matches 32-bit
// to float precision.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/tools/vuru_runner.h"

using vuru_test::readAudio;
using vuru_test::runVuru;
using vuru_test::TempDir;

namespace {

// Presets are numbered 0 to 71. This must follow the size of the factory bank: too small leaves
// presets untested, too large asks for a program that does not exist.
constexpr int kPresets = 72;
constexpr int kGroups = 6;  // presets are split so the renders run in parallel

// One test's share of the work: the demo's sample rate in Hz, and the first preset index to
// render, from 0 to kGroups - 1.
struct Group {
  double rate;
  int group;
};

class FactoryRenders : public testing::TestWithParam<Group> {};

}  // namespace

TEST_P(FactoryRenders, EveryPresetGivesFiniteAudibleOutput) {
  const Group g = GetParam();
  TempDir dir;
  const std::string demo = vuru_test::writeDemo(dir, "demo.wav", g.rate, 1.0);
  // The demo lasts one second, so its frame count equals the rate. A different demo length would
  // need a factor here.
  const auto inputFrames = static_cast<std::size_t>(g.rate);
  const auto tailFrames = static_cast<std::size_t>(std::llround(0.25 * g.rate));
  // Steps by kGroups from the group's own index: group 1 renders 1, 7, 13 and so on up to 67. Each
  // group gets 12 presets, and together they cover all 72 without overlap.
  for (int preset = g.group; preset < kPresets; preset += kGroups) {
    SCOPED_TRACE(testing::Message() << "preset " << preset << " at " << g.rate << " Hz");
    std::string leaf = "p";
    leaf += std::to_string(preset);
    leaf += ".wav";
    const std::string out = dir.path(leaf);
    const auto r = runVuru({"render", demo, out, "--plugin", vuru_test::bundlePath(), "--preset",
                            std::to_string(preset), "--tail", "0.25"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const vuru::AudioData data = readAudio(out);
    ASSERT_EQ(data.channels.size(), 2u);
    ASSERT_EQ(data.frames(), inputFrames + tailFrames);
    double energy = 0.0;
    for (const auto& ch : data.channels) {
      for (double s : ch) {
        // Checked before summing, because an infinite sample would otherwise pass the energy test
        // below.
        ASSERT_TRUE(std::isfinite(s));
        energy += s * s;
      }
    }
    EXPECT_GT(energy, 0.0);
  }
}

// Two rates times six groups give 12 separate tests, which a runner can start side by side.
INSTANTIATE_TEST_SUITE_P(Rates, FactoryRenders,
                         testing::ValuesIn([] {
                           std::vector<Group> groups;
                           for (double rate : {44100.0, 96000.0}) {
                             for (int g = 0; g < kGroups; ++g) groups.push_back({rate, g});
                           }
                           return groups;
                         }()),
                         [](const testing::TestParamInfo<Group>& info) {
                           // Test names may hold only letters, digits and underscores. The cast
                           // drops the decimal point that to_string would give a double, producing
                           // names like 44100Hz_group3.
                           std::string name = std::to_string(static_cast<int>(info.param.rate));
                           name += "Hz_group";
                           name += std::to_string(info.param.group);
                           return name;
                         });

TEST(FactoryRenders64, DoublePrecisionMatchesSinglePrecision) {
  TempDir dir;
  const std::string demo = vuru_test::writeDemo(dir, "demo.wav", 48000, 1.0);
  for (const char* preset : {"0", "2", "1", "Infinite Ambient Pad"}) {
    SCOPED_TRACE(preset);
    // Both renders use the same preset, tail and mix automation; only --double differs, so any
    // difference comes from the sample precision.
    const auto r32 = runVuru({"render", demo, dir.path("a.wav"), "--plugin", vuru_test::bundlePath(), "--preset",
                              preset, "--tail", "0.5", "--automate", "Dry / Wet Mix:0s=20%,0.8s=90%"});
    const auto r64 = runVuru({"render", demo, dir.path("b.wav"), "--plugin", vuru_test::bundlePath(), "--preset",
                              preset, "--tail", "0.5", "--automate", "Dry / Wet Mix:0s=20%,0.8s=90%", "--double"});
    ASSERT_EQ(r32.exitCode, 0) << r32.err;
    ASSERT_EQ(r64.exitCode, 0) << r64.err;
    const auto a = readAudio(dir.path("a.wav"));
    const auto b = readAudio(dir.path("b.wav"));
    ASSERT_EQ(a.frames(), b.frames());
    double worst = 0.0;
    double peak = 0.0;
    for (std::size_t c = 0; c < 2; ++c) {
      for (std::size_t i = 0; i < a.frames(); ++i) {
        worst = std::max(worst, std::abs(a.channels[c][i] - b.channels[c][i]));
        peak = std::max(peak, std::abs(a.channels[c][i]));
      }
    }
    // Two silent files would match perfectly, so the signal must first be shown to be present.
    EXPECT_GT(peak, 0.01);
    // The limit is 4e-7 for peaks up to 1.0 and grows with louder output, as float rounding does:
    // a peak of 2.0 allows 8e-7.
    EXPECT_LE(worst, 4e-7 * std::max(1.0, peak)) << "largest difference " << worst;
  }
}
