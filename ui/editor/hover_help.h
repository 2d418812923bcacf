// The help card for a point of the design: which control lies there, what the
// card says in the current language and where it opens. The root view also
// uses the card's texts for its guide bar.
// Threads: the editor's (host GUI) thread (reads the global language cache).
#pragma once

#include <functional>
#include <string>

#include "dsp/engine/metal_visual_telemetry.h"
#include "ui/editor/layout.h"

namespace varnholt::ui {

struct HoverPopoverCardInfo {
  bool valid = false;
  bool isWarmAmber = false;  // amber accent; cyan otherwise
  UiRect anchor;             // the control the card explains
  std::string title;
  std::string badge;
  std::string body;
  std::string shortcut;
};

// The card for (x, y) in logical units; invalid where no control explains
// itself. `valueSource` gives plain parameter values.
HoverPopoverCardInfo queryHoverPopoverInfo(float x, float y, const std::function<double(unsigned)>& valueSource,
                                           const dsp::MetalVisualTelemetry& telemetry, bool mixLock);

// Where a card of `width` x `height` opens for `anchor`: centred on it, inside
// the top of a tall anchor, above anchors in the lower half, below the rest,
// kept inside the design.
UiRect computeClampedPopoverFrame(UiRect anchor, float width, float height);

// The knob value text a card shows: the morph zone, the pre-delay's synced
// division, or the parameter's own text; at most 63 bytes.
std::string knobBadgeText(unsigned paramId, const std::function<double(unsigned)>& valueSource);

}  // namespace varnholt::ui
