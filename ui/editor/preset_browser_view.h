// The preset browser panel's place in the root view: shown over the design at
// a fixed rectangle, hidden until opened, keeping its state while hidden.
// Threads: the editor's (host GUI) thread.
#pragma once

#include "ui/platform/geometry.h"
#include "ui/platform/input_events.h"

namespace varnholt::plugin {
class VarnholtPluginInstance;
}

namespace varnholt::ui {

class PresetBrowserView {
 public:
  bool visible() const { return visible_; }
  void setVisible(bool visible) { visible_ = visible; }
  bool contains(platform::Point p) const;

  // Called on every layout change. The filtered list is rebuilt only when the
  // browser is showing or the active preset changed, not on every size step.
  void updateScaleLayout(float scale, int activePreset, plugin::VarnholtPluginInstance* instance);
  float scale() const { return scale_; }
  int activePreset() const { return activePreset_; }
  int layoutUpdates() const { return layoutUpdates_; }

  // Presses captured by the browser, in logical design units.
  void handlePointer(const platform::PointerEvent& e);

 private:
  bool visible_ = false;
  float scale_ = 1.0f;
  int activePreset_ = 0;
  int layoutUpdates_ = 0;
  plugin::VarnholtPluginInstance* instance_ = nullptr;
};

}  // namespace varnholt::ui
