/*
 * Draws the chassis from chosen inputs and parameters and compares the pixels with colours and
 * brightness worked out here. Tests set a state through ChassisInputs or the shared Params, render
 * it with ChassisPainter, and probe in logical units, so the same points serve at several zooms.
 * Fills are checked by colour, knob rings by the luminance of single dots, and texts by the extent
 * of their ink. Two further groups need no picture: one checks the latency text, the other checks
 * that the redraw key changes with each listed input.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "chassis_test_support.h"
#include "ui/editor/layout.h"
#include "ui/editor/section_painter.h"

namespace varnholt::ui::editor::test {
namespace {

namespace lay = layout;
namespace tb = toolbar;

// Circuit accents and fills as the chassis is meant to show them.
constexpr Rgb kAccent[3] = {{0.24, 0.86, 1.0}, {1.0, 0.62, 0.22}, {0.22, 0.96, 0.58}};
// These are fills before blending. Each case lays them over the background at its control's own
// opacity: this one at 0.92 for the bypass pill and at 0.94 for undo.
constexpr Rgb kPillIdle{0.068, 0.082, 0.11};
constexpr Rgb kSegmentIdle{0.045, 0.056, 0.076};
constexpr Rgb kGridIdle{0.056, 0.07, 0.096};

// A point well inside a box's top-left corner: clear of its outline, its
// rounded corner and a centred label.
struct Pt {
  double x, y;
};
// A box at (100, 20) is probed at (103.5, 24.5), whatever its size.
Pt insideCorner(const UiRect& r) { return {r.x + 3.5, r.y + 4.5}; }

// want is the colour after blending with whatever lies beneath, since that is what the rendered
// pixel holds.
struct ProbeCase {
  const char* name;
  // Runs on inputs and parameters made afresh for the case, so it sets just what differs from
  // their defaults.
  std::function<void(ChassisInputs&, Params&)> setup;
  Pt at;
  Rgb want;
};

Rgb pillActive(Rgb accent) { return over(scaled(accent, 0.3), 0.92, kBackground); }
Rgb pillIdle() { return over(kPillIdle, 0.92, kBackground); }
// For cases that expect the look of the default inputs.
void none(ChassisInputs&, Params&) {}

std::vector<ProbeCase> probeCases() {
  std::vector<ProbeCase> cases;
  for (int c = 0; c < 3; ++c) {
    // c is captured by value because the lambda is stored in the case and called after this loop
    // has ended. Parameter 1 selects the circuit, and parameter 0, below, the routing.
    const auto setCircuit = [c](ChassisInputs&, Params& p) { p.plain[1] = c; };
    cases.push_back({"circuitSelectedInItsAccent", setCircuit, insideCorner(lay::circuitSegment(c)),
                     over(scaled(kAccent[c], 0.26), 0.92, kBackground)});
    // The next segment round is the unselected one: circuit 2 probes segment 0. Over the three
    // passes each segment is seen once selected and once not.
    cases.push_back({"circuitUnselected", setCircuit, insideCorner(lay::circuitSegment((c + 1) % 3)),
                     over(kSegmentIdle, 0.74, kBackground)});
    const auto setMode = [c](ChassisInputs&, Params& p) { p.plain[0] = c; };
    cases.push_back({"routingSelected", setMode, insideCorner(lay::routingSegment(c)),
                     over({0.12, 0.28, 0.42}, 0.92, kBackground)});
    // Adding 2 steps back by one: mode 0 probes segment 2, mode 1 segment 0 and mode 2 segment 1.
    cases.push_back({"routingUnselected", setMode, insideCorner(lay::routingSegment((c + 2) % 3)),
                     over(kSegmentIdle, 0.74, kBackground)});
  }
  const auto undoOn = [](ChassisInputs& in, Params&) { in.canUndo = true; };
  cases.push_back({"undoEnabled", undoOn, insideCorner(tb::kUndo), over({0.11, 0.25, 0.35}, 0.94, kBackground)});
  cases.push_back({"undoDisabled", none, insideCorner(tb::kUndo), over(kPillIdle, 0.94, kBackground)});
  cases.push_back({"saveDirty", [](ChassisInputs& in, Params&) { in.presetDirty = true; },
                   insideCorner(tb::kPresetSave), over({0.24, 0.17, 0.07}, 0.94, kBackground)});
  cases.push_back({"saveClean", none, insideCorner(tb::kPresetSave), over({0.075, 0.098, 0.135}, 0.94, kBackground)});
  cases.push_back({"slotBIsActive", [](ChassisInputs& in, Params&) { in.slotBActive = true; },
                   insideCorner(tb::kAbToggle), pillActive({1.0, 0.72, 0.24})});
  cases.push_back({"levelMatchOn", [](ChassisInputs&, Params& p) { p.plain[12] = 1; }, insideCorner(tb::kAutoGain),
                   pillActive({0.25, 0.92, 0.62})});
  cases.push_back({"zeroLatencyOn", [](ChassisInputs&, Params& p) { p.plain[13] = 1; }, insideCorner(tb::kZeroLat),
                   pillActive({0.3, 0.84, 1.0})});
  cases.push_back({"bypassOn", [](ChassisInputs&, Params& p) { p.plain[14] = 1; }, insideCorner(tb::kBypass),
                   pillActive({1.0, 0.42, 0.32})});
  // The off state is set outright, so the case does not depend on the parameter's default.
  cases.push_back({"bypassOff", [](ChassisInputs&, Params& p) { p.plain[14] = 0; }, insideCorner(tb::kBypass),
                   pillIdle()});
  // Crash and freeze fade to 0.36 while the tank is off.
  const auto tankOff = [](ChassisInputs&, Params& p) { p.plain[0] = 0; };
  // Mode 2 stands for the tank being on and mode 0 for it being off; mode 1 is not probed for
  // these two pills.
  const auto tankOn = [](ChassisInputs&, Params& p) { p.plain[0] = 2; };
  // The fade applies to the finished pill, not to its fill alone: the pill is blended at 0.92
  // first, and that result then counts for 36 per cent against 64 per cent of background.
  const Rgb faded = over(pillIdle(), 0.36, kBackground);
  cases.push_back({"crashFadedWithoutTank", tankOff, insideCorner(tb::kSpringCrash), faded});
  cases.push_back({"freezeFadedWithoutTank", tankOff, insideCorner(tb::kMagFreeze), faded});
  cases.push_back({"crashPlainWithTank", tankOn, insideCorner(tb::kSpringCrash), pillIdle()});
  cases.push_back({"helpCardsOn", [](ChassisInputs& in, Params&) { in.hintsOn = true; }, insideCorner(tb::kHelpMenu),
                   over({0.085, 0.19, 0.27}, 0.94, kBackground)});
  // Three layers meet at this point, written from the inside out: the lit button fill, a 0.35
  // layer over it, and the dot at 0.98 on top. Changing the order changes the expected colour.
  cases.push_back({"helpDotLitWhenCardsOn", [](ChassisInputs& in, Params&) { in.hintsOn = true; }, {1053.8, 16.2},
                   over({0.32, 0.96, 0.82}, 0.98,
                        over({0.26, 0.94, 0.78}, 0.35, over({0.085, 0.19, 0.27}, 0.94, kBackground)))});
  cases.push_back({"zoomMenuOpen", [](ChassisInputs& in, Params&) { in.zoomMenuOpen = true; },
                   insideCorner(tb::kZoomMenu), over({0.14, 0.28, 0.38}, 0.94, kBackground)});
  cases.push_back({"envTargetSelected", [](ChassisInputs&, Params& p) { p.plain[18] = 2; },
                   insideCorner(lay::envTargetCell(2)), over({0.44, 0.28, 0.10}, 0.9, kBackground)});
  // The target stays at 2 while cell 4 is probed, so a painter that lit more than the chosen cell
  // would fail here.
  cases.push_back({"envTargetUnselected", [](ChassisInputs&, Params& p) { p.plain[18] = 2; },
                   insideCorner(lay::envTargetCell(4)), over(kGridIdle, 0.9, kBackground)});
  cases.push_back({"lfoWaveSelected", [](ChassisInputs&, Params& p) { p.plain[20] = 3; },
                   insideCorner(lay::lfoWaveCell(3)), over({0.12, 0.34, 0.48}, 0.9, kBackground)});
  cases.push_back({"lfoTargetSelected", [](ChassisInputs&, Params& p) { p.plain[22] = 5; },
                   insideCorner(lay::lfoTargetCell(5)), over({0.12, 0.34, 0.48}, 0.9, kBackground)});
  cases.push_back({"syncPillSynced", [](ChassisInputs&, Params& p) { p.plain[24] = 6; }, insideCorner(lay::kSyncPill),
                   over({0.16, 0.36, 0.5}, 0.92, kBackground)});
  // Value 0 is the manual state; the case above uses 6 as one example of a synced value.
  cases.push_back({"syncPillManual", [](ChassisInputs&, Params& p) { p.plain[24] = 0; }, insideCorner(lay::kSyncPill),
                   over({0.06, 0.08, 0.11}, 0.92, kBackground)});
  // The colour of the empty level bar, expected wherever the level itself is not drawn.
  const Rgb envBar = over({0.025, 0.032, 0.044}, 0.9, kBackground);
  cases.push_back({"envLevelAtHalf", [](ChassisInputs& in, Params&) { in.envValue = 0.5f; }, {310, 585}, {1.0, 0.68, 0.2}});
  // The same point as the half-level case, so the two differ in envValue alone: 0.5 lights it and
  // 0.05 leaves the empty bar.
  cases.push_back({"envLevelTooShortToDraw", [](ChassisInputs& in, Params&) { in.envValue = 0.05f; }, {310, 585}, envBar});
  // Probed close to the bar's left end, where even a short level would show, to prove that a
  // negative value draws none.
  cases.push_back({"envLevelNegative", [](ChassisInputs& in, Params&) { in.envValue = -1.0f; }, {301.5, 585}, envBar});
  cases.push_back({"fileDragFrame", [](ChassisInputs& in, Params&) { in.fileDragOver = true; }, {4.2, 360},
                   over({0.28, 0.92, 1.0}, 0.95, kBackground)});
  // The same point as the case above, without the drag: the frame's colour must be absent as well
  // as present.
  cases.push_back({"noFileDragFrame", none, {4.2, 360}, kBackground});
  // No canvas picture: the backdrop shows through the canvas rectangle.
  cases.push_back({"canvasWithoutPicture", none, {540, 250}, kBackground});
  return cases;
}

class ChassisProbes : public ::testing::TestWithParam<double> {};

TEST_P(ChassisProbes, EachStateShowsItsColourAtTheSameLogicalPointAtEveryZoom) {
  // One painter draws all the cases in turn, so anything it keeps from one picture must not show
  // in the next.
  ChassisPainter painter(artWithoutBackdrop());
  for (const auto& c : probeCases()) {
    auto params = std::make_shared<Params>();
    // The inputs read through the shared params, so setup may still change the parameters after
    // the inputs are made.
    ChassisInputs in = inputsReading(params);
    c.setup(in, *params);
    const Render r = renderChassis(painter, in, GetParam());
    // Stops here if nothing was rendered, before any pixel is read.
    ASSERT_GT(r.pixels.width, 0);
    const auto near = colourNear(r, c.at.x, c.at.y, c.want);
    EXPECT_TRUE(near) << c.name;
    // A picture is written for failed probes alone, named after the case.
    if (!near) writeForInspection(r, std::string("chassis_probe_") + c.name);
  }
}

// Outlines are probed where the stroke covers whole pixels: at 2x, on the
// straight left edge of a segment.
TEST(ChassisOutlines, SelectedSegmentsAreOutlinedInTheCircuitAccent) {
  ChassisPainter painter(artWithoutBackdrop());
  for (int c = 0; c < 3; ++c) {
    auto params = std::make_shared<Params>();
    params->plain[1] = c;
    // The routing stays at 1 while the circuit changes, so the routing outline has to take its
    // colour from the circuit and not from its own setting.
    params->plain[0] = 1;
    const Render r = renderChassis(painter, inputsReading(params), 2.0);
    const auto circuit = lay::circuitSegment(c);
    const auto routing = lay::routingSegment(1);
    // At 2x, 0.25 units is half a device pixel, so the probe falls within the pixel just left of
    // the edge; 14 units down keeps it away from the rounded corner.
    EXPECT_TRUE(colourNear(r, circuit.x - 0.25, circuit.y + 14, kAccent[c])) << c;
    EXPECT_TRUE(colourNear(r, routing.x - 0.25, routing.y + 14, kAccent[c])) << c;
  }
}

// Dot centres from the ring's geometry: centre of the dial, radius 24.92
// (22.51 compact), from 0.75 pi clockwise over 1.5 pi.
Pt dotCentre(int knob, int k) {
  const auto& s = kKnobs[static_cast<std::size_t>(knob)];
  // Compact knobs have fewer dots on the same arc: 18 steps of 15 degrees instead of 20 steps of
  // 13.5.
  const int n = s.compact ? 19 : 21;
  const double radius = s.compact ? 22.51 : 24.92;
  // Dividing by n - 1 puts the first and last dots on the two ends of the arc. With 21 dots, k =
  // 10 gives 0.75 pi + 0.75 pi = 1.5 pi, where the sine is -1; as y grows downwards, that is
  // twelve o'clock.
  const double angle = 0.75 * std::numbers::pi + 1.5 * std::numbers::pi * k / (n - 1);
  return {s.knobRect.x + s.knobRect.w / 2 + radius * std::cos(angle),
          s.knobRect.y + s.knobRect.h / 2 + radius * std::sin(angle)};
}

// norm is the knob's value from 0 to 1. The two dot lists need not cover the whole ring; dots in
// neither list are not checked.
struct DotCase {
  const char* name;
  int knob;
  double norm;
  float mod;  // net modulation of the knob's target
  std::vector<int> lit, unlit;
};

// Both ends are included: range(0, 5) gives six dots.
std::vector<int> range(int a, int b) {
  std::vector<int> v;
  for (int i = a; i <= b; ++i) v.push_back(i);
  return v;
}

// On a 21-dot ring the value 0.25 reaches dot 0.25 x 20 = 5, so dots 0 to 5 are lit. Modulation of
// 0.1 adds dot 6 and leaves 7 dark, while 0.006 adds nothing. A bipolar knob at 0.5 lights its
// middle dot alone: 10 of 0 to 20, or 9 of 0 to 18 when compact.
const DotCase kDotCases[] = {
    {"driveAtSevenAndAHalfDb", 0, 0.25, 0.0f, range(0, 5), {6, 20}},
    {"unipolarAtZeroLightsTheFirstDot", 1, 0.0, 0.0f, {0}, {1, 10, 20}},
    {"unipolarAtOneLightsAll", 1, 1.0, 0.0f, range(0, 20), {}},
    {"bipolarAtCentreLightsTwelveOClockOnly", 5, 0.5, 0.0f, {10}, {0, 9, 11, 20}},
    {"compactBipolarAtCentre", 16, 0.5, 0.0f, {9}, {0, 8, 10, 18}},
    {"modulationRingShowsAtATenth", 0, 0.25, 0.1f, range(0, 6), {7, 20}},
    {"modulationAtTheThresholdShowsNothing", 0, 0.25, 0.006f, range(0, 5), {6, 20}},
    {"largeModulationStopsAtTheEnd", 0, 0.9, 1.0f, range(0, 20), {}},
};

class KnobDots : public ::testing::TestWithParam<double> {};

TEST_P(KnobDots, LitDotsFollowValueAndModulation) {
  ChassisPainter painter(artWithoutBackdrop());
  for (const auto& c : kDotCases) {
    auto params = std::make_shared<Params>();
    params->setNorm(kKnobs[static_cast<std::size_t>(c.knob)].paramId, c.norm);
    ChassisInputs in = inputsReading(params);
    // The slot is fixed because the cases with modulation all use knob 0; for the other knobs
    // c.mod is 0. A case that modulates another knob would need that knob's slot here.
    in.targetNetMod[1] = c.mod;  // drive's target slot
    const Render r = renderChassis(painter, in, GetParam());
    for (int k : c.lit) {
      const Pt p = dotCentre(c.knob, k);
      // Lit means above 150 and unlit below 60. The gap between them makes a half-lit dot fail in
      // either list.
      EXPECT_GT(r.luminance(p.x, p.y), 150) << c.name << " dot " << k;
    }
    for (int k : c.unlit) {
      const Pt p = dotCentre(c.knob, k);
      EXPECT_LT(r.luminance(p.x, p.y), 60) << c.name << " dot " << k;
    }
  }
}

TEST_P(KnobDots, TankOnlyKnobsFadeWhileTheTankIsOff) {
  ChassisPainter painter(artWithoutBackdrop());
  struct Probe { int knob, dot; bool tankOnly; };
  // Unipolar knobs at 0 light dot 0; the bipolar damp tilt at its centre dot 10.
  const Probe probes[] = {{1, 0, false}, {2, 0, true}, {3, 0, true}, {4, 0, true}, {5, 10, true}, {6, 0, false}};
  // Both modes use the same probes, so the tank-only knobs must fade in mode 0 and be fully lit in
  // mode 2.
  for (int mode : {0, 2}) {
    auto params = std::make_shared<Params>();
    params->plain[0] = mode;
    // Each knob gets the value that lights its probed dot: 0.5 for knob 5, whose probed dot is the
    // middle one, and 0 for the rest.
    for (const auto& p : probes) params->setNorm(kKnobs[static_cast<std::size_t>(p.knob)].paramId, p.tankOnly && p.knob == 5 ? 0.5 : 0.0);
    const Render r = renderChassis(painter, inputsReading(params), GetParam());
    for (const auto& p : probes) {
      const Pt at = dotCentre(p.knob, p.dot);
      const int lum = r.luminance(at.x, at.y);
      if (mode == 0 && p.tankOnly) {
        // A faded dot must lie between 30 and 110: darker than a lit one, yet not gone.
        EXPECT_LT(lum, 110) << "knob " << p.knob;
        EXPECT_GT(lum, 30) << "knob " << p.knob << " still drawn, faded";
      } else {
        // Also reached in mode 0 by knobs 1 and 6, which do not depend on the tank and must keep
        // their full brightness.
        EXPECT_GT(lum, 150) << "mode " << mode << " knob " << p.knob;
      }
    }
  }
}

// The sum must exceed 420, a channel average above 140: 200, 150, 80 adds up to 430 and counts.
// The bytes are promoted to int, so the sum cannot wrap.
bool bright(const std::uint8_t* p) { return p[0] + p[1] + p[2] > 3 * 140; }

TEST_P(KnobDots, LongPresetNameStaysInsideItsBoxAndEndsInAnEllipsis) {
  ChassisPainter painter(artWithoutBackdrop());
  auto params = std::make_shared<Params>();
  ChassisInputs in = inputsReading(params);
  // 200 wide letters cannot fit the box, which forces the shortening.
  in.presetName = std::string(200, 'M');
  const double s = GetParam();
  const Render r = renderChassis(painter, in, s);
  // Inside the box's outline.
  const auto box = tb::kPresetMenu;
  // The search area is drawn in by 2 units on each side, so that the outline is not taken for
  // text.
  const auto ink = r.pixels.find(bright, int((box.x + 2) * s), int((box.y + 2) * s), int((box.right() - 2) * s),
                                 int((box.bottom() - 2) * s));
  ASSERT_FALSE(ink.empty());
  // The limits are rounded outwards and widened by one pixel, because at 0.75 the box edges need
  // not fall on whole pixels.
  EXPECT_GE(ink.x0, std::floor(lay::kPresetNameText.x * s) - 1);
  EXPECT_LE(ink.x1, std::ceil(lay::kPresetNameText.right() * s) + 1);
  // Guards the other direction: a name cut far too early would stay inside its box but end more
  // than 12 units short of the right edge.
  EXPECT_GT(ink.x1, (lay::kPresetNameText.right() - 12) * s) << "the text uses its box";
  // The tail is the ellipsis: short marks in the lower half of the line.
  const auto tail = r.pixels.find(bright, ink.x1 - int(std::ceil(2 * s)), ink.y0, ink.x1, ink.y1);
  const int height = ink.y1 - ink.y0;
  // A cut letter M would fill the line from top to bottom. The tail must be under about half that
  // height and, by the next check, start below the middle.
  EXPECT_LT(tail.y1 - tail.y0, height / 2 + 1);
  EXPECT_GT(tail.y0, ink.y0 + height / 2);
}

TEST_P(KnobDots, TextsAppearInsideTheirBoxes) {
  ChassisPainter painter(artWithoutBackdrop());
  auto params = std::make_shared<Params>();
  ChassisInputs in = inputsReading(params);
  in.guideText = "Guide text for the bottom bar";
  const double s = GetParam();
  const Render r = renderChassis(painter, in, s);
  // One channel above 120 is enough here, so coloured text counts too; bright asks for a high sum
  // instead.
  const auto lit = [](const std::uint8_t* p) { return p[0] > 120 || p[1] > 120 || p[2] > 120; };
  struct Box { const char* name; UiRect rect; };
  const Box boxes[] = {{"title", lay::kTitleText}, {"guide", lay::kGuideBar}, {"status", lay::kStatusReadout},
                       {"envHeading", lay::kEnvHeading}, {"knobLabel", {kKnobs[4].cellRect.x, 418, 71, 15}},
                       {"valueText", kKnobs[4].valueRect}};
  for (const auto& b : boxes) {
    // The scan stops one pixel short of the right and bottom edges, which keeps a neighbour's
    // pixels out of the box.
    const auto ink = r.pixels.find(lit, int(b.rect.x * s), int(b.rect.y * s), int(b.rect.right() * s) - 1,
                                   int(b.rect.bottom() * s) - 1);
    EXPECT_FALSE(ink.empty()) << b.name;
  }
  // The status readout is right-aligned: its ink ends at the box's right edge.
  const auto status = r.pixels.find(lit, int(lay::kStatusReadout.x * s), int(lay::kStatusReadout.y * s),
                                    int(lay::kStatusReadout.right() * s) + 2, int(lay::kStatusReadout.bottom() * s));
  // The scan above reaches 2 pixels past the box, so text that runs over can be noticed. The
  // tolerance grows with the zoom: 5 pixels at 1x, 8 at 2x.
  EXPECT_NEAR(status.x1, lay::kStatusReadout.right() * s, 3 * s + 2);
}

INSTANTIATE_TEST_SUITE_P(Scales, ChassisProbes, ::testing::Values(0.75, 1.0, 2.0));
// 0.75 is the scale at which logical units do not map to whole pixels, so rounding faults show
// there first.
INSTANTIATE_TEST_SUITE_P(Scales, KnobDots, ::testing::Values(0.75, 1.0, 2.0));

TEST(StatusReadout, LatencyTextFollowsZeroLatencyAndTheReportedSamples) {
  struct Case { const char* name; bool instance; bool zeroLatency; int samples; double rate; const char* want; };
  // The text is samples / rate in milliseconds to one decimal: 95 / 44100 is 2.15 ms, shown as
  // 2.2, and 114 / 96000 is 1.19 ms, shown as 1.2. Zero latency wins even when 114 samples are
  // reported. Without an instance the rate is 0, so the text must not come from a division by it.
  const Case cases[] = {
      {"noInstanceAssumesTheEngineLatency", false, false, 0, 0, "2.4ms"},
      {"noInstanceZeroLatency", false, true, 0, 0, "LIVE 0ms"},
      {"zeroSamplesIsLive", true, false, 0, 48000, "LIVE 0ms"},
      {"zeroLatencyParameterWins", true, true, 114, 48000, "LIVE 0ms"},
      {"samplesAtTheRate", true, false, 95, 44100, "2.2ms"},
      {"highRate", true, false, 114, 96000, "1.2ms"},
  };
  for (const auto& c : cases) {
    ChassisInputs in;
    in.hasInstance = c.instance;
    in.latencySamples = c.samples;
    in.sampleRate = c.rate;
    ResolvedInputs r;
    r.zeroLatency = c.zeroLatency;
    EXPECT_EQ(latencyText(in, r), c.want) << c.name;
  }
}

// A field missing from the key would leave a changed picture undrawn.
TEST(RedrawKey, EveryDrawnInputChangesTheKey) {
  auto params = std::make_shared<Params>();
  const ChassisInputs base = inputsReading(params);
  // Kept as a string, so later changes to the shared params cannot alter it.
  const std::string baseKey = chassisRedrawKey(base, 1.0);
  // The second inputs object is built separately, so the key has to depend on the values and not
  // on which object holds them.
  EXPECT_EQ(chassisRedrawKey(inputsReading(params), 1.0), baseKey) << "an unchanged frame keeps its key";
  struct Case { const char* name; std::function<void(ChassisInputs&)> change; };
  const Case cases[] = {
      {"parameter", [params](ChassisInputs&) { params->plain[9] += 0.01; }},
      {"undo", [](ChassisInputs& in) { in.canUndo = true; }},
      {"redo", [](ChassisInputs& in) { in.canRedo = true; }},
      {"slot", [](ChassisInputs& in) { in.slotBActive = true; }},
      {"mixLock", [](ChassisInputs& in) { in.mixLock = true; }},
      {"dirty", [](ChassisInputs& in) { in.presetDirty = true; }},
      {"favourite", [](ChassisInputs& in) { in.favourite = true; }},
      {"presetName", [](ChassisInputs& in) { in.presetName += "x"; }},
      {"latency", [](ChassisInputs& in) { in.latencySamples = 95; }},
      {"rate", [](ChassisInputs& in) { in.sampleRate = 44100; }},
      {"env", [](ChassisInputs& in) { in.envValue = 0.3f; }},
      {"tubeVolts", [](ChassisInputs& in) { in.bPlusSagVolts = 240; }},
      {"matchGain", [](ChassisInputs& in) { in.autoGainDb = 1.5f; }},
      {"modulation", [](ChassisInputs& in) { in.targetNetMod[5] = 0.2f; }},
      {"hints", [](ChassisInputs& in) { in.hintsOn = true; }},
      {"hover", [](ChassisInputs& in) { in.hoveredKnob = 3; }},
      {"drag", [](ChassisInputs& in) { in.activeKnob = 3; }},
      {"zoomMenu", [](ChassisInputs& in) { in.zoomMenuOpen = true; }},
      {"langMenu", [](ChassisInputs& in) { in.langMenuOpen = true; }},
      {"helpMenu", [](ChassisInputs& in) { in.helpMenuOpen = true; }},
      {"fileDrag", [](ChassisInputs& in) { in.fileDragOver = true; }},
      {"guide", [](ChassisInputs& in) { in.guideText = "hover"; }},
      {"zoom", [](ChassisInputs& in) { in.uiScale = 1.25f; }},
      {"language", [](ChassisInputs& in) { in.language = i18n::UiLang::Korean; }},
  };
  for (const auto& c : cases) {
    // The parameter case changes the shared params, not its own copy. Unless the value is put
    // back, the later cases would differ from baseKey for that reason alone and pass without
    // testing their field.
    const double saved = params->plain[9];
    ChassisInputs in = inputsReading(params);
    c.change(in);
    EXPECT_NE(chassisRedrawKey(in, 1.0), baseKey) << c.name;
    params->plain[9] = saved;
  }
  // base reads the restored params again, so the scale argument is the one difference left.
  EXPECT_NE(chassisRedrawKey(base, 2.0), baseKey) << "pixel scale";
}

}  // namespace
}  // namespace varnholt::ui::editor::test
