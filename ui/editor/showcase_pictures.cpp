/*
 * Renders the console into an offscreen canvas, paints further layers on top of it and stores the
 * result as a PNG. Both exports return false on an empty path or a missing canvas, and they touch
 * the target file only in their last step. The help picture borrows the shared language cache for
 * a moment and puts it back; the drawer picture works on a browser object of its own.
 */
#include "ui/editor/showcase_pictures.h"

#include <functional>
#include <string_view>

#include "i18n/language_pack.h"
#include "i18n/pack_slots.h"
#include "i18n/ui_lang.h"
#include "i18n/ui_prefs.h"
#include "plugin/varnholt_plugin_instance.h"
#include "presets/atomic_file.h"
#include "ui/editor/layout.h"
#include "ui/editor/hover_help.h"
#include "ui/editor/offscreen_export.h"
#include "ui/editor/overlay_painter.h"
#include "ui/editor/preset_browser_view.h"

namespace varnholt::ui::editor {

namespace {

bool writePng(const platform::OffscreenCanvas& canvas, const std::filesystem::path& path) {
  const auto png = canvas.encodePng();
  // An empty encoding counts as failure, so an existing picture is not replaced by an empty file.
  if (png.empty()) return false;
  return plugin::replaceFileAtomically(path, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
}

// The envelope depth knob's cell and the values the picture shows.
constexpr float kCardPointX = 222.0f, kCardPointY = 592.0f;
constexpr unsigned kEnvelopeDepthId = 17, kDuckModeId = 18;
// Parameter 18 is the one the envelope target grid writes; 5 is the index of its "Wet Duck" cell.
constexpr double kShownDepth = -55.0, kShownDuckMode = 5.0;

}  // namespace

bool exportHelpAndPopoverPng(ChassisPainter& painter, const ChassisInputs& in, const std::filesystem::path& path) {
  if (path.empty()) return false;
  ChassisInputs english = in;
  english.language = i18n::UiLang::English;
  english.guideText = i18n::packText(i18n::UiLang::English, i18n::slot::kReadyHint);
  auto canvas = renderOffscreenPicture(painter, english);
  if (!canvas) return false;

  // The card reads the language from the shared cache: English for the card
  // only, the cache put back as it was and nothing saved.
  plugin::ensureGlobalUiPrefsLoaded();
  const int32_t savedLanguage = plugin::globalUiLanguageCache();
  const int32_t savedExplicit = plugin::globalUiLanguageExplicitCache();
  // There is no return between this line and the two that restore the cache. The validity check on
  // the card waits until after them, so a failed lookup cannot leave the interface in English.
  plugin::globalUiLanguageCache() = static_cast<int32_t>(i18n::UiLang::English);
  const std::function<double(unsigned)> live = in.getPlainParam
                                                   ? std::function<double(unsigned)>(in.getPlainParam)
                                                   : std::function<double(unsigned)>([](unsigned) { return 0.0; });
  // Only the two pictured parameters are replaced; the others come from the live getter, or read 0
  // when there is none.
  const auto shown = [live](unsigned id) {
    if (id == kEnvelopeDepthId) return kShownDepth;
    if (id == kDuckModeId) return kShownDuckMode;
    return live(id);
  };
  HoverPopoverCardInfo card = queryHoverPopoverInfo(kCardPointX, kCardPointY, shown, {}, false);
  plugin::globalUiLanguageCache() = savedLanguage;
  plugin::globalUiLanguageExplicitCache() = savedExplicit;
  if (!card.valid) return false;
  card.isWarmAmber = true;

  OverlayLook look;
  look.menu = ToolbarMenu::Language;
  look.language = i18n::UiLang::English;
  look.languageExplicit = true;
  paintOverlay(*canvas, look);
  paintHelpCard(*canvas, card);
  return writePng(*canvas, path);
}

bool exportSaveDrawerPng(ChassisPainter& painter, const ChassisInputs& in, plugin::VarnholtPluginInstance& instance,
                         const std::filesystem::path& path) {
  if (path.empty()) return false;
  auto canvas = renderOffscreenPicture(painter, in);
  if (!canvas) return false;
  // Dims the finished console before the browser is painted, so the panel itself keeps its full
  // brightness.
  canvas->fillRect({0, 0, static_cast<double>(layout::kDesignWidth), static_cast<double>(layout::kDesignHeight)},
                   {0.01f, 0.02f, 0.04f, 0.52f});

  // A browser of its own: the editor's browser keeps its filters and fields.
  PresetBrowserView browser;
  browser.open(true, 1.0f, instance.activeFactoryPreset.load(), &instance);
  // The example values are set after open(), so nothing it fills in can replace them, and before
  // rebuild() and painting.
  browser.model().category = 0;  // Vocals
  browser.model().saveCategory = 1;
  browser.nameField().setText("Lead Vocal Silk Plate Custom");
  browser.notesField().setText("38ms Pre-Delay + -55% Wet-Only Vocal Ducking");
  browser.setFocus(browser::BrowserField::None);
  browser.rebuild();
  canvas->save();
  // The panel paints from its own origin; save and restore keep this shift from reaching later
  // drawing.
  canvas->translate(layout::kBrowser.x, layout::kBrowser.y);
  browser.paintPanel(*canvas);
  canvas->restore();

  return writePng(*canvas, path);
}

}  // namespace varnholt::ui::editor
