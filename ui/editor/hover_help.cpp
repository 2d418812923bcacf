/*
 * Finds the help card for a point by testing the editor's regions in a fixed order; the first
 * region that claims the point returns its card. The wording comes from the language pack in the
 * current language, mostly through fromDoc, and some badges are then replaced by live values such
 * as a knob's reading or the matched gain. Placing the card is a separate step that needs only the
 * anchor and the card's size.
 */
#include "ui/editor/hover_help.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "dsp/engine/engine_params.h"
#include "i18n/language_pack.h"
#include "i18n/pack_slots.h"
#include "i18n/ui_prefs.h"
#include "ui/editor/param_edit.h"

namespace varnholt::ui {

namespace {

namespace slot = i18n::slot;

bool within(double v, double lo, double hi) { return v >= lo && v <= hi; }

HoverPopoverCardInfo fromDoc(i18n::UiLang lang, int firstSlot, UiRect anchor, bool amber) {
  const i18n::LocalizedButtonDoc doc = i18n::packButtonDoc(lang, firstSlot);
  HoverPopoverCardInfo card;
  card.valid = true;
  card.isWarmAmber = amber;
  card.anchor = anchor;
  card.title = doc.title;
  card.badge = doc.badge;
  card.body = doc.body;
  card.shortcut = doc.shortcut;
  return card;
}

// `range` is where the pointer counts, `anchor` is where the card opens; the two can belong to
// different buttons.
struct ToolbarCard {
  XRange range;
  int doc;
  UiRect anchor;
  bool amber;
};

// Paired buttons share one text and one anchor: x = 240 gives the undo/redo card, opened at kUndo.
// The ranges do not overlap, so the order of entries does not matter.
constexpr std::array<ToolbarCard, 18> kToolbarCards{{
    {{198, 224}, slot::kDocUndoRedo, toolbar::kUndo, false},
    {{226, 252}, slot::kDocUndoRedo, toolbar::kUndo, false},
    {{254, 280}, slot::kDocAbCompare, toolbar::kAbToggle, true},
    {{282, 308}, slot::kDocAbCompare, toolbar::kAbToggle, true},
    {{311, 332}, slot::kDocPresetStep, toolbar::kPresetPrev, false},
    {{522, 543}, slot::kDocPresetStep, toolbar::kPresetPrev, false},
    {{334, 358}, slot::kDocFavorite, toolbar::kPresetFav, true},
    {{360, 520}, slot::kDocPresetBrowser, toolbar::kPresetMenu, false},
    {{545, 572}, slot::kDocSave, toolbar::kPresetSave, true},
    {{576, 625}, slot::kDocMixLock, toolbar::kMixLock, true},
    {{628, 690}, slot::kDocCrash, toolbar::kSpringCrash, true},
    {{693, 757}, slot::kDocFreeze, toolbar::kMagFreeze, false},
    {{760, 804}, slot::kDocLevelMatch, toolbar::kAutoGain, false},
    {{807, 853}, slot::kDocZeroLatency, toolbar::kZeroLat, false},
    {{856, 895}, slot::kDocBypass, toolbar::kBypass, true},
    {{898, 951}, slot::kDocZoom, toolbar::kZoomMenu, false},
    {{954, 1022}, slot::kDocLanguage, toolbar::kLangMenu, true},
    {{1025, 1060}, slot::kDocHelp, toolbar::kHelpMenu, false},
}};

// Entry i belongs to segment i. The widths, 166 here and 168 for the circuits, are repeated in the
// anchors that queryHoverPopoverInfo builds.
constexpr std::array<XRange, 3> kRoutingCardX{{{20, 186}, {190, 356}, {360, 526}}};
constexpr std::array<XRange, 3> kCircuitCardX{{{546, 714}, {717, 885}, {888, 1056}}};

// Cuts at a code-point boundary so that no card shows half a character.
std::string cutUtf8(std::string s, std::size_t maxBytes) {
  if (s.size() <= maxBytes) return s;
  // s[n] is the first byte to be dropped. While it is a continuation byte, the cut moves back to
  // the start of that character: a two-byte character at 62 and 63 with a limit of 63 is cut at
  // 62.
  std::size_t n = maxBytes;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  s.resize(n);
  return s;
}

}  // namespace

std::string knobBadgeText(unsigned id, const std::function<double(unsigned)>& value) {
  const double v = value ? value(id) : 0.0;
  char buffer[64];
  if (id == 8) {
    // clamp() would let a NaN through, so non-finite values become 0 first. A value of 0.5 reads
    // "BP 0.50".
    const double c = std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0;
    const char* zone = c < 0.18 ? "LP" : c < 0.38 ? "LP/BP" : c < 0.62 ? "BP" : c < 0.82 ? "BP/HP" : "HP";
    std::snprintf(buffer, sizeof buffer, "%s %.2f", zone, c);
    return buffer;
  }
  if (id == 23) {
    // The division is a parameter of its own, 24. Below 1 after rounding, the card falls through
    // to the plain value of 23.
    const double division = value ? value(24) : 0.0;
    const long n = std::isfinite(division) ? std::lround(division) : 0;
    if (n >= 1) {
      std::snprintf(buffer, sizeof buffer, "Sync %s", dsp::preDelaySyncName(static_cast<int>(std::min(n, 8L))));
      return buffer;
    }
  }
  return cutUtf8(valueText(id, v), 63);
}

HoverPopoverCardInfo queryHoverPopoverInfo(float x, float y, const std::function<double(unsigned)>& valueSource,
                                           const dsp::MetalVisualTelemetry& telemetry, bool mixLock) {
  plugin::ensureGlobalUiPrefsLoaded();
  const i18n::UiLang lang = i18n::clampUiLang(plugin::globalUiLanguageCache());

  for (int i = 0; i < kKnobCount; ++i) {
    const KnobWidgetSpec& k = kKnobs[static_cast<std::size_t>(i)];
    if (!k.cellRect.contains(x, y)) continue;
    HoverPopoverCardInfo card;
    card.valid = true;
    card.anchor = k.cellRect;
    card.isWarmAmber = i <= 2 || (i >= 13 && i <= 16);
    // Texts go by the knob's position i, the badge by its paramId; the two numbers need not be
    // equal.
    card.title = i18n::packText(lang, slot::knobTitle(i));
    card.badge = knobBadgeText(k.paramId, valueSource);
    card.body = i18n::packText(lang, slot::knobDescription(i));
    card.shortcut = i18n::packText(lang, slot::kKnobShortcut);
    return card;
  }

  if (within(y, toolbar::kBandY0, toolbar::kBandY1)) {
    for (const ToolbarCard& t : kToolbarCards) {
      if (!t.range.contains(x)) continue;
      HoverPopoverCardInfo card = fromDoc(lang, t.doc, t.anchor, t.amber);
      // The pack's badge is fixed text, so the two entries that show a state replace it here.
      if (t.doc == slot::kDocMixLock) card.badge = i18n::packText(lang, mixLock ? slot::kMixLockBadgeOn : slot::kMixLockBadgeOff);
      if (t.doc == slot::kDocLanguage) card.badge = i18n::langUpperBadge(lang);
      return card;
    }
  }

  if (within(y, 51, 79)) {
    for (int i = 0; i < layout::kSegmentCount; ++i) {
      if (kRoutingCardX[static_cast<std::size_t>(i)].contains(x)) {
        // Each doc takes four slots, so mode 2 starts at kDocRoutingMode0 + 8. The anchor passed
        // here is replaced on the next line.
        HoverPopoverCardInfo card = fromDoc(lang, slot::kDocRoutingMode0 + 4 * i, layout::routingSegment(i), i == 0);
        card.anchor = {kRoutingCardX[static_cast<std::size_t>(i)].x0, 51, 166, 28};
        card.shortcut = i18n::packText(lang, slot::kRoutingShortcut);
        return card;
      }
      if (kCircuitCardX[static_cast<std::size_t>(i)].contains(x)) {
        HoverPopoverCardInfo card = fromDoc(lang, slot::kDocCircuit0 + 4 * i, {}, i == 1);
        card.anchor = {kCircuitCardX[static_cast<std::size_t>(i)].x0, 51, 168, 28};
        card.shortcut = i18n::packText(lang, slot::kCircuitShortcut);
        return card;
      }
    }
  }

  if (within(x, 18, 1062) && within(y, 88, 410)) {
    // r is the position across the canvas, 0 to 1, compared with the shader's zone edges: 0.575
    // lies at x = 618.3.
    const float r = (x - 18.0f) / 1044.0f;
    if (r < 0.575f) return fromDoc(lang, slot::kDocTankCanvas, {18, 88, 600, 322}, false);
    if (r < 0.722f) {
      HoverPopoverCardInfo card = fromDoc(lang, slot::kDocMeters, {623, 88, 149, 322}, true);
      char buffer[48];
      std::snprintf(buffer, sizeof buffer, "Match %+4.1fdB", static_cast<double>(telemetry.autoGainDb));
      card.badge = buffer;
      return card;
    }
    return fromDoc(lang, slot::kDocScope, {777, 88, 285, 322}, false);
  }

  if (layout::kSyncPill.contains(x, y)) return fromDoc(lang, slot::kDocPreDelaySync, layout::kSyncPill, true);

  for (int k = 0; k < layout::kTargetCount; ++k) {
    const UiRect env = layout::envTargetCell(k);
    // Target 5 has a text of its own; the others share one.
    if (env.contains(x, y)) return fromDoc(lang, k == 5 ? slot::kDocWetDuck : slot::kDocEnvTarget, env, true);
  }
  for (int k = 0; k < layout::kTargetCount; ++k) {
    const UiRect lfo = layout::lfoTargetCell(k);
    if (lfo.contains(x, y)) return fromDoc(lang, slot::kDocLfoTarget, lfo, false);
  }
  if (within(y, 574, 598)) {
    for (int j = 0; j < layout::kLfoWaveCount; ++j) {
      const UiRect cell = layout::lfoWaveCell(j);
      if (within(x, cell.x, cell.right()))
        return fromDoc(lang, j == 4 ? slot::kDocOrganicDrift : slot::kDocLfoWave, cell, false);
    }
  }
  return {};
}

// Height is tested first, so a tall anchor gets the card inside it wherever it starts. For the
// tank canvas {18, 88, 600, 322} a 300 x 150 card opens at (168, 100); for an anchor at y = 400 it
// would open at y = 240. The clamps then keep 18 units free at the sides, 46 at the top and 34 at
// the bottom.
UiRect computeClampedPopoverFrame(UiRect a, float w, float h) {
  float x = a.x + a.w / 2.0f - w / 2.0f;
  float y = a.h > 200.0f ? a.y + 12.0f : a.y > 320.0f ? a.y - h - 10.0f : a.y + a.h + 10.0f;
  x = x < 18.0f ? 18.0f : std::min(x, 1080.0f - w - 18.0f);
  y = y < 46.0f ? 46.0f : std::min(y, 720.0f - h - 34.0f);
  return {x, y, w, h};
}

}  // namespace varnholt::ui
