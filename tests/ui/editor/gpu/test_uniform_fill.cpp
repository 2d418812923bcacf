#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <string>

#include "ui/editor/gpu/uniform_fill.h"

using namespace varnholt::ui::gpu;
using varnholt::dsp::MetalVisualTelemetry;

namespace {

struct Fixture {
  MetalVisualTelemetry telemetry = varnholt::dsp::makeInitialTelemetry();
  PeakHoldBallistics holds{0.0};
  std::map<std::uint32_t, double> params;
  PlainParamReader reader = [this](std::uint32_t id) { return params.count(id) ? params[id] : 0.0; };

  GPUUniformsV1CPU fill(bool withReader = true, double time = 3.25, bool showcase = false) {
    GPUUniformsV1CPU u;
    std::memset(&u, 0xAB, sizeof u);  // garbage the fill must overwrite
    UniformInputs in;
    in.telemetry = &telemetry;
    in.holds = &holds;
    in.readParam = withReader ? &reader : nullptr;
    in.timeSeconds = time;
    in.offscreenShowcase = showcase;
    fillGpuUniforms(u, in);
    return u;
  }
};

TEST(UniformFill, WithoutAReaderShowsThePlateInCircuitZeroUnfrozen) {
  Fixture f;
  const auto u = f.fill(false);
  EXPECT_EQ(u.topology, 2);
  EXPECT_EQ(u.driveCircuit, 0);
  EXPECT_EQ(u.frozen, 0);
  PlainParamReader empty;
  UniformInputs in{&f.telemetry, &f.holds, &empty, 1.0, false};
  GPUUniformsV1CPU v;
  fillGpuUniforms(v, in);
  EXPECT_EQ(v.topology, 2);
}

struct ParamCase {
  const char* name;
  double routing, circuit, freeze;
  int topology, driveCircuit, frozen;
};

class UniformFillParams : public ::testing::TestWithParam<ParamCase> {};

TEST_P(UniformFillParams, RoundsHalvesAwayFromZeroAndFreezesAtOneHalf) {
  Fixture f;
  f.params = {{0, GetParam().routing}, {1, GetParam().circuit}, {26, GetParam().freeze}};
  const auto u = f.fill();
  EXPECT_EQ(u.topology, GetParam().topology);
  EXPECT_EQ(u.driveCircuit, GetParam().driveCircuit);
  EXPECT_EQ(u.frozen, GetParam().frozen);
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
INSTANTIATE_TEST_SUITE_P(Cases, UniformFillParams,
                         ::testing::Values(ParamCase{"exact", 1.0, 2.0, 0.0, 1, 2, 0},
                                           ParamCase{"halvesGoUp", 0.5, 1.5, 0.49, 1, 2, 0},
                                           ParamCase{"belowHalfGoesDown", 1.49, 0.4, 0.5, 1, 0, 1},
                                           ParamCase{"freezeOn", 2.0, 0.0, 1.0, 2, 0, 1},
                                           ParamCase{"nonFiniteFallsBack", kNaN, kNaN, kNaN, 2, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UniformFill, CopiesTheTelemetryFields) {
  Fixture f;
  for (int i = 0; i < 256; ++i) f.telemetry.waveGrid256[i] = 0.001f * i;
  for (int i = 0; i < 128; ++i) {
    f.telemetry.bhLoopH[i] = -0.01f * i;
    f.telemetry.bhLoopB[i] = 0.02f * i;
    f.telemetry.modTraceEnv[i] = 0.003f * i;
    f.telemetry.modTraceLfo[i] = -0.004f * i;
  }
  f.telemetry.bandEnergyDb[3] = 0.7f;
  f.telemetry.pickXL = 0.11f;
  f.telemetry.pickYR = 0.77f;
  f.telemetry.bPlusSagVolts = 231.0f;
  f.telemetry.envValue = 0.4f;
  f.telemetry.lfoValue = -0.3f;
  f.telemetry.inputPeakDbR = -12.0f;
  f.telemetry.outputPeakDbL = -7.0f;
  f.telemetry.autoGainDb = 4.5f;
  const auto u = f.fill();
  EXPECT_EQ(std::memcmp(u.waveGrid256, f.telemetry.waveGrid256, sizeof u.waveGrid256), 0);
  EXPECT_EQ(std::memcmp(u.bhH, f.telemetry.bhLoopH, sizeof u.bhH), 0);
  EXPECT_EQ(std::memcmp(u.bhB, f.telemetry.bhLoopB, sizeof u.bhB), 0);
  EXPECT_EQ(std::memcmp(u.modEnv, f.telemetry.modTraceEnv, sizeof u.modEnv), 0);
  EXPECT_EQ(std::memcmp(u.modLfo, f.telemetry.modTraceLfo, sizeof u.modLfo), 0);
  EXPECT_EQ(u.bandEnergy[3], 0.7f);
  EXPECT_EQ(u.pickL_x, 0.11f);
  EXPECT_EQ(u.pickR_y, 0.77f);
  EXPECT_EQ(u.sagVolts, 231.0f);
  EXPECT_EQ(u.envNow, 0.4f);
  EXPECT_EQ(u.lfoNow, -0.3f);
  EXPECT_EQ(u.inDbR, -12.0f);
  EXPECT_EQ(u.outDbL, -7.0f);
  EXPECT_EQ(u.autoGainDb, 4.5f);
  EXPECT_EQ(u.pad1, 0);
  EXPECT_EQ(u.padF1, 0.0f);
  EXPECT_EQ(u.padF3, 0.0f);
}

TEST(UniformFill, HoldsShowTheHigherOfHoldAndShowcasePeak) {
  Fixture f;
  f.telemetry.inputPeakDbL = f.telemetry.inputPeakDbR = f.telemetry.outputPeakDbL = f.telemetry.outputPeakDbR = -20.0f;
  f.holds.update(0.05, {-10.0f, -30.0f, -30.0f, -30.0f});
  const auto live = f.fill();
  EXPECT_EQ(live.inHoldL, -10.0f);  // the hold
  EXPECT_EQ(live.inHoldR, -20.0f);  // the live peak above an older, lower hold
  const auto showcase = f.fill(true, 3.25, true);
  EXPECT_EQ(showcase.inHoldL, -10.0f);
  EXPECT_FLOAT_EQ(showcase.inHoldR, -17.9f);
  EXPECT_FLOAT_EQ(showcase.outHoldL, -17.8f);
  EXPECT_FLOAT_EQ(showcase.outHoldR, -17.5f);
}

// The clock only animates the circuit picture; elsewhere it stays 0 so that a
// still plate or spring gives byte-identical records and no render.
TEST(UniformFill, EqualInputsGiveIdenticalBytesAndTheClockOnlyMovesTheCircuit) {
  Fixture f;
  for (double routing : {1.0, 2.0}) {
    f.params[0] = routing;
    const auto a = f.fill(true, 1.0), b = f.fill(true, 2.0);
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << routing;
  }
  f.params[0] = 0.0;
  EXPECT_EQ(f.fill(true, 2.5).timeSec, 2.5f);
}

// Levels below the meters' bottom light nothing, so they are all written as
// the bottom; NaN is left to the shader's clamp.
TEST(UniformFill, MeterAndHoldLevelsAreWrittenNoLowerThanTheMeterBottom) {
  struct Case {
    float peakDb, expected;
  };
  const Case cases[] = {{-100.0f, kMeterBottomDb}, {-90.0f, kMeterBottomDb}, {-54.5f, kMeterBottomDb},
                        {-54.0f, -54.0f},           {-53.9f, -53.9f},           {6.0f, 6.0f}};
  for (const Case& c : cases) {
    Fixture f;
    f.telemetry.inputPeakDbL = f.telemetry.inputPeakDbR = f.telemetry.outputPeakDbL = f.telemetry.outputPeakDbR =
        c.peakDb;
    f.holds.update(0.016, {c.peakDb, c.peakDb, c.peakDb, c.peakDb});
    const auto u = f.fill();
    for (float v : {u.inDbL, u.inDbR, u.outDbL, u.outDbR, u.inHoldL, u.inHoldR, u.outHoldL, u.outHoldR})
      EXPECT_EQ(v, c.expected) << c.peakDb;
  }
  Fixture f;
  f.telemetry.outputPeakDbR = std::numeric_limits<float>::quiet_NaN();
  EXPECT_TRUE(std::isnan(f.fill().outDbR));
}

// Frame after frame on a fake clock: after the sound stops the records keep
// changing while a hold falls through the meter, then stop changing for good
// (a still panel renders nothing), also when the holds start above a silent
// engine's -100 dB reading, as they do in a new editor.
TEST(UniformFill, RecordsSettleOnceTheHoldsFallBelowTheMeterBottom) {
  struct Case {
    const char* name;
    float startHoldDb;
    double lastChangeAfter;  // seconds; 0: never changes
  };
  // Hold time 1.15 s, then 18 dB/s from the start level down to -54 dB.
  const Case cases[] = {{"new editor, silent engine", PeakHoldBallistics::kFloorDb, 0.0},
                        {"sound stopped at -18 dB", -18.0f, 1.15 + 36.0 / 18.0}};
  for (const Case& c : cases) {
    Fixture f;
    f.telemetry.inputPeakDbL = f.telemetry.inputPeakDbR = f.telemetry.outputPeakDbL = f.telemetry.outputPeakDbR =
        -100.0f;  // what the engine reports for silence
    f.holds = PeakHoldBallistics(0.0);
    f.holds.update(0.0, {c.startHoldDb, c.startHoldDb, c.startHoldDb, c.startHoldDb});
    GPUUniformsV1CPU previous = f.fill();
    double lastChange = 0.0;
    for (double t = 0.016; t < 8.0; t += 0.016) {
      f.holds.update(t, {-100.0f, -100.0f, -100.0f, -100.0f});
      const GPUUniformsV1CPU now = f.fill();
      if (std::memcmp(&now, &previous, sizeof now) != 0) lastChange = t;
      previous = now;
    }
    if (c.lastChangeAfter == 0.0)
      EXPECT_EQ(lastChange, 0.0) << c.name;
    else
      EXPECT_NEAR(lastChange, c.lastChangeAfter, 0.05) << c.name;
    EXPECT_EQ(previous.inHoldL, kMeterBottomDb) << c.name;
  }
}

// A silent tank's field sinks into its last bits and keeps changing there;
// such samples are written as 0 so the record stops changing, while a field
// one can see passes unchanged.
TEST(UniformFill, WaveFieldSamplesBelowTheFloorAreWrittenAsZero) {
  struct Case {
    float sample, expected;
  };
  const Case cases[] = {{5e-17f, 0.0f},  {-3e-7f, 0.0f},     {1e-38f, 0.0f},    {-0.0f, 0.0f},
                        {2e-6f, 2e-6f},  {-0.004f, -0.004f}, {0.75f, 0.75f}};
  for (const Case& c : cases) {
    Fixture f;
    for (float& w : f.telemetry.waveGrid256) w = c.sample;
    const auto u = f.fill();
    for (float w : u.waveGrid256) ASSERT_EQ(w, c.expected) << c.sample;
    EXPECT_FALSE(std::signbit(u.waveGrid256[0]) && c.expected == 0.0f) << c.sample;  // +0: equal bytes
  }
  Fixture f;
  f.telemetry.waveGrid256[7] = std::numeric_limits<float>::quiet_NaN();
  EXPECT_TRUE(std::isnan(f.fill().waveGrid256[7]));

  // A decaying field: the records differ frame to frame, then settle for good.
  Fixture decay;
  float level = 0.5f;
  GPUUniformsV1CPU previous = decay.fill();
  int changes = 0, framesAfterFloor = 0;
  for (int frame = 0; frame < 2000; ++frame, level *= 0.97f) {
    for (std::size_t i = 0; i < std::size(decay.telemetry.waveGrid256); ++i)
      decay.telemetry.waveGrid256[i] = (i % 2 ? -level : level) * (1.0f + 1e-3f * static_cast<float>(frame % 7));
    const auto now = decay.fill();
    if (std::memcmp(&now, &previous, sizeof now) != 0) {
      ++changes;
      EXPECT_EQ(framesAfterFloor, 0) << "changed at frame " << frame;
    }
    if (level * 1.01f < kWaveFieldFloor) ++framesAfterFloor;
    previous = now;
  }
  EXPECT_GT(changes, 300);
  EXPECT_GT(framesAfterFloor, 1000);
}

}  // namespace
