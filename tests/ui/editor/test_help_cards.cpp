/*
 * Exercises the popover that explains the control under the pointer, from its content to its
 * pixels. A point and the parameter values go into queryHoverPopoverInfo, which yields a card with
 * title, badge, tint and anchor; computeClampedPopoverFrame then turns the anchor into a position.
 * Further tests drive a whole root view to see when the card may appear, and paint the overlay
 * offscreen at two scales to probe its alpha and ink. The lookup helper and the telemetry constant
 * are shared by the card queries and the paint test, so both see the same inputs.
 */
#include "interaction_test_support.h"

#include "ui/editor/hover_help.h"
#include "ui/editor/overlay_painter.h"
#include "ui/platform/offscreen_canvas.h"

using namespace varnholt;
using namespace varnholt::ui;
using namespace varnholt::ui::test;

namespace {

// The map is captured by value because the returned function outlives the argument. Ids missing
// from the map fall back to their metadata default, so a case lists just the parameters it depends
// on. The metadata is indexed by id without a range check.
std::function<double(unsigned)> values(std::map<unsigned, double> v) {
  return [v](unsigned id) {
    auto it = v.find(id);
    return it == v.end() ? plugin::getParameterMetadata()[id].defaultValue : it->second;
  };
}

// -3.25 is exact in binary and lies halfway between -3.2 and -3.3, and the meters case expects it
// to be shown as -3.2.
const dsp::MetalVisualTelemetry kTelemetry = [] {
  dsp::MetalVisualTelemetry t{};
  t.autoGainDb = -3.25f;
  return t;
}();

struct CardCase {
  const char* name;
  float x, y;
  std::map<unsigned, double> params;
  bool mixLock;
  UiRect wantAnchor;
  bool wantAmber;
  // Also locates the default badge, which is read from the slot right after the title.
  int wantDocTitleSlot;  // -1: no card
  const char* wantBadge;  // null: the doc's own
};

class HoverCards : public InteractionTest, public ::testing::WithParamInterface<CardCase> {};

TEST_P(HoverCards, ExplainTheControlUnderThePoint) {
  const CardCase& c = GetParam();
  const HoverPopoverCardInfo card = queryHoverPopoverInfo(c.x, c.y, values(c.params), kTelemetry, c.mixLock);
  // A point with no card has no title, anchor or badge to compare, so the case stops here and its
  // remaining fields are left empty.
  if (c.wantDocTitleSlot < 0) {
    EXPECT_FALSE(card.valid);
    return;
  }
  ASSERT_TRUE(card.valid);
  EXPECT_EQ(card.title, i18n::packText(i18n::UiLang::English, c.wantDocTitleSlot));
  EXPECT_EQ(card.isWarmAmber, c.wantAmber);
  EXPECT_EQ(card.anchor.x, c.wantAnchor.x);
  EXPECT_EQ(card.anchor.y, c.wantAnchor.y);
  EXPECT_EQ(card.anchor.w, c.wantAnchor.w);
  // With a null wantBadge the text comes from the slot after the title; cases whose badge shows a
  // live value, such as "7.5 dB", spell it out instead.
  const std::string badge = c.wantBadge ? c.wantBadge : i18n::packText(i18n::UiLang::English, c.wantDocTitleSlot + 1);
  EXPECT_EQ(card.badge, badge);
}

namespace s = i18n::slot;

// The points sit where a lookup could slip. x 93 is the closed right edge of knob 0 (22 + 71), x
// 187 falls in the gap between two routing segments, and x 530 is on the next arrow, whose card
// hangs from the previous arrow. Parameter 8 at 0.18 must name two filter shapes, and at -1 must
// read as 0.00. GoogleTest builds test names from the name field, so names must be unique and free
// of spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, HoverCards,
    ::testing::Values(
        CardCase{"knobCellRightEdge", 93, 500, {}, false, kKnobs[0].cellRect, true, s::knobTitle(0), "7.5 dB"},
        CardCase{"morphMiddle", 720, 500, {{8, 0.5}}, false, kKnobs[9].cellRect, false, s::knobTitle(9), "BP 0.50"},
        CardCase{"morphZoneEdge", 720, 500, {{8, 0.18}}, false, kKnobs[9].cellRect, false, s::knobTitle(9),
                 "LP/BP 0.18"},
        CardCase{"morphNegative", 720, 500, {{8, -1}}, false, kKnobs[9].cellRect, false, s::knobTitle(9), "LP 0.00"},
        CardCase{"preDelaySynced", 200, 500, {{24, 2.5}}, false, kKnobs[2].cellRect, true, s::knobTitle(2),
                 "Sync 1/16T"},
        CardCase{"preDelayTopDivision", 200, 500, {{24, 8}}, false, kKnobs[2].cellRect, true, s::knobTitle(2),
                 "Sync 1/4"},
        CardCase{"nextArrowAnchorsAtPrevious", 530, 20, {}, false, toolbar::kPresetPrev, false, s::kDocPresetStep,
                 nullptr},
        CardCase{"mixLocked", 600, 20, {}, true, toolbar::kMixLock, true, s::kDocMixLock, "LOCKED"},
        CardCase{"mixUnlocked", 600, 20, {}, false, toolbar::kMixLock, true, s::kDocMixLock, "UNLOCKED"},
        CardCase{"languageBadge", 1000, 20, {}, false, toolbar::kLangMenu, true, s::kDocLanguage, "EN"},
        CardCase{"circuitTwoIsAmber", 800, 60, {}, false, {717, 51, 168, 28}, true, s::kDocCircuit0 + 4, nullptr},
        CardCase{"selectorGapHasNone", 187, 60, {}, false, {}, false, -1, nullptr},
        CardCase{"meters", 700, 200, {}, false, {623, 88, 149, 322}, true, s::kDocMeters, "Match -3.2dB"},
        CardCase{"scope", 1000, 200, {}, false, {777, 88, 285, 322}, false, s::kDocScope, nullptr},
        CardCase{"wetDuckCell", 500, 650, {}, false, layout::envTargetCell(5), true, s::kDocWetDuck, nullptr},
        CardCase{"driftCell", 1000, 580, {}, false, layout::lfoWaveCell(4), false, s::kDocOrganicDrift, nullptr},
        CardCase{"guideBarHasNone", 400, 700, {}, false, {}, false, -1, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// The card is centred on its anchor with a gap of 10 above or below, then held inside side margins
// of 18. Knob 0 would give 22 + 35.5 - 176 = -118.5, so x becomes 18; the help pill is stopped on
// the right at 1080 - 18 - 352 = 710. Main-row knobs start at y 418, so the card opens at 418 -
// 104 - 10 = 304, while a toolbar control ending at 38 puts it at 48.
TEST(PopoverFrame, OpensBesideItsAnchorInsideTheDesign) {
  struct Case {
    const char* name;
    UiRect anchor;
    float wantX, wantY;
  };
  const Case cases[] = {
      {"leftmostKnobClampedTo18", kKnobs[0].cellRect, 18, 304},
      {"mainRowKnobOpensAbove", kKnobs[6].cellRect, 466 + 35.5f - 176, 304},
      {"helpPill", toolbar::kHelpMenu, 710, 48},
      {"toolbarOpensBelow", toolbar::kPresetMenu, 360 + 80 - 176, 48},
      {"canvasSitsInsideItsTop", {18, 88, 600, 322}, 142, 100},
      {"modRowKnobKeptAboveTheBottom", kKnobs[14].cellRect, 18, 574 - 104 - 10},
  };
  for (const Case& c : cases) {
    const UiRect f = computeClampedPopoverFrame(c.anchor, 352, 104);
    EXPECT_FLOAT_EQ(f.x, c.wantX) << c.name;
    EXPECT_FLOAT_EQ(f.y, c.wantY) << c.name;
  }
}

// When the root view lets a card show.
struct ShowCase {
  const char* name;
  // A plain function pointer, so the lambdas in the table cannot capture anything and must work
  // through the two arguments.
  void (*arrange)(RootView&, GestureHost&);
  bool wantCard;
};

class CardShowing : public InteractionTest, public ::testing::WithParamInterface<ShowCase> {};

TEST_P(CardShowing, OnlyWhenNothingElseIsGoingOn) {
  make();
  gestures_.params[0] = 1;
  // The arrangement has to run before the move below, because the card's visibility is checked
  // right after that one event.
  GetParam().arrange(*view_, gestures_);
  view_->handlePointer(pointer(up::PointerEventKind::Move, 356, 470, up::MouseButton::NoButton));
  EXPECT_EQ(view_->hudOverlayView().popoverVisible(), GetParam().wantCard);
  // The guide bar follows the pointer either way, except under the browser.
  if (std::string_view(GetParam().name) != "browserOpen") {
    EXPECT_NE(view_->hoverHelpText().find(i18n::packText(i18n::UiLang::English, i18n::slot::knobTitle(4))),
            std::string::npos);
  }
  if (GetParam().wantCard) {
    const UiRect a = view_->hudOverlayView().popover().anchor;
    EXPECT_EQ(a.x, kKnobs[4].cellRect.x);
    EXPECT_EQ(view_->hoveredKnobIdx(), 4);
  }
}

// The drag case presses on knob 0 and never releases, so the move over knob 4 arrives in the
// middle of a drag. The hints case writes through a global accessor, not to the view it is given.
INSTANTIATE_TEST_SUITE_P(
    Cases, CardShowing,
    ::testing::Values(
        ShowCase{"idle", [](RootView&, GestureHost&) {}, true},
        ShowCase{"hintsOff", [](RootView&, GestureHost&) { plugin::globalPopoverHintsCache() = 0; }, false},
        ShowCase{"browserOpen", [](RootView& v, GestureHost&) { v.showBrowser(false); }, false},
        ShowCase{"menuOpen", [](RootView& v, GestureHost&) { v.setOpenMenu(ToolbarMenu::Help); }, false},
        ShowCase{"duringAKnobDrag", [](RootView& v, GestureHost&) { v.handlePointer(press(57, 470)); }, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InteractionTest, LeavingHidesTheCardAndTheBrowserKeepsTheGuideText) {
  make();
  move({356, 470});
  // Asserting that the card is up first keeps the check after Leave from passing on a card that
  // never appeared.
  ASSERT_TRUE(view_->hudOverlayView().popoverVisible());
  view_->handlePointer(pointer(up::PointerEventKind::Leave, 0, 0, up::MouseButton::NoButton));
  EXPECT_FALSE(view_->hudOverlayView().popoverVisible());
  EXPECT_EQ(view_->hoveredKnobIdx(), -1);
}

// Overlay pixels: the layer is empty with nothing to show, the open menu or the
// card otherwise. Probes sit inside panels, away from text.
class OverlayPaint : public InteractionTest, public ::testing::WithParamInterface<double> {};

// One overlay object goes through three states in order: empty, menu open, card shown. Probe
// positions are given in design units and scaled to device pixels, so the same points serve both
// scales.
TEST_P(OverlayPaint, DrawsTheMenuOrTheCardAndNothingElse) {
  const double scale = GetParam();
  // The 1080 x 720 design becomes 2160 x 1440 device pixels at scale 2.
  auto canvas = platform::createOffscreenCanvas(
      {static_cast<int>(std::lround(1080 * scale)), static_cast<int>(std::lround(720 * scale))}, scale);
  ASSERT_NE(canvas, nullptr);
  HudOverlayView overlay;
  EXPECT_FALSE(overlay.hasContent());

  overlay.refresh(ToolbarMenu::Zoom, static_cast<float>(scale));
  ASSERT_TRUE(overlay.hasContent());
  // Starting from full transparency lets a zero alpha mean that nothing was painted there; the
  // second pass needs the same clear, or the menu's pixels would remain.
  canvas->clear({0, 0, 0, 0});
  overlay.paint(*canvas);
  auto px = canvas->readRgba();
  // Captures px by reference, so after px is read again the same lambda probes the new picture.
  // Pixels are four bytes with alpha last: at scale 2 the point (850, 150) is pixel (1700, 300),
  // byte (300 * 2160 + 1700) * 4 + 3.
  const auto alphaAt = [&](double x, double y) {
    const int ix = static_cast<int>(x * scale), iy = static_cast<int>(y * scale);
    return px[(static_cast<std::size_t>(iy) * canvas->pixelSize().width + static_cast<std::size_t>(ix)) * 4 + 3];
  };
  EXPECT_GT(alphaAt(850, 150), 240);  // the zoom panel
  EXPECT_EQ(alphaAt(500, 300), 0);    // transparent elsewhere

  overlay.refresh(ToolbarMenu::None, static_cast<float>(scale));
  HoverPopoverCardInfo card = queryHoverPopoverInfo(356, 470, values({}), kTelemetry, false);
  overlay.setPopover(card);
  canvas->clear({0, 0, 0, 0});
  overlay.paint(*canvas);
  px = canvas->readRgba();
  // Recomputed with the size the frame tests use, so the probes follow the card instead of fixed
  // coordinates.
  const UiRect f = computeClampedPopoverFrame(card.anchor, 352, 104);
  EXPECT_GT(alphaAt(f.x + 4, f.y + f.h - 3), 230);  // the card's body, below the shortcut strip
  EXPECT_EQ(alphaAt(850, 150), 0);                    // the menu is gone
  // The body wraps onto more than one line: ink on its second line.
  int inkSecondLine = 0;
  // Advances by one device pixel, 0.5 design units at scale 2, so thin strokes are not stepped
  // over. The row is 44 units below the card's top, and 11 units at either side are left out to
  // keep the border from counting as ink.
  for (double x = f.x + 11; x < f.x + f.w - 11; x += 1.0 / scale) {
    const int ix = static_cast<int>(x * scale), iy = static_cast<int>((f.y + 27 + 17) * scale);
    const std::size_t i = (static_cast<std::size_t>(iy) * canvas->pixelSize().width + static_cast<std::size_t>(ix)) * 4;
    inkSecondLine += px[i] > 150 ? 1 : 0;
  }
  EXPECT_GT(inkSecondLine, 0);
}

INSTANTIATE_TEST_SUITE_P(Scales, OverlayPaint, ::testing::Values(1.0, 2.0));

}  // namespace
