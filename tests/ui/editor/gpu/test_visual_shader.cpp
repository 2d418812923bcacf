// Pixel probes of the canvas panel shader, rendered offscreen (llvmpipe on CI).
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/ui/editor/gpu/gpu_test_support.h"
#include "ui/editor/gpu/uniform_fill.h"

using namespace varnholt::ui::gpu;
using namespace varnholt::ui::gpu::test;

namespace {

// Panel fractions of the zones' own coordinates.
double meterU(double mx) { return 0.581 + 0.140 * mx; }
double tankU(double tx) { return 0.575 * tx; }
// Vertical centre of meter segment i (0 = bottom).
double segmentV(int i) { return 0.090 + (1.0 - (i + 0.5) / 48.0) * 0.825; }
// Tank position of a point of the circuit picture (centred, x squeezed by 1.82).
double circuitTx(double cx) { return 0.5 + cx / 1.82; }

bool lit(Rgb c) { return std::max({c.r, c.g, c.b}) > 0.45; }
bool unlit(Rgb c) { return std::max({c.r, c.g, c.b}) < 0.2; }

constexpr double kColumnCentres[4] = {0.130, 0.260, 0.730, 0.860};  // IN L, IN R, OUT L, OUT R

TEST(VisualShader, CompilesOnTheGpuCanvas) {
  VURU_REQUIRE_GPU();
  const Picture pic = render(restingUniforms());
  ASSERT_FALSE(pic.empty());
}

// Each column gets its own level so a column reading another's field shows.
TEST(VisualShaderMeters, SegmentsLightUpToTheLevel) {
  VURU_REQUIRE_GPU();
  GPUUniformsV1CPU u = restingUniforms();
  u.inDbL = -54.0f;  // axis 0: nothing
  u.inDbR = 6.0f;    // axis 1: all 48
  u.outDbL = -6.0f;  // axis 0.8: segments 0..37
  u.outDbR = -30.0f; // axis 0.4: segments 0..18
  const Picture pic = render(u);
  const int want[4] = {0, 48, 38, 19};
  for (int c = 0; c < 4; ++c) {
    int count = 0;
    for (int i = 0; i < 48; ++i) {
      const Rgb px = pic.at(meterU(kColumnCentres[c]), segmentV(i));
      if (i < want[c]) EXPECT_TRUE(lit(px)) << "column " << c << " segment " << i;
      else EXPECT_TRUE(unlit(px)) << "column " << c << " segment " << i << " g " << px.g;
      count += lit(px);
    }
    EXPECT_EQ(count, want[c]) << "column " << c;
  }
}

TEST(VisualShaderMeters, MinusSixDecibelsEndsOnTheGreenToAmberSegment) {
  VURU_REQUIRE_GPU();
  GPUUniformsV1CPU u = restingUniforms();
  u.inDbL = -6.0f;
  const Picture pic = render(u);
  // Segment 37 (centre 0.781) is the last one at or below -6 dB (0.8), where
  // the ramp turns from green (0.20, 0.94, 0.68) to amber (1.00, 0.78, 0.24).
  // Segment 36 (0.760): ramp colour (0.842, 0.812, 0.327) times the lens
  // (1.08 mid-column) and brightness (0.78 + 0.28 * 0.760 / 0.8), on the
  // background (0.014, 0.018, 0.026).
  const Rgb below = pic.at(meterU(0.130), segmentV(36));
  EXPECT_NEAR(below.r, 0.964, 0.04);
  EXPECT_NEAR(below.g, 0.935, 0.04);
  EXPECT_NEAR(below.b, 0.395, 0.04);
  // Segment 37 is within 0.025 of the level: the leading edge adds 0.35 white,
  // (1.05, 0.905, 0.32) + (0.33, 0.34, 0.35) clipped.
  const Rgb top = pic.at(meterU(0.130), segmentV(37));
  EXPECT_GE(top.r, 0.99);
  EXPECT_GE(top.g, 0.99);
  EXPECT_NEAR(top.b, 0.70, 0.04);
  EXPECT_TRUE(unlit(pic.at(meterU(0.130), segmentV(38))));
  // Far below, the same column is green: more green than red.
  const Rgb low = pic.at(meterU(0.130), segmentV(20));
  EXPECT_GT(low.g, low.r + 0.4);
}

TEST(VisualShaderMeters, HoldJewelMarksTheHoldLevelAboveAnUnlitColumn) {
  VURU_REQUIRE_GPU();
  GPUUniformsV1CPU u = restingUniforms();
  u.outHoldR = -10.0f;  // axis 0.733: segment 35
  const Picture pic = render(u);
  for (int i = 0; i < 48; ++i) {
    const Rgb px = pic.at(meterU(kColumnCentres[3]), segmentV(i));
    if (i == 35) EXPECT_GT(px.sum(), 1.8) << "jewel";
    else EXPECT_TRUE(unlit(px)) << "segment " << i;
  }
}

struct AutoGainCase {
  const char* name;
  float gainDb;
  int litBelowCentre;  // of segments 0..23
  int litAboveCentre;  // of segments 24..47
  bool green;          // gain >= 0 lights green, below 0 blue
};

class VisualShaderAutoGain : public ::testing::TestWithParam<AutoGainCase> {};

TEST_P(VisualShaderAutoGain, FillsTheColumnFromTheCentre) {
  VURU_REQUIRE_GPU();
  GPUUniformsV1CPU u = restingUniforms();
  u.autoGainDb = GetParam().gainDb;
  const Picture pic = render(u);
  int below = 0, above = 0;
  for (int i = 0; i < 48; ++i) {
    const Rgb px = pic.at(meterU(0.5), segmentV(i));
    if (!lit(px)) continue;
    (i < 24 ? below : above) += 1;
    // Scale ticks cross the column; where one meets a segment centre it whitens it.
    const double sn = (i + 0.5) / 48.0;
    bool onTick = false;
    for (double db : {6.0, 0.0, -6.0, -12.0, -24.0, -36.0, -48.0}) onTick |= std::abs(sn - (db + 54) / 60) < 0.005;
    if (onTick) continue;
    if (GetParam().green) EXPECT_GT(px.g, px.b) << i;
    else EXPECT_GT(px.b, px.g) << i;
  }
  EXPECT_EQ(below, GetParam().litBelowCentre);
  EXPECT_EQ(above, GetParam().litAboveCentre);
}

INSTANTIATE_TEST_SUITE_P(Cases, VisualShaderAutoGain,
                         ::testing::Values(AutoGainCase{"minus12", -12.0f, 24, 1, false},
                                           AutoGainCase{"zero", 0.0f, 1, 1, true},
                                           AutoGainCase{"plus12", 12.0f, 1, 24, true},
                                           AutoGainCase{"beyondFullScale", 30.0f, 1, 24, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The B-H scope: panel coordinates of a scope point (y up, +-1.275 across).
struct ScopePixel {
  double u, v;
};
ScopePixel scopeAt(double px, double py) {
  const double bx = px / 2.55 + 0.5, by = 0.5 - py / 2.55;
  return {0.727 + 0.273 * 0.75 * bx, 0.568 * by};
}

TEST(VisualShaderScope, TraceAtTheOriginIsOneDotAtTheCentre) {
  VURU_REQUIRE_GPU();
  const GPUUniformsV1CPU u = restingUniforms();  // all 128 points at (0, 0)
  const Picture pic = render(u);
  const ScopePixel c = scopeAt(0, 0);
  EXPECT_GT(pic.at(c.u, c.v).sum(), 2.5);
  // Bright pixels of the scope (below its label) all lie within 0.1 units of the centre.
  const int x0 = static_cast<int>(0.727 * pic.width), x1 = static_cast<int>((0.727 + 0.273 * 0.75) * pic.width);
  const int y0 = static_cast<int>(0.568 * 0.15 * pic.height), y1 = static_cast<int>(0.568 * pic.height);
  int bright = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const Rgb px = pic.at((x + 0.5) / pic.width, (y + 0.5) / pic.height);
      if (px.sum() < 1.2) continue;
      ++bright;
      const double sx = ((x + 0.5) / pic.width - 0.727) / (0.273 * 0.75), sy = (y + 0.5) / pic.height / 0.568;
      EXPECT_LT(std::hypot(2.55 * (sx - 0.5), 2.55 * (0.5 - sy)), 0.1) << x << "," << y;
    }
  EXPECT_GT(bright, 4);
}

struct AccentCase {
  const char* name;
  int circuit;
  int frozen;
  Rgb accent;
};

class VisualShaderAccent : public ::testing::TestWithParam<AccentCase> {};

// Beside a horizontal trace (at B = 0.5, off the axes and rings), the glow has the accent's hue.
TEST_P(VisualShaderAccent, TraceGlowTakesTheCircuitAccent) {
  VURU_REQUIRE_GPU();
  GPUUniformsV1CPU u = restingUniforms();
  u.driveCircuit = GetParam().circuit;
  u.frozen = GetParam().frozen;
  for (int i = 0; i < 128; ++i) {
    u.bhH[i] = -1.0f + 2.0f * static_cast<float>(i) / 127.0f;
    u.bhB[i] = 0.5f;
  }
  const Picture pic = render(u);
  // Pick the pixel row whose centre lies closest to 0.024 units above the trace.
  const ScopePixel at = scopeAt(-0.5, 0.524);
  const int x = static_cast<int>(at.u * pic.width);
  int bestY = 0;
  double bestErr = 1e9;
  for (int y = static_cast<int>(at.v * pic.height) - 3; y <= static_cast<int>(at.v * pic.height) + 3; ++y) {
    const double py = 2.55 * (0.5 - (y + 0.5) / pic.height / 0.568);
    if (std::abs(py - 0.524) < bestErr) {
      bestErr = std::abs(py - 0.524);
      bestY = y;
    }
  }
  const Rgb px = pic.at((x + 0.5) / pic.width, (bestY + 0.5) / pic.height);
  const Rgb glow{px.r - 0.014, px.g - 0.019, px.b - 0.028};
  const Rgb& a = GetParam().accent;
  const double gm = std::max({glow.r, glow.g, glow.b}), am = std::max({a.r, a.g, a.b});
  ASSERT_GT(gm, 0.2);
  EXPECT_NEAR(glow.r / gm, a.r / am, 0.1);
  EXPECT_NEAR(glow.g / gm, a.g / am, 0.1);
  EXPECT_NEAR(glow.b / gm, a.b / am, 0.1);
}

INSTANTIATE_TEST_SUITE_P(Cases, VisualShaderAccent,
                         ::testing::Values(AccentCase{"pentode", 0, 0, {0.26, 0.88, 1.00}},
                                           AccentCase{"dualTriode", 1, 0, {1.00, 0.64, 0.22}},
                                           AccentCase{"diodeBridge", 2, 0, {0.24, 0.96, 0.60}},
                                           AccentCase{"unknownCircuitLikeDiode", 7, 0, {0.24, 0.96, 0.60}},
                                           AccentCase{"frozenOverridesCircuit", 1, 1, {0.45, 0.94, 1.00}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(VisualShaderTank, WithoutCallbacksThePlateShowsInSteel) {
  VURU_REQUIRE_GPU();
  // What the fill gives with no parameter reader: plate, circuit 0, not frozen.
  varnholt::dsp::MetalVisualTelemetry t = varnholt::dsp::makeInitialTelemetry();
  PeakHoldBallistics holds(0.0);
  GPUUniformsV1CPU u;
  UniformInputs in;
  in.telemetry = &t;
  in.holds = &holds;
  fillGpuUniforms(u, in);
  const Picture pic = render(u);
  // Plate point (0.5, 0.15), clear of the pickups and edges, in tank coordinates.
  const double tx = 0.040 + 0.5 * 0.92, ty = 0.060 + 0.15 * 0.88;
  const Rgb steel = pic.at(tankU(tx), ty);
  // Steel (0.058, 0.070, 0.090) plus brushing and a soft spot, equal on all channels.
  EXPECT_NEAR(steel.b - steel.r, 0.032, 0.015);
  EXPECT_GT(steel.sum(), 0.12);
  EXPECT_LT(steel.sum(), 0.45);
  // The B-H head at the origin glows in circuit 0's accent: blue over red.
  const ScopePixel c = scopeAt(0.25, 0.0);
  const Rgb glow = pic.at(c.u, c.v);
  EXPECT_GT(glow.b, glow.r);
}

TEST(VisualShaderTank, FreezeTurnsThePlateBlue) {
  VURU_REQUIRE_GPU();
  GPUUniformsV1CPU u = restingUniforms();
  u.frozen = 1;
  const Picture pic = render(u);
  const Rgb steel = pic.at(tankU(0.040 + 0.5 * 0.92), 0.060 + 0.15 * 0.88);
  // Frozen steel is (0.055, 0.105, 0.158).
  EXPECT_NEAR(steel.b - steel.r, 0.103, 0.02);
}

struct PickupCase {
  const char* name;
  float x, y;  // plate fractions of the left pickup
};

class VisualShaderPickup : public ::testing::TestWithParam<PickupCase> {};

TEST_P(VisualShaderPickup, PuckGlowsWhiteAtItsPlatePosition) {
  VURU_REQUIRE_GPU();
  GPUUniformsV1CPU u = restingUniforms();
  u.pickL_x = GetParam().x;
  u.pickL_y = GetParam().y;
  u.pickR_x = 0.9f;
  u.pickR_y = 0.9f;
  const Picture pic = render(u, 2088, 644);
  auto panel = [](double px, double py) { return std::pair{tankU(0.040 + px * 0.92), 0.060 + py * 0.88}; };
  const auto [cu, cv] = panel(GetParam().x, GetParam().y);
  const Rgb centre = pic.at(cu, cv);
  EXPECT_GT(std::min({centre.r, centre.g, centre.b}), 0.85);
  // Between the hot core and the collar (0.022 from the centre) the puck is dark.
  const auto [ru, rv] = panel(GetParam().x, GetParam().y + 0.022f);
  EXPECT_LT(pic.at(ru, rv).sum(), 0.6);
  // The plate half way to the far corner is no puck.
  const auto [fu, fv] = panel(0.5 * (GetParam().x + 0.05), 0.5 * (GetParam().y + 0.05));
  EXPECT_LT(pic.at(fu, fv).sum(), 0.6);
}

INSTANTIATE_TEST_SUITE_P(Cases, VisualShaderPickup,
                         ::testing::Values(PickupCase{"centre", 0.5f, 0.5f}, PickupCase{"upperLeft", 0.25f, 0.3f},
                                           PickupCase{"lowerRight", 0.8f, 0.75f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(VisualShaderTank, SpringModeDrawsFourSpringsAtTheirRows) {
  VURU_REQUIRE_GPU();
  GPUUniformsV1CPU u = restingUniforms();
  u.topology = 1;
  const Picture pic = render(u);
  for (double tx : {0.2, 0.5, 0.8}) {
    for (double centre : {0.2, 0.4, 0.6, 0.8}) {
      double best = 0;
      for (double ty = centre - 0.06; ty <= centre + 0.06; ty += 0.5 / pic.height)
        best = std::max(best, pic.at(tankU(tx), ty).sum());
      EXPECT_GT(best, 0.8) << "spring at " << centre << ", x " << tx;
    }
    for (double gap : {0.1, 0.3, 0.5, 0.7, 0.9})
      EXPECT_LT(pic.at(tankU(tx), gap).sum(), 0.4) << "between springs at " << gap << ", x " << tx;
  }
}

struct CircuitCase {
  const char* name;
  int circuit;
  std::vector<std::pair<double, double>> bright, dark;  // points of the circuit picture
};

class VisualShaderCircuit : public ::testing::TestWithParam<CircuitCase> {};

TEST_P(VisualShaderCircuit, DrawsItsOwnPicture) {
  VURU_REQUIRE_GPU();
  GPUUniformsV1CPU u = restingUniforms();
  u.topology = 0;
  u.driveCircuit = GetParam().circuit;
  const Picture pic = render(u);
  for (auto [cx, cy] : GetParam().bright)
    EXPECT_GT(pic.at(tankU(circuitTx(cx)), 0.5 + cy).sum(), 1.2) << cx << "," << cy;
  for (auto [cx, cy] : GetParam().dark)
    EXPECT_LT(pic.at(tankU(circuitTx(cx)), 0.5 + cy).sum(), 0.6) << cx << "," << cy;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VisualShaderCircuit,
    ::testing::Values(
        // Pentode: hot centre and anode ring at radius 0.31; nothing at 0.6.
        CircuitCase{"pentode", 0, {{0, 0}, {0.31, 0}, {0, -0.31}}, {{0.6, 0}, {-0.6, 0.2}}},
        // Dual triode: two units at x = -0.32 and 0.32, a gap between them.
        CircuitCase{"dualTriode", 1, {{-0.32, 0}, {0.32, 0}}, {{0, 0}, {0.6, 0.3}}},
        // Diode bridge: nodes at the diamond's corners, an empty middle.
        CircuitCase{"diodeBridge", 2, {{0, 0.30}, {0, -0.30}, {0.32, 0}, {-0.32, 0}}, {{0, 0}, {0.6, 0}}}),
    [](const auto& info) { return std::string(info.param.name); });

struct GlyphCell {
  const char* name;
  double cellX;  // left edge of the glyph cell (meter fractions)
  int row, col;
  bool lit;
};

class VisualShaderGlyphs : public ::testing::TestWithParam<GlyphCell> {};

TEST_P(VisualShaderGlyphs, HeaderLettersLightTheirMaskCells) {
  VURU_REQUIRE_GPU();
  static const Picture pic = render(restingUniforms(), 2088, 644);
  const GlyphCell& g = GetParam();
  const double mx = g.cellX + 0.068 * (g.col + 0.5) / 5.0;
  const double my = 0.030 + 0.036 * (g.row + 0.5) / 5.0;
  const Rgb px = pic.at(meterU(mx), my);
  if (g.lit) EXPECT_GT(px.sum(), 1.4);
  else EXPECT_LT(px.sum(), 0.4);
}

INSTANTIATE_TEST_SUITE_P(Cases, VisualShaderGlyphs,
                         ::testing::Values(GlyphCell{"I_topBar", 0.115, 0, 2, true},
                                           GlyphCell{"I_topCorner", 0.115, 0, 0, false},
                                           GlyphCell{"I_stem", 0.115, 2, 2, true},
                                           GlyphCell{"I_besideStem", 0.115, 2, 1, false},
                                           GlyphCell{"N_leftStem", 0.205, 0, 0, true},
                                           GlyphCell{"N_gapInTheMiddleRow", 0.205, 2, 0, false},
                                           GlyphCell{"L_foot", 0.420, 4, 4, true},
                                           GlyphCell{"L_open", 0.420, 1, 3, false},
                                           GlyphCell{"T_bar", 0.845, 0, 4, true},
                                           GlyphCell{"T_stemOnly", 0.845, 3, 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
