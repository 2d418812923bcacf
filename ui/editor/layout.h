#pragma once

// Every rectangle of the editor's 1080 x 720 logical canvas (origin top left,
// y down). Pure constant data, usable from any thread. Hit tests use closed
// ranges: a point on an edge is inside.

#include <array>
#include <cstdint>
#include <string_view>

#include "ui/platform/geometry.h"

namespace varnholt::ui {

struct UiRect {
  float x = 0.0f;
  float y = 0.0f;
  float w = 0.0f;
  float h = 0.0f;

  constexpr float right() const { return x + w; }
  constexpr float bottom() const { return y + h; }
  constexpr bool contains(double px, double py) const {
    return px >= x && py >= y && px <= x + w && py <= y + h;
  }
  constexpr platform::Rect toRect() const { return {x, y, w, h}; }
};

struct KnobWidgetSpec {
  std::uint32_t paramId = 0;
  std::string_view label;
  UiRect cellRect;   // whole widget; mouse target
  UiRect knobRect;   // the dial
  UiRect valueRect;  // value box; click target for typed entry
  bool bipolar = false;  // arc anchored at twelve o'clock
  bool compact = false;  // modulation row: smaller fonts, dots and cap
};

inline constexpr int kKnobCount = 19;
inline constexpr int kMainRowKnobCount = 14;

namespace detail {
constexpr KnobWidgetSpec mainRowKnob(int i, std::uint32_t paramId, std::string_view label,
                                     bool bipolar) {
  const float x = 22.0f + 74.0f * static_cast<float>(i);
  return {paramId, label, {x, 418, 71, 128}, {x + 7.5f, 438, 56, 56}, {x + 3.5f, 516, 64, 21},
          bipolar, false};
}
constexpr KnobWidgetSpec modRowKnob(float cellX, std::uint32_t paramId, std::string_view label,
                                    bool bipolar) {
  return {paramId, label, {cellX, 574, 84, 98}, {cellX + 16, 590, 52, 52}, {cellX + 5, 647, 74, 20},
          bipolar, true};
}
}  // namespace detail

// Knob index (not parameter id) is what hover, drag and typed entry track; it
// also picks the help texts: title at 17 + 2 i, description at 18 + 2 i.
inline constexpr std::array<KnobWidgetSpec, kKnobCount> kKnobs{{
    detail::mainRowKnob(0, 2, "DRIVE", false),
    detail::mainRowKnob(1, 3, "CORE FLUX", false),
    detail::mainRowKnob(2, 23, "PRE-DELAY", false),
    detail::mainRowKnob(3, 4, "SHIMMER", false),
    detail::mainRowKnob(4, 5, "DECAY T60", false),
    detail::mainRowKnob(5, 28, "DAMP TILT", true),
    detail::mainRowKnob(6, 9, "FEEDBACK", false),
    detail::mainRowKnob(7, 6, "ZDF CUTOFF", false),
    detail::mainRowKnob(8, 7, "RESO Q", false),
    detail::mainRowKnob(9, 8, "MORPH", false),
    detail::mainRowKnob(10, 10, "LOW-CUT", false),
    detail::mainRowKnob(11, 25, "WIDTH", false),
    detail::mainRowKnob(12, 11, "DRY / WET", false),
    detail::mainRowKnob(13, 29, "OUT TRIM", true),
    detail::modRowKnob(28, 15, "ENV ATK", false),
    detail::modRowKnob(116, 16, "ENV REL", false),
    detail::modRowKnob(204, 17, "ENV DEPTH", true),
    detail::modRowKnob(556, 19, "LFO RATE", false),
    detail::modRowKnob(644, 21, "LFO DEPTH", true),
}};

const std::array<KnobWidgetSpec, kKnobCount>& getRotaryKnobLayout();

// Knob whose cellRect holds the point, first in table order; -1 for none.
int knobIndexAt(double x, double y);

// Zoom menu choices.
inline constexpr std::array<float, 6> kPresetZoomScales{0.75f, 1.0f, 1.25f, 1.5f, 1.75f, 2.0f};

// Closed x range inside the toolbar band.
struct XRange {
  float x0 = 0.0f;
  float x1 = 0.0f;
  constexpr bool contains(double x) const { return x >= x0 && x <= x1; }
};

namespace toolbar {
inline constexpr float kBandY0 = 10.0f;
inline constexpr float kBandY1 = 38.0f;

inline constexpr UiRect kUndo{198, 10, 26, 28};
inline constexpr UiRect kAbToggle{254, 10, 26, 28};
inline constexpr UiRect kPresetPrev{311, 10, 21, 28};
inline constexpr UiRect kPresetFav{334, 10, 24, 28};
inline constexpr UiRect kPresetMenu{360, 10, 160, 28};
inline constexpr UiRect kPresetSave{545, 10, 27, 28};
inline constexpr UiRect kMixLock{576, 10, 49, 28};
inline constexpr UiRect kSpringCrash{628, 10, 62, 28};
inline constexpr UiRect kMagFreeze{693, 10, 64, 28};
inline constexpr UiRect kAutoGain{760, 10, 44, 28};
inline constexpr UiRect kZeroLat{807, 10, 46, 28};
inline constexpr UiRect kBypass{856, 10, 39, 28};
inline constexpr UiRect kZoomMenu{898, 10, 53, 28};
inline constexpr UiRect kLangMenu{954, 10, 68, 28};
inline constexpr UiRect kHelpMenu{1025, 10, 35, 28};

// The three controls kept as fixed ranges next to the named rectangles.
inline constexpr XRange kRedoRange{226, 252};
inline constexpr XRange kCopyRange{282, 308};
inline constexpr XRange kPresetNextRange{522, 543};

constexpr UiRect bandRect(XRange r) { return {r.x0, kBandY0, r.x1 - r.x0, kBandY1 - kBandY0}; }
}  // namespace toolbar

namespace layout {
inline constexpr float kDesignWidth = 1080.0f;
inline constexpr float kDesignHeight = 720.0f;
inline constexpr UiRect kFullCanvas{0, 0, 1080, 720};

// Top-left corner: emblem and product title only.
inline constexpr UiRect kTitleArea{16, 6, 180, 38};
inline constexpr UiRect kTubeEmblem{20, 8, 30, 33};
inline constexpr UiRect kTitleText{54, 6, 140, 18};

// Toolbar text boxes narrower than their controls.
inline constexpr UiRect kPresetNameText{367, 10, 148, 28};
inline constexpr UiRect kLangLabelText{973, 10, 47, 28};
inline constexpr UiRect kHelpGlyphText{1023.5f, 10, 35, 28};

// Routing mode (parameter 0) and circuit (parameter 1) selectors: drawn
// segments and their slightly wider click ranges (the two differ on purpose).
inline constexpr int kSegmentCount = 3;
inline constexpr float kSegmentHitY0 = 50.0f;
inline constexpr float kSegmentHitY1 = 80.0f;
inline constexpr std::array<XRange, 3> kRoutingHit{{{18, 186}, {188, 356}, {358, 526}}};
inline constexpr std::array<XRange, 3> kCircuitHit{{{546, 716}, {718, 888}, {890, 1060}}};
constexpr UiRect routingSegment(int i) { return {20.0f + 170.0f * static_cast<float>(i), 51, 166, 28}; }
constexpr UiRect circuitSegment(int i) { return {546.0f + 171.0f * static_cast<float>(i), 51, 168, 28}; }

// GPU canvas (tank picture in the left 57.5 % of its width) and its outline.
inline constexpr UiRect kGpuCanvas{18, 88, 1044, 322};
inline constexpr float kTankWidthFraction = 0.575f;
inline constexpr UiRect kCanvasFrame{17.5f, 87.5f, 1045, 323};

// Modulation section.
inline constexpr UiRect kEnvHeading{32, 557, 290, 14};
inline constexpr UiRect kEnvBar{298, 578, 112, 14};
inline constexpr UiRect kEnvLevelMax{300, 580, 108, 10};
inline constexpr UiRect kSyncPill{416, 574, 108, 22};
inline constexpr UiRect kLfoHeading{560, 557, 300, 14};

// Envelope target grid (parameter 18 = 3 row + column), 3 x 2 cells.
inline constexpr int kTargetCount = 6;
constexpr UiRect envTargetCell(int k) {
  return {298.0f + 76.0f * static_cast<float>(k % 3), 604.0f + 33.0f * static_cast<float>(k / 3), 72, 27};
}
// LFO wave row (parameter 20), five cells.
inline constexpr int kLfoWaveCount = 5;
constexpr UiRect lfoWaveCell(int j) { return {738.0f + 63.0f * static_cast<float>(j), 574, 59, 24}; }
// LFO target grid (parameter 22 = 3 row + column).
constexpr UiRect lfoTargetCell(int k) {
  return {738.0f + 105.0f * static_cast<float>(k % 3), 606.0f + 32.0f * static_cast<float>(k / 3), 101, 27};
}

// Bottom strip.
inline constexpr UiRect kGuideBar{28, 688, 826, 25};
inline constexpr UiRect kStatusReadout{856, 688, 190, 25};
inline constexpr UiRect kResizeCorner{1054, 694, 26, 26};
struct Segment {
  float x0, y0, x1, y1;
};
inline constexpr std::array<Segment, 3> kResizeGripStrokes{
    {{1071, 716, 1076, 711}, {1066, 716, 1076, 706}, {1061, 716, 1076, 701}}};
inline constexpr UiRect kFileDropFrame{4, 4, 1072, 712};

// Child components.
inline constexpr UiRect kBrowser{80, 52, 920, 624};
inline constexpr float kTypedFieldWidth = 74.0f;
inline constexpr float kTypedFieldHeight = 22.0f;
}  // namespace layout

}  // namespace varnholt::ui
