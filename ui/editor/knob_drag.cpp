// Knob presses, drags and typed entry on the root view.
#include "ui/editor/knob_drag.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>

#include "i18n/language_pack.h"
#include "i18n/pack_slots.h"
#include "i18n/ui_prefs.h"
#include "plugin/parameter_table.h"
#include "ui/editor/layout.h"
#include "ui/editor/param_edit.h"
#include "ui/editor/root_view.h"

namespace varnholt::ui {

// Start 0.5 and a motion of -35 give 35 / 175 = 0.2, so 0.7; with fine tuning 3.5 / 175 gives
// 0.52. Only the result is clamped, not the travel: after overshooting an end, the pointer must
// come back by the excess before the value moves. A non-finite motion is ignored, as it would
// spoil the running sum for the rest of the drag.
double knobDragNormalized(double startNorm, double& accumulatedUp, double dyLogical, bool fine) {
  if (std::isfinite(dyLogical)) accumulatedUp -= dyLogical * (fine ? kKnobFineFactor : 1.0);
  return std::clamp(startNorm + accumulatedUp / kKnobFullRangeUnits, 0.0, 1.0);
}

void RootView::knobPress(const platform::PointerEvent& e) {
  const platform::Point p = e.position;
  for (int i = 0; i < kKnobCount; ++i) {
    const KnobWidgetSpec& k = getRotaryKnobLayout()[static_cast<std::size_t>(i)];
    // Tested before the dial and cell, because the value box lies inside the cell and would
    // otherwise start a drag.
    if (k.valueRect.contains(p.x, p.y) ||
        ((e.modifiers & platform::kModCommand) != 0 && k.cellRect.contains(p.x, p.y))) {
      openInlineEditorForKnob(i);
      return;
    }
    if (k.knobRect.contains(p.x, p.y) || k.cellRect.contains(p.x, p.y)) {
      // A double click applies the parameter's default instead of starting another drag.
      if (e.clickCount >= 2) {
        setToggleOrEnumParam(k.paramId, plugin::getParameterMetadata()[k.paramId].defaultValue);
      } else {
        beginKnobDragForIdx(i, (e.modifiers & (platform::kModShift | platform::kModOption)) != 0);
        lastDragY_ = p.y;  // an unlocked drag moves from the press
        haveLastDragY_ = true;
      }
      return;
    }
  }
}

void RootView::handleKnobDragEvent(double dyLogical, bool forceFine, std::uint32_t modifiers) {
  if (resizingCorner_ || activeKnobIdx_ < 0) return;
  const int i = activeKnobIdx_;
  const unsigned id = getRotaryKnobLayout()[static_cast<std::size_t>(i)].paramId;
  // Decided anew for each event. The sum holds travel already scaled, so pressing or releasing
  // Shift in mid-drag changes the speed without making the value jump.
  const bool fine =
      forceFine || activeFineTune_ || (modifiers & (platform::kModShift | platform::kModOption)) != 0;
  const double n = knobDragNormalized(dragStartNorm_, accumDragPixelsUp_, dyLogical, fine);
  const double plain = plugin::normalizedToPlain(id, n);
  if (cb_.setPlainParam) cb_.setPlainParam(id, plain);
  const i18n::UiLang lang = i18n::clampUiLang(plugin::globalUiLanguageCache());
  hoverHelpText_ = std::string(i18n::packText(lang, i18n::slot::knobTitle(i))) + ": " + valueText(id, plain) + "  " +
                   i18n::packText(lang, fine ? i18n::slot::kFineTuneTag : i18n::slot::kFineTuneTip);
  requestRedraw();
}

void RootView::handleLockedMotion(const platform::LockedMotionEvent& e) {
  // Locked motion is in logical units already: the window divided by its scale.
  if (activeKnobIdx_ < 0) return;
  // Holding the right button forces fine tuning whatever the modifiers say.
  handleKnobDragEvent(e.dy, e.heldButton == platform::MouseButton::Right, e.modifiers);
}

void RootView::openInlineEditorForKnob(int knobIndex) {
  // The range check must come before the index is used on the layout table.
  if (knobIndex < 0 || knobIndex >= kKnobCount) return;
  showInlineValueEditor(knobIndex, getRotaryKnobLayout()[static_cast<std::size_t>(knobIndex)].valueRect.toRect());
}

}  // namespace varnholt::ui
