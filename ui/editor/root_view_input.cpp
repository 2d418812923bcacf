// The root view's pointer tracking, scrolling and keys: guide-bar texts and
// help cards for what lies under the pointer, wheel and trackpad edits of the
// knob beneath it, and the keys of the typed-value field.
#include <cmath>
#include <cstddef>
#include <string>

#include "i18n/language_pack.h"
#include "i18n/pack_slots.h"
#include "i18n/ui_prefs.h"
#include "plugin/parameter_table.h"
#include "plugin/varnholt_plugin_instance.h"
#include "ui/editor/hover_help.h"
#include "ui/editor/layout.h"
#include "ui/editor/param_edit.h"
#include "ui/editor/root_view.h"

namespace varnholt::ui {

namespace {
// Both ends count as inside, and a NaN coordinate fails both comparisons.
bool within(double v, double lo, double hi) { return v >= lo && v <= hi; }
}  // namespace

// Reads the canvas renderer's copy once there is one. Before that it asks the callback to fill a
// value-initialized struct, which is returned as it is when no callback is set.
dsp::MetalVisualTelemetry RootView::lastTelemetry() const {
  if (canvasVisual_) return canvasVisual_->telemetry();
  dsp::MetalVisualTelemetry t{};
  if (cb_.captureTelemetry) cb_.captureTelemetry(t);
  return t;
}

void RootView::updatePointerShape(platform::Point p) {
  if (!window_) return;
  platform::PointerShape shape = platform::PointerShape::Arrow;
  // The value field is tested first, so it wins over the resize corner where the two overlap. With
  // the browser open the corner is skipped and the arrow stays.
  if (inlineEditorVisible_ && inlineEditorFrame_.contains(p)) {
    shape = platform::PointerShape::IBeam;
  } else if (!browser_.visible() && layout::kResizeCorner.contains(p.x, p.y)) {
    shape = platform::PointerShape::ResizeDiagonal;
  }
  window_->setPointerShape(shape);
}

// Updates the pointer shape even under an open browser, then stops there, so the stored hover
// point, knob and guide text keep their last values until the browser closes.
void RootView::hoverMove(platform::Point p) {
  updatePointerShape(p);
  if (browser_.visible()) return;
  hoverLX_ = static_cast<float>(p.x);
  hoverLY_ = static_cast<float>(p.y);
  hasHoverPoint_ = within(p.x, 0, layout::kDesignWidth) && within(p.y, 0, layout::kDesignHeight);
  // Old values are kept so that the end of the method can compare them and skip the redraw when a
  // move changed nothing shown.
  const std::string before = hoverHelpText_;
  const int hoveredBefore = hoveredKnobIdx_;
  const i18n::UiLang lang = i18n::clampUiLang(plugin::globalUiLanguageCache());
  const int knob = knobIndexAt(p.x, p.y);
  if (knob >= 0) {
    const unsigned id = getRotaryKnobLayout()[static_cast<std::size_t>(knob)].paramId;
    hoverHelpText_ = std::string(i18n::packText(lang, i18n::slot::knobTitle(knob))) + " [" +
                     valueText(id, currentPlain(cb_, id)) + "] — " +
                     i18n::packText(lang, i18n::slot::knobDescription(knob));
    hoveredKnobIdx_ = knob;
  } else {
    const bool mixLock = cb_.pluginInstance && cb_.pluginInstance->mixLock.load();
    // Off the knobs the guide text comes from the same query as the help card. Where no card is
    // valid, the previous text stays.
    const HoverPopoverCardInfo card = queryHoverPopoverInfo(
        hoverLX_, hoverLY_, [this](unsigned id) { return currentPlain(cb_, id); }, lastTelemetry(), mixLock);
    if (card.valid) hoverHelpText_ = card.title + " — " + card.body;
    hoveredKnobIdx_ = -1;
  }
  // Taken before refreshHudOverlay, and the anchor by value, since the comparison below needs the
  // state from before the refresh.
  const bool cardBefore = overlay_.popoverVisible();
  const UiRect anchorBefore = overlay_.popover().anchor;
  refreshHudOverlay();
  const bool cardMoved = overlay_.popoverVisible() != cardBefore ||
                         (overlay_.popoverVisible() && (overlay_.popover().anchor.x != anchorBefore.x ||
                                                        overlay_.popover().anchor.y != anchorBefore.y));
  if (hoveredKnobIdx_ != hoveredBefore || hoverHelpText_ != before || cardMoved) requestRedraw();
}

void RootView::refreshHoverCard() {
  plugin::ensureGlobalUiPrefsLoaded();
  // The card needs a pointer inside the design and hints switched on, and yields to the browser,
  // an open menu, a knob drag, a canvas gesture or a corner resize. The preferences are loaded
  // first because the hint flag is read from their cache.
  const bool allowed = !browser_.visible() && openMenu() == ToolbarMenu::None && activeKnobIdx_ < 0 &&
                       canvasGesture_ == 0 && !resizingCorner_ && hasHoverPoint_ &&
                       plugin::globalPopoverHintsCache() != 0;
  if (!allowed) {
    overlay_.setPopoverVisible(false);
    return;
  }
  const bool mixLock = cb_.pluginInstance && cb_.pluginInstance->mixLock.load();
  overlay_.setPopover(queryHoverPopoverInfo(
      hoverLX_, hoverLY_, [this](unsigned id) { return currentPlain(cb_, id); }, lastTelemetry(), mixLock));
}

void RootView::handleScroll(const platform::ScrollEvent& e) {
  // The browser scrolls its own list.
  if (browser_.visible()) {
    browser_.handleScroll(e);
    return;
  }
  const int knob = knobIndexAt(e.position.x, e.position.y);
  // Knob indices start at 0, so a negative one means that no knob lies under the pointer.
  if (knob < 0) {
    // Off every knob: a gesture's end still closes the touch it opened.
    if (e.phase == platform::ScrollPhase::End) scrollGroup_.close();
    return;
  }
  const unsigned id = getRotaryKnobLayout()[static_cast<std::size_t>(knob)].paramId;
  // The group gets the time from now(), which is 0.0 while no clock is set. A redraw follows only
  // when it returns true.
  if (scrollGroup_.scroll(id, e, now())) requestRedraw();
}

// The visible value field takes keys before the browser does; handleText follows the same order,
// so a key and its text reach the same component.
void RootView::handleKey(const platform::KeyEvent& e) {
  if (!inlineEditorVisible_) {
    browser_.handleKey(e);
    return;
  }
  // The clipboard belongs to the window, so a detached view passes null. The field only reports
  // what the key meant; committing or cancelling happens here, and a key that is not the field's
  // is dropped rather than passed to the browser.
  switch (valueEditor_.key(e, window_ ? &window_->clipboard() : nullptr)) {
    case InlineValueEditor::KeyResult::Commit:
      commitInlineNumericEntry();
      break;
    case InlineValueEditor::KeyResult::Cancel:
      cancelInlineValueEditor();
      break;
    case InlineValueEditor::KeyResult::Handled:
      requestRedraw();
      break;
    case InlineValueEditor::KeyResult::NotMine:
      break;
  }
}

void RootView::handleText(const std::string& utf8) {
  if (!inlineEditorVisible_) {
    browser_.handleText(utf8);
    return;
  }
  valueEditor_.typeText(utf8);
  requestRedraw();
}

}  // namespace varnholt::ui
