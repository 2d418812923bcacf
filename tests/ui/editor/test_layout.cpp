/*
 * Pins the editor's geometry in design units, without creating a view. The knob table is compared
 * with hand-written rows and its hit test is probed at cell edges and gaps; the toolbar, selectors
 * and modulation grids follow. For the circuit and routing selectors, drawn rectangles and click
 * ranges are separate data, so both are looked up for the same x and compared case by case.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "ui/editor/layout.h"

namespace {

using varnholt::ui::KnobWidgetSpec;
using varnholt::ui::UiRect;
namespace toolbar = varnholt::ui::toolbar;
namespace layout = varnholt::ui::layout;

// Non-fatal checks, so one run reports all the wrong sides of a rectangle; the label tells which
// of a knob's three rectangles it was.
void expectRect(const UiRect& got, const UiRect& want, const char* what) {
  EXPECT_FLOAT_EQ(got.x, want.x) << what;
  EXPECT_FLOAT_EQ(got.y, want.y) << what;
  EXPECT_FLOAT_EQ(got.w, want.w) << what;
  EXPECT_FLOAT_EQ(got.h, want.h) << what;
}

// Rows where the rule-built table could go wrong: row ends, the half-unit
// offsets, the bipolar knobs and the split between envelope and LFO cells.
struct KnobRow {
  int index;
  KnobWidgetSpec want;
};
// The expected numbers follow a few steps. Main-row cells are 74 apart, so cell 13 starts at 22 +
// 13 * 74 = 984, and compact cells are 88 apart within their group. Dials and value boxes are
// centred in the cell: (71 - 56) / 2 = 7.5 puts the first dial at 29.5, and (84 - 52) / 2 = 16
// puts the envelope attack dial at 44.
const KnobRow kKnobRows[] = {
    {0, {2, "DRIVE", {22, 418, 71, 128}, {29.5f, 438, 56, 56}, {25.5f, 516, 64, 21}, false, false}},
    {2, {23, "PRE-DELAY", {170, 418, 71, 128}, {177.5f, 438, 56, 56}, {173.5f, 516, 64, 21}, false, false}},
    {5, {28, "DAMP TILT", {392, 418, 71, 128}, {399.5f, 438, 56, 56}, {395.5f, 516, 64, 21}, true, false}},
    {12, {11, "DRY / WET", {910, 418, 71, 128}, {917.5f, 438, 56, 56}, {913.5f, 516, 64, 21}, false, false}},
    {13, {29, "OUT TRIM", {984, 418, 71, 128}, {991.5f, 438, 56, 56}, {987.5f, 516, 64, 21}, true, false}},
    {14, {15, "ENV ATK", {28, 574, 84, 98}, {44, 590, 52, 52}, {33, 647, 74, 20}, false, true}},
    {16, {17, "ENV DEPTH", {204, 574, 84, 98}, {220, 590, 52, 52}, {209, 647, 74, 20}, true, true}},
    {17, {19, "LFO RATE", {556, 574, 84, 98}, {572, 590, 52, 52}, {561, 647, 74, 20}, false, true}},
    {18, {21, "LFO DEPTH", {644, 574, 84, 98}, {660, 590, 52, 52}, {649, 647, 74, 20}, true, true}},
};

TEST(KnobLayout, RowsMatchTheirPublishedGeometry) {
  const auto& knobs = varnholt::ui::getRotaryKnobLayout();
  // Fatal, because the rows below index the table up to 18.
  ASSERT_EQ(knobs.size(), 19u);
  for (const auto& row : kKnobRows) {
    SCOPED_TRACE(row.index);
    const auto& k = knobs[static_cast<std::size_t>(row.index)];
    EXPECT_EQ(k.paramId, row.want.paramId);
    EXPECT_EQ(k.label, row.want.label);
    expectRect(k.cellRect, row.want.cellRect, "cell");
    expectRect(k.knobRect, row.want.knobRect, "knob");
    expectRect(k.valueRect, row.want.valueRect, "value");
    EXPECT_EQ(k.bipolar, row.want.bipolar);
    EXPECT_EQ(k.compact, row.want.compact);
  }
}

TEST(KnobLayout, EveryParameterAppearsOnceAndOnlyFourKnobsAreBipolar) {
  std::vector<std::uint32_t> ids;
  std::vector<std::uint32_t> bipolar;
  for (const auto& k : varnholt::ui::kKnobs) {
    ids.push_back(k.paramId);
    if (k.bipolar) bipolar.push_back(k.paramId);
    EXPECT_FALSE(k.label.empty());
  }
  // adjacent_find sees duplicates only when equal ids are neighbours, hence the sort. The bipolar
  // list is left in table order, which is why 17 follows 29 in the expected value.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
  EXPECT_EQ(bipolar, (std::vector<std::uint32_t>{28, 29, 17, 21}));
}

// Both edges belong to the cell: 22 + 71 = 93 and 418 + 128 = 546 still hit knob 0. The next cell
// starts at 96, so 94.5 hits nothing.
TEST(KnobLayout, HitTestUsesClosedCellRanges) {
  struct Case { double x, y; int want; };
  const Case cases[] = {
      {22, 418, 0},            // top-left corner of the first cell
      {93, 546, 0},            // bottom-right corner of the same cell
      {94.5, 480, -1},         // gap between cells 0 and 1
      {1055, 546, 13},         // last main-row cell's right edge
      {293, 600, -1},          // between env depth and the envelope grid
      {728, 672, 18},          // LFO depth's bottom-right corner
      {540, 30, -1},           // toolbar
  };
  for (const auto& c : cases) EXPECT_EQ(varnholt::ui::knobIndexAt(c.x, c.y), c.want) << c.x << "," << c.y;
}

TEST(ToolbarLayout, ControlsSitInTheBandInOrderWithoutOverlap) {
  // Listed from left to right, which the neighbour check below depends on. Controls stored as x
  // ranges go through bandRect to get the band's y and height, so they can be compared with the
  // full rectangles.
  std::vector<UiRect> rects{toolbar::kUndo,        toolbar::bandRect(toolbar::kRedoRange),
                            toolbar::kAbToggle,    toolbar::bandRect(toolbar::kCopyRange),
                            toolbar::kPresetPrev,  toolbar::kPresetFav,
                            toolbar::kPresetMenu,  toolbar::bandRect(toolbar::kPresetNextRange),
                            toolbar::kPresetSave,  toolbar::kMixLock,
                            toolbar::kSpringCrash, toolbar::kMagFreeze,
                            toolbar::kAutoGain,    toolbar::kZeroLat,
                            toolbar::kBypass,      toolbar::kZoomMenu,
                            toolbar::kLangMenu,    toolbar::kHelpMenu};
  for (std::size_t i = 0; i < rects.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_FLOAT_EQ(rects[i].y, 10.0f);
    EXPECT_FLOAT_EQ(rects[i].bottom(), 38.0f);
    EXPECT_GE(rects[i].x, layout::kTitleArea.right());
    EXPECT_LE(rects[i].right(), 1080.0f);
    if (i > 0) {
      // Strictly less: two controls may not even share an edge, since with closed ranges that x
      // would belong to both.
      EXPECT_LT(rects[i - 1].right(), rects[i].x);
    }
  }
}

// Returns the first range that holds x, so a shared edge would go to the lower index; -1 means
// that a click there selects nothing.
int hitSegment(const std::array<varnholt::ui::XRange, 3>& ranges, double x) {
  for (int i = 0; i < 3; ++i)
    if (ranges[static_cast<std::size_t>(i)].contains(x)) return i;
  return -1;
}
// Takes the segment function as a pointer so both selectors can use it. The fixed y of 60 lies
// inside the selector row, leaving x as the one variable.
int drawnSegment(UiRect (*segment)(int), double x) {
  for (int i = 0; i < 3; ++i)
    if (segment(i).contains(x, 60)) return i;
  return -1;
}

TEST(SelectorLayout, ClickRangesAndDrawnSegmentsDifferWhereExpected) {
  // Circuit segments are drawn at 546..714, 717..885, 888..1056 but clicked
  // over 546..716, 718..888, 890..1060: x 888 looks like segment 2 and selects 1.
  struct Case { double x; int drawn, hit; };
  // x 715 is in the drawn gap after segment 0 but still selects it, and 717 is drawn as segment 1
  // yet falls between the click ranges ending at 716 and starting at 718. Changing either set of
  // numbers alone shifts these results.
  const Case circuit[] = {{546, 0, 0}, {715, -1, 0}, {717, 1, -1}, {888, 2, 1},
                          {889, 2, -1}, {1058, -1, 2}, {1061, -1, -1}};
  for (const auto& c : circuit) {
    EXPECT_EQ(drawnSegment(layout::circuitSegment, c.x), c.drawn) << c.x;
    EXPECT_EQ(hitSegment(layout::kCircuitHit, c.x), c.hit) << c.x;
  }
  // Routing segments are drawn inside their click ranges.
  const Case routing[] = {{18, -1, 0}, {20, 0, 0}, {187, -1, -1}, {356, 1, 1}, {526, 2, 2}, {527, -1, -1}};
  for (const auto& c : routing) {
    EXPECT_EQ(drawnSegment(layout::routingSegment, c.x), c.drawn) << c.x;
    EXPECT_EQ(hitSegment(layout::kRoutingHit, c.x), c.hit) << c.x;
  }
}

TEST(ModulationLayout, GridCellsMatchTheirClickColumnsAndRows) {
  struct Case { UiRect cell; float x0, x1, y0, y1; };
  // Cells far apart expose a wrong step. Wave 4 lies four steps of 63 from wave 0: 738 + 252 =
  // 990. LFO targets 1 and 5 differ by one column (105) and one row (32), which fits three cells
  // to a row.
  const Case cases[] = {
      {layout::envTargetCell(0), 298, 370, 604, 631},
      {layout::envTargetCell(5), 450, 522, 637, 664},
      {layout::lfoWaveCell(0), 738, 797, 574, 598},
      {layout::lfoWaveCell(4), 990, 1049, 574, 598},
      {layout::lfoTargetCell(1), 843, 944, 606, 633},
      {layout::lfoTargetCell(5), 948, 1049, 638, 665},
  };
  for (const auto& c : cases) {
    EXPECT_FLOAT_EQ(c.cell.x, c.x0);
    EXPECT_FLOAT_EQ(c.cell.right(), c.x1);
    EXPECT_FLOAT_EQ(c.cell.y, c.y0);
    EXPECT_FLOAT_EQ(c.cell.bottom(), c.y1);
  }
}

}  // namespace
