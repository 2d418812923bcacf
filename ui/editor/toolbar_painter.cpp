/*
 * Paints the toolbar band, with paintToolbar() as the way in. Plain pills go to the shared
 * paintPill(), while the history arrows, save icon, preset box, zoom, language and help controls
 * have helpers of their own here. Positions come from the same toolbar constants that
 * RootView::toolbarPress() tests, so picture and press area move together. Nothing is kept between
 * calls, and the clip and opacity layer used for the tank controls are undone before the next
 * control is painted.
 */
#include "ui/editor/toolbar_painter.h"

#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>

#include "ui/editor/layout.h"
#include "ui/editor/palette.h"
#include "ui/editor/pill_painter.h"

namespace varnholt::ui::editor {
namespace {

namespace pal = palette;
namespace tb = toolbar;
using platform::Color;
using platform::Rect;

constexpr double kPi = std::numbers::pi;

// The clamp lets an unexpected circuit number pick the nearest accent rather than read past the
// array.
platform::Color accentFor(int circuit) {
  return pal::kCircuitAccent[static_cast<std::size_t>(std::clamp(circuit, 0, 2))];
}

// A curved arrow: an arc about a point below the centre ending in a filled head.
void paintHistoryButton(platform::Canvas2D& c, const UiRect& r, bool enabled, bool redo) {
  const auto& style = enabled ? pal::kHistoryEnabled : pal::kHistoryDisabled;
  // The empty label leaves just the box; the arrow is drawn over it in the style's label colour,
  // so it follows the enabled state.
  paintLabelledBox(c, r, 4.5, style, {}, {});
  const double cx = r.x + r.w / 2.0 + (redo ? -1.0 : 1.0);
  const double cy = r.y + r.h / 2.0 + 1.8;
  const double radius = 5.6;
  // The two arrows mirror each other: 0.36 and 0.64 lie equally far from 0.5, and -0.78 and -0.22
  // equally far from -0.5. The one-unit shift of the centre is mirrored too. Change the values in
  // pairs.
  const double start = redo ? 0.64 * kPi : 0.36 * kPi;
  const double end = redo ? -0.22 * kPi : -0.78 * kPi;
  const bool clockwise = !redo;
  c.beginPath();
  c.moveTo(cx + radius * std::cos(start), cy + radius * std::sin(start));
  c.arc(cx, cy, radius, start, end, clockwise);
  c.stroke(style.label, 2.15, platform::LineCap::Round, platform::LineJoin::Round);
  // Head: a triangle pointing along the arc's direction of travel at its end.
  const double ex = cx + radius * std::cos(end), ey = cy + radius * std::sin(end);
  const double nx = std::cos(end), ny = std::sin(end);  // outward normal
  const double tx = clockwise ? -ny : ny, ty = clockwise ? nx : -nx;
  c.beginPath();
  // Both direction vectors have length 1, so the offsets are plain design units: the tip lies 3.4
  // along the tangent and the base 0.6 behind, 3.0 to either side. That makes a head 4.0 long and
  // 6.0 wide.
  c.moveTo(ex + tx * 3.4, ey + ty * 3.4);
  c.lineTo(ex - tx * 0.6 + nx * 3.0, ey - ty * 0.6 + ny * 3.0);
  c.lineTo(ex - tx * 0.6 - nx * 3.0, ey - ty * 0.6 - ny * 3.0);
  c.closePath();
  c.fill(style.label);
}

void paintSaveButton(platform::Canvas2D& c, bool dirty) {
  const auto& style = dirty ? pal::kSaveDirty : pal::kSaveClean;
  const UiRect& r = tb::kPresetSave;
  paintLabelledBox(c, r, 4.5, style, {}, {});
  // The icon is a 12.4-unit square centred in the button, with its top right corner cut by 3. The
  // inner parts below use fixed offsets from its top left corner, so they have to be adjusted if
  // the size changes.
  const double side = 12.4, cut = 3.0;
  const double x0 = r.x + (r.w - side) / 2.0, y0 = r.y + (r.h - side) / 2.0;
  c.beginPath();
  c.moveTo(x0, y0);
  c.lineTo(x0 + side - cut, y0);
  c.lineTo(x0 + side, y0 + cut);
  c.lineTo(x0 + side, y0 + side);
  c.lineTo(x0, y0 + side);
  c.closePath();
  c.stroke(style.label, 1.45, platform::LineCap::Round, platform::LineJoin::Round);
  // Multiplied by the label's own alpha so that this part fades with the outline: a label at 0.6
  // gives 0.51.
  c.fillRoundedRect({x0 + 2.4, y0 + 0.8, 6.6, 3.8}, 0.8, pal::withAlpha(style.label, 0.85f * style.label.a));
  c.fillRoundedRect({x0 + 2.2, y0 + 6.4, 8.0, 5.2}, 1.0, pal::kFloppyLabel);
}

void paintPresetBox(platform::Canvas2D& c, const ChassisInputs& in, Color accent) {
  const Rect box = tb::kPresetMenu.toRect();
  c.fillRoundedRect(box, 5.0, pal::kPresetBoxFill);
  c.strokeRoundedRect(box, 5.0, pal::withAlpha(accent, 0.65f), 1.0);
  // The name is joined on as text and drawn in a rectangle of its own, separate from the box
  // behind it.
  const std::string text = "\xE2\x98\xB0 " + in.presetName;  // "☰ "
  c.drawText(text, layout::kPresetNameText.toRect(), pal::sans(pal::kSemibold, 9.9), pal::white(1.0f),
             platform::TextAlign::Center);
}

void paintZoomPill(platform::Canvas2D& c, const ChassisInputs& in) {
  char text[32];
  // A scale that is not finite reads as 100 %; 1.25 reads "125%".
  const double percent = std::isfinite(in.uiScale) ? in.uiScale * 100.0 : 100.0;
  std::snprintf(text, sizeof text, "%.0f%%\xE2\x96\xBE", percent);  // "▾"
  paintLabelledBox(c, tb::kZoomMenu, 5.0, in.zoomMenuOpen ? pal::kZoomOpen : pal::kZoomClosed, text,
                   pal::mono(pal::kBold, 9.4));
}

void paintLanguagePill(platform::Canvas2D& c, const ChassisInputs& in) {
  const auto& style = in.langMenuOpen ? pal::kLangOpen : pal::kLangClosed;
  paintLabelledBox(c, tb::kLangMenu, 4.8, style, {}, {});
  const Color globe = in.langMenuOpen ? pal::kGlobeOpen : pal::kGlobeClosed;
  // The globe is a circle, a narrower ellipse and a line across the middle, the first two sharing
  // the centre x = 965.0 (959.7 + 5.3 and 962.456 + 2.544). These x values are absolute while the
  // top follows the pill, so moving the pill sideways means changing both.
  const double d = 10.6, x = 959.7;
  const double top = tb::kLangMenu.y + (tb::kLangMenu.h - d) / 2.0;
  c.beginPath();
  c.addEllipse({x, top, d, d});
  c.addEllipse({962.456, top, 5.088, d});
  c.moveTo(x, top + d / 2.0);
  c.lineTo(x + d, top + d / 2.0);
  c.stroke(globe, 1.15, platform::LineCap::Butt, platform::LineJoin::Miter);
  // Labels in these three languages are set slightly smaller, 8.8 instead of 9.3.
  const bool cjk = in.language == i18n::UiLang::Korean || in.language == i18n::UiLang::Japanese ||
                   in.language == i18n::UiLang::Chinese;
  const std::string label = std::string(i18n::langPillLabel(in.language)) + "\xE2\x96\xBE";
  c.drawText(label, layout::kLangLabelText.toRect(), pal::sans(pal::kBold, cjk ? 8.8 : 9.3), pal::white(1.0f),
             platform::TextAlign::Center);
}

// Takes the centre in x but the upper edge in y. The help dots rely on this: 13.0 + 3.2, 14.4 +
// 1.8 and 14.7 + 1.5 all put the centre at 16.2.
void addCircle(platform::Canvas2D& c, double cx, double top, double diameter) {
  c.addEllipse({cx - diameter / 2.0, top, diameter, diameter});
}

void paintHelpPill(platform::Canvas2D& c, const ChassisInputs& in) {
  const bool lit = in.helpMenuOpen || in.hintsOn;
  // An open menu wins over switched-on hints for the fill; either one lights the outline and the
  // glyph.
  const Color fill = in.helpMenuOpen ? pal::kHelpFillOpen : in.hintsOn ? pal::kHelpFillCardsOn : pal::kHelpFillIdle;
  const Rect r = tb::kHelpMenu.toRect();
  c.fillRoundedRect(r, 4.5, fill);
  c.strokeRoundedRect(r, 4.5, lit ? pal::kHelpOutlineLit : pal::kHelpOutlineIdle, lit ? 1.1 : 0.85);
  c.drawText("?", layout::kHelpGlyphText.toRect(), pal::sans(pal::kHeavy, 11.5), pal::white(1.0f, lit ? 1.0f : 0.78f),
             platform::TextAlign::Center);
  const double dotX = r.x + r.width - 6.2;
  c.beginPath();
  if (in.hintsOn) {
    addCircle(c, dotX, 13.0, 6.4);
    c.fill(pal::kHelpDotGlow);
    // A fresh path, so that the core colour fills the small circle and not the glow around it.
    c.beginPath();
    addCircle(c, dotX, 14.4, 3.6);
    c.fill(pal::kHelpDotCore);
  } else {
    addCircle(c, dotX, 14.7, 3.0);
    c.fill(pal::kHelpDotOff);
  }
}

}  // namespace

void paintToolbar(platform::Canvas2D& c, const ChassisInputs& in, const ResolvedInputs& r) {
  const Color accent = accentFor(r.circuit);
  paintHistoryButton(c, tb::kUndo, in.canUndo, false);
  // Redo, copy and next are stored as x ranges only; bandRect() gives them a rectangle to paint
  // in.
  paintHistoryButton(c, tb::bandRect(tb::kRedoRange), in.canRedo, true);
  paintPill(c, tb::kAbToggle, in.slotBActive ? "B" : "A", in.slotBActive, pal::kAbAccent);
  // The label names the direction of the copy, from the active slot to the other. The literals are
  // split before "A" and "B" because both are hex digits and would otherwise be read as part of
  // the escape.
  paintPill(c, tb::bandRect(tb::kCopyRange), in.slotBActive ? "B\xE2\x86\x92" "A" : "A\xE2\x86\x92" "B", false,
            pal::kCopyAccent);
  paintPill(c, tb::kPresetPrev, "\xE2\x97\x80", false, pal::kStepAccent);  // "◀"
  paintPill(c, tb::kPresetFav, in.favourite ? "\xE2\x98\x85" : "\xE2\x98\x86", in.favourite,
            pal::kFavouriteAccent);  // "★" / "☆"
  paintPresetBox(c, in, accent);
  paintPill(c, tb::bandRect(tb::kPresetNextRange), "\xE2\x96\xB6", false, pal::kStepAccent);  // "▶"
  paintSaveButton(c, in.presetDirty);
  paintPill(c, tb::kMixLock, in.mixLock ? "\xF0\x9F\x94\x92 MIX" : "\xF0\x9F\x94\x93 MIX", in.mixLock,
            pal::kMixAccent);  // "🔒" / "🔓"

  // Crash and freeze act on the tank only: faded while the tank is off.
  const bool tankOff = r.routingMode == 0;
  if (tankOff) {
    c.save();
    c.beginPath();
    // Starts one unit outside the crash pill and is two units wider and taller, which leaves a
    // margin of one all round so that outlines are not cut.
    c.addRect({tb::kSpringCrash.x - 1, tb::kBandY0 - 1, tb::kMagFreeze.right() - tb::kSpringCrash.x + 2,
               tb::kBandY1 - tb::kBandY0 + 2});
    c.clip();
    // The layer fades both pills as one picture, so overlapping fills, outlines and text do not
    // show through each other. toolbarPress() refuses both controls in the same mode.
    c.beginLayer(0.36f);
  }
  paintPill(c, tb::kSpringCrash, "\xE2\x9A\xA1 CRASH", false, pal::kCrashAccent);   // "⚡"
  paintPill(c, tb::kMagFreeze, "\xE2\x9D\x84 FREEZE", false, pal::kFreezeAccent);   // "❄"
  // Undone in reverse order under the same condition; the layer has to end before the state saved
  // ahead of it is restored.
  if (tankOff) {
    c.endLayer();
    c.restore();
  }

  // These three take their lit state from the resolved inputs, not from the raw ones.
  paintPill(c, tb::kAutoGain, "LUFS", r.levelMatch, pal::kLevelMatchAccent);
  paintPill(c, tb::kZeroLat, "0-LAT", r.zeroLatency, pal::kZeroLatAccent);
  paintPill(c, tb::kBypass, "BYP", r.bypass, pal::kBypassAccent);
  paintZoomPill(c, in);
  paintLanguagePill(c, in);
  paintHelpPill(c, in);
}

}  // namespace varnholt::ui::editor
