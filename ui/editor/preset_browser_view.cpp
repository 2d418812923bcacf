#include "ui/editor/preset_browser_view.h"

#include <string>

#include "plugin/varnholt_plugin_instance.h"
#include "presets/unified_preset_list.h"
#include "ui/editor/layout.h"

namespace varnholt::ui {

bool PresetBrowserView::contains(platform::Point p) const { return visible_ && layout::kBrowser.contains(p.x, p.y); }

void PresetBrowserView::updateScaleLayout(float scale, int activePreset, plugin::VarnholtPluginInstance* instance) {
  scale_ = scale;
  activePreset_ = activePreset;
  instance_ = instance;
  ++layoutUpdates_;
}

bool PresetBrowserView::stepFilteredPresetByDelta(int delta) {
  if (!instance_) return false;
  // The filters the browser opens with: every tab, every tag, no search.
  return plugin::stepUnifiedPreset(*instance_, -1, "", std::string(), delta);
}

void PresetBrowserView::handlePointer(const platform::PointerEvent&) {}

}  // namespace varnholt::ui
