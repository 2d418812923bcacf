#include "ui/editor/preset_browser_view.h"

#include "ui/editor/layout.h"

namespace varnholt::ui {

bool PresetBrowserView::contains(platform::Point p) const { return visible_ && layout::kBrowser.contains(p.x, p.y); }

void PresetBrowserView::updateScaleLayout(float scale, int activePreset, plugin::VarnholtPluginInstance* instance) {
  scale_ = scale;
  activePreset_ = activePreset;
  instance_ = instance;
  ++layoutUpdates_;
}

void PresetBrowserView::handlePointer(const platform::PointerEvent&) {}

}  // namespace varnholt::ui
