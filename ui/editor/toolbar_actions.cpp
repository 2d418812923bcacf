// The root view's toolbar band and the selectors and grids beneath it: what a
// press on each control does, first matching range wins.
#include <cmath>

#include "i18n/language_pack.h"
#include "i18n/pack_slots.h"
#include "i18n/ui_prefs.h"
#include "plugin/varnholt_plugin_instance.h"
#include "ui/editor/layout.h"
#include "ui/editor/param_edit.h"
#include "ui/editor/root_view.h"
#include "ui/editor/status_texts.h"

namespace varnholt::ui {

using platform::Point;

namespace {

// Number of presets the previous and next buttons wrap around when the browser does not do the
// stepping.
constexpr int kFactoryPresets = 72;
// Used only when the plugin instance is asked directly; the onSpringCrash callback is given no
// strength.
constexpr float kCrashStrength = 1.15f;

// The cache holds a plain integer, so it is clamped to a known language on each read.
i18n::UiLang lang() { return i18n::clampUiLang(plugin::globalUiLanguageCache()); }
// Both ends count as inside. Where two controls share an edge, the branch tested first gets the
// press.
bool within(double v, double lo, double hi) { return v >= lo && v <= hi; }
bool inX(const UiRect& r, double x) { return within(x, r.x, r.right()); }

}  // namespace

void RootView::toggleHintsFromPill() {
  int32_t& hints = plugin::globalPopoverHintsCache();
  // The reference writes straight into the shared cache, so the save below stores the new value.
  // Any nonzero state turns to 0.
  hints = hints != 0 ? 0 : 1;
  plugin::saveGlobalUiPrefsToDisk();
  hoverHelpText_ = (hints != 0 ? status::kHintsOn : status::kHintsOff).in(lang());
}

// Looks at x alone, so the caller must already know that the press lies in the toolbar's band. A
// press that hits a control ends in a redraw; one between controls returns early.
void RootView::toolbarPress(const platform::PointerEvent& e) {
  const double x = e.position.x;
  plugin::VarnholtPluginInstance* instance = cb_.pluginInstance;
  const int current = cb_.getCurrentPreset ? cb_.getCurrentPreset() : 0;
  const auto sync = [this] {
    if (cb_.syncAllParamsToHost) cb_.syncAllParamsToHost();
  };
  // Read when a branch asks for it, and rounded because the parameter is stored as a
  // floating-point value.
  const auto routingMode = [this] { return std::lround(currentPlain(cb_, 0)); };

  if (inX(toolbar::kUndo, x)) {
    // With nothing to undo, neither the host nor the guide text is touched. After a successful
    // step the host has to be told, since the instance has changed its parameters by itself.
    if (instance && instance->undo()) {
      sync();
      hoverHelpText_ = status::kUndoApplied.in(lang());
    }
  } else if (toolbar::kRedoRange.contains(x)) {
    if (instance && instance->redo()) {
      sync();
      hoverHelpText_ = status::kRedoApplied.in(lang());
    }
  } else if (inX(toolbar::kAbToggle, x)) {
    if (instance) {
      instance->toggleABSlot();
      sync();
    }
  } else if (toolbar::kCopyRange.contains(x)) {
    if (instance) instance->copyCurrentToOtherSlot();
    hoverHelpText_ = status::kCopiedToOtherSlot.in(lang());
  } else if (inX(toolbar::kPresetPrev, x) || toolbar::kPresetNextRange.contains(x)) {
    const int delta = inX(toolbar::kPresetPrev, x) ? -1 : 1;
    // The browser's filtered list goes first; the full factory list is the fallback. Adding the
    // count before the modulo keeps it from going negative: from preset 0, previous gives (0 + 72
    // - 1) % 72 = 71, and from 71, next gives 0.
    if (!browser_.stepFilteredPresetByDelta(delta) && cb_.loadPreset) {
      cb_.loadPreset((current + kFactoryPresets + delta) % kFactoryPresets);
    }
  } else if (inX(toolbar::kPresetFav, x)) {
    if (instance) instance->toggleActivePresetFavorite();
  } else if (inX(toolbar::kPresetMenu, x) || inX(toolbar::kPresetSave, x)) {
    // Both controls open the browser; the argument is true only for the save control.
    showBrowser(inX(toolbar::kPresetSave, x));
  } else if (inX(toolbar::kMixLock, x)) {
    if (instance) instance->setMixLock(!instance->mixLock.load());
  } else if (inX(toolbar::kSpringCrash, x)) {
    // Mode 0 runs without the tank, so the press explains itself instead of starting a crash that
    // has nothing to act on.
    if (routingMode() == 0) {
      hoverHelpText_ = status::kCrashRefused.in(lang());
    } else {
      if (cb_.onSpringCrash) {
        cb_.onSpringCrash();
      } else if (instance) {
        instance->postSpringCrash(kCrashStrength);
      }
      hoverHelpText_ = status::kCrashTriggered.in(lang());
    }
  } else if (inX(toolbar::kMagFreeze, x)) {
    if (routingMode() == 0) {
      hoverHelpText_ = status::kFreezeRefused.in(lang());
    } else {
      toggleParam(cb_, 26);
    }
  } else if (inX(toolbar::kAutoGain, x)) {
    toggleParam(cb_, 12);
  } else if (inX(toolbar::kZeroLat, x)) {
    toggleParam(cb_, 13);
  } else if (inX(toolbar::kBypass, x)) {
    toggleParam(cb_, 14);
  } else if (inX(toolbar::kZoomMenu, x)) {
    // Pressing the pill of an open menu closes it again.
    setOpenMenu(zoomMenuOpen_ ? ToolbarMenu::None : ToolbarMenu::Zoom);
  } else if (inX(toolbar::kLangMenu, x)) {
    setOpenMenu(langMenuOpen_ ? ToolbarMenu::None : ToolbarMenu::Language);
  } else if (inX(toolbar::kHelpMenu, x)) {
    // Shift-press does what a right press on this pill does: it flips the hints instead of opening
    // the menu.
    if ((e.modifiers & platform::kModShift) != 0) {
      zoomMenuOpen_ = langMenuOpen_ = false;
      toggleHintsFromPill();
      refreshHudOverlay();
    } else {
      setOpenMenu(helpMenuOpen_ ? ToolbarMenu::None : ToolbarMenu::Help);
    }
  } else {
    return;  // the band between controls
  }
  requestRedraw();
}

// Secondary actions exist for the zoom, language and help pills only; elsewhere a right press does
// nothing.
void RootView::toolbarRightPress(Point p) {
  if (inX(toolbar::kZoomMenu, p.x)) {
    resetZoomFromPill();
  } else if (inX(toolbar::kLangMenu, p.x)) {
    zoomMenuOpen_ = helpMenuOpen_ = false;
    onResetAutoLanguage();
  } else if (inX(toolbar::kHelpMenu, p.x)) {
    toggleHintsFromPill();
    helpMenuOpen_ = false;
    refreshHudOverlay();
    requestRedraw();
  }
}

void RootView::setToggleOrEnumParam(unsigned id, double plain) {
  editParam(cb_, id, plain);
  requestRedraw();
}

// Returns true once a control has taken the press, so the caller can tell when to look further.
// Coordinates are design units, as in the layout.
bool RootView::controlPress(Point p) {
  if (within(p.y, layout::kSegmentHitY0, layout::kSegmentHitY1)) {
    // Routing and circuit segments share one height band, so x alone tells them apart.
    for (int i = 0; i < layout::kSegmentCount; ++i) {
      if (layout::kRoutingHit[static_cast<std::size_t>(i)].contains(p.x)) {
        setToggleOrEnumParam(0, i);
        return true;
      }
      if (layout::kCircuitHit[static_cast<std::size_t>(i)].contains(p.x)) {
        setToggleOrEnumParam(1, i);
        return true;
      }
    }
  }
  if (layout::kSyncPill.contains(p.x, p.y)) {
    // Steps through the values 0 to 8 and back to 0: from 8, (8 + 1) % 9 = 0.
    setToggleOrEnumParam(24, static_cast<double>((std::lround(currentPlain(cb_, 24)) + 1) % 9));
    return true;
  }
  for (int k = 0; k < layout::kTargetCount; ++k) {
    if (layout::envTargetCell(k).contains(p.x, p.y)) {
      setToggleOrEnumParam(18, k);
      return true;
    }
  }
  // The wave row is matched by this fixed band and its cells by x alone, so moving the row in the
  // layout means changing these two numbers as well.
  if (within(p.y, 574, 598)) {
    for (int j = 0; j < layout::kLfoWaveCount; ++j) {
      const UiRect cell = layout::lfoWaveCell(j);
      if (within(p.x, cell.x, cell.right())) {
        setToggleOrEnumParam(20, j);
        return true;
      }
    }
  }
  for (int k = 0; k < layout::kTargetCount; ++k) {
    if (layout::lfoTargetCell(k).contains(p.x, p.y)) {
      setToggleOrEnumParam(22, k);
      return true;
    }
  }
  return false;
}

}  // namespace varnholt::ui
