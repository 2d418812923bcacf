#include "ui/editor/preset_browser_view.h"

namespace varnholt::ui {

void PresetBrowserView::updateScaleLayout(float scale, int activePreset, plugin::VarnholtPluginInstance* instance) {
  scale_ = scale;
  activePreset_ = activePreset;
  instance_ = instance;
  ++layoutUpdates_;
}

void PresetBrowserView::handlePointer(const platform::PointerEvent&) {}

}  // namespace varnholt::ui
