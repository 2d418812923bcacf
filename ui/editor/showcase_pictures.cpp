#include "ui/editor/showcase_pictures.h"

#include <string_view>

#include "plugin/varnholt_plugin_instance.h"
#include "presets/atomic_file.h"
#include "ui/editor/layout.h"
#include "ui/editor/offscreen_export.h"
#include "ui/editor/preset_browser_view.h"

namespace varnholt::ui::editor {

bool exportSaveDrawerPng(ChassisPainter& painter, const ChassisInputs& in, plugin::VarnholtPluginInstance& instance,
                         const std::filesystem::path& path) {
  if (path.empty()) return false;
  auto canvas = renderOffscreenPicture(painter, in);
  if (!canvas) return false;
  canvas->fillRect({0, 0, static_cast<double>(layout::kDesignWidth), static_cast<double>(layout::kDesignHeight)},
                   {0.01f, 0.02f, 0.04f, 0.52f});

  // A browser of its own: the editor's browser keeps its filters and fields.
  PresetBrowserView browser;
  browser.open(true, 1.0f, instance.activeFactoryPreset.load(), &instance);
  browser.model().category = 0;  // Vocals
  browser.model().saveCategory = 1;
  browser.nameField().setText("Lead Vocal Silk Plate Custom");
  browser.notesField().setText("38ms Pre-Delay + -55% Wet-Only Vocal Ducking");
  browser.setFocus(browser::BrowserField::None);
  browser.rebuild();
  canvas->save();
  canvas->translate(layout::kBrowser.x, layout::kBrowser.y);
  browser.paintPanel(*canvas);
  canvas->restore();

  const auto png = canvas->encodePng();
  if (png.empty()) return false;
  return plugin::replaceFileAtomically(path, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
}

}  // namespace varnholt::ui::editor
