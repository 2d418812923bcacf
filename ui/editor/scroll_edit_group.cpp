/*
 * Turns wheel and trackpad events into small changes of a normalized parameter value and brackets
 * them with the host's begin and end callbacks. scroll() opens the host gesture only once a value
 * really moves; close() ends it. idle() has to be called regularly, as it ends a gesture whose
 * events simply stop.
 */
#include "ui/editor/scroll_edit_group.h"

#include <algorithm>
#include <cmath>

#include "plugin/parameter_table.h"
#include "ui/editor/param_edit.h"

namespace varnholt::ui {

using platform::ScrollPhase;

double scrollDelta(const platform::ScrollEvent& e) {
  const bool fine = (e.modifiers & (platform::kModShift | platform::kModOption)) != 0;
  if (!std::isfinite(e.dy)) return 0.0;
  if (!e.precise) return e.dy * (fine ? 0.0015 : 0.012);
  double weight = 1.0;
  if (e.momentumPhase != ScrollPhase::NoPhase) {
    if (std::fabs(e.dy) < 3.0) return 0.0;
    weight = 0.35;
  }
  // The squared part speeds up fast swipes and stops growing at |dy| = 20. A precise dy of 10
  // gives 0.0055 + 0.0035 = 0.009, or 0.00315 as momentum.
  const double magnitude = std::fabs(e.dy) * 0.00055 + std::min(e.dy * e.dy, 400.0) * 0.000035;
  return (e.dy > 0 ? 1.0 : e.dy < 0 ? -1.0 : 0.0) * magnitude * weight * (fine ? 0.15 : 1.0);
}

bool ScrollEditGroup::scroll(unsigned id, const platform::ScrollEvent& e, double now) {
  const bool ending = e.phase == ScrollPhase::End || e.momentumPhase == ScrollPhase::End;
  const double s = currentNormalized(cb_, id);
  const double n = std::clamp(s + scrollDelta(e), 0.0, 1.0);
  // Written as a negation so that a NaN value also counts as no change.
  if (!(std::fabs(n - s) > 1e-6)) {
    // The end of a gesture carries no motion here; it still closes the touch.
    if (ending && openId_ == id) close();
    return false;
  }
  if (e.phase == ScrollPhase::Begin || id != activeId_ || now - groupStart_ > kGroupSeconds) {
    close();
    activeId_ = id;
    groupStart_ = now;
  }
  if (openId_ == kNoParam) {
    openId_ = id;
    if (cb_.beginEdit) cb_.beginEdit(id);
  }
  lastEvent_ = now;
  if (cb_.setPlainParam) cb_.setPlainParam(id, plugin::normalizedToPlain(id, n));
  if (ending) close();
  return true;
}

void ScrollEditGroup::idle(double now) {
  if (openId_ != kNoParam && now - lastEvent_ > kGroupSeconds) close();
}

void ScrollEditGroup::close() {
  if (openId_ == kNoParam) return;
  const unsigned id = openId_;
  // Cleared before the callback, so a close() made from inside it finds nothing open.
  openId_ = kNoParam;
  if (cb_.endEdit) cb_.endEdit(id);
}

}  // namespace varnholt::ui
