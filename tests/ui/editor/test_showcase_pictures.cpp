// The save-drawer picture for the manual: its size, what it shows at known
// points, and that making it leaves the user's folder as it was.
#include <fstream>
#include <iterator>

#include "browser_test_support.h"
#include "chassis_test_support.h"
#include "i18n/ui_lang.h"
#include "i18n/ui_prefs.h"
#include "presets/app_data_dir.h"
#include "ui/editor/hud_overlay_view.h"
#include "ui/editor/chassis_gather.h"
#include "ui/editor/offscreen_export.h"
#include "ui/editor/showcase_pictures.h"
#include "ui/platform/image.h"

using namespace varnholt;
using namespace varnholt::ui;
using namespace varnholt::ui::test;
namespace fs = std::filesystem;
using varnholt::ui::editor::test::colourNear;
using varnholt::ui::editor::test::Render;

namespace {

Render decode(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  const std::vector<std::uint8_t> png{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
  auto image = up::decodePngImage(png);
  if (!image) return {2.0, vuru_test::Pixels(0, 0, {})};
  auto canvas = up::createOffscreenCanvas({image->width(), image->height()}, 1.0);
  canvas->drawImage(*image, {0, 0, double(image->width()), double(image->height())});
  return {2.0, vuru_test::Pixels(*canvas)};
}

// Every file below a folder with its contents.
std::vector<std::pair<std::string, std::string>> tree(const fs::path& root) {
  std::vector<std::pair<std::string, std::string>> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator(); ++it) {
    std::string body;
    if (it->is_regular_file()) {
      std::ifstream f(it->path(), std::ios::binary);
      body.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    out.emplace_back(it->path().string(), body);
  }
  std::sort(out.begin(), out.end());
  return out;
}

class SaveDrawerPicture : public BrowserTest {};

TEST_F(SaveDrawerPicture, ShowsTheDrawerOverTheDimmedConsoleAndTouchesNoFile) {
  makeUserPresets(2);
  const fs::path data = plugin::getAppDataDirectory();
  std::ofstream(data / "ui_prefs.cfg") << "lang=3\nexplicit=1\n";
  const auto before = tree(home_);
  editor::ChassisInputs in;
  const auto* inst = instance_.get();
  in.getPlainParam = [inst](std::uint32_t id) { return inst->getPlainParam(id); };
  editor::gatherInstanceInputs(in, inst, 0);
  editor::ChassisPainter painter;
  const fs::path out = home_ / "out" / editor::kSaveDrawerPictureName;
  fs::create_directories(out.parent_path());
  ASSERT_TRUE(editor::exportSaveDrawerPng(painter, in, *instance_, out));

  const Render r = decode(out);
  ASSERT_EQ(r.pixels.width, 2160);
  ASSERT_EQ(r.pixels.height, 1440);
  const double bx = layout::kBrowser.x, by = layout::kBrowser.y;
  EXPECT_TRUE(colourNear(r, bx + 742, by + 202, {0.16, 0.44, 0.34}));           // "✓ Save .owkpreset"
  EXPECT_TRUE(colourNear(r, bx + 20 + 98.5 * 2 + 8, by + 58, {0.16, 0.42, 0.6}));  // the Vocals tab
  EXPECT_TRUE(colourNear(r, bx + 114 + 110 + 4, by + 166, {0.42, 0.28, 0.1}, 8));  // save category Vocals
  // Outside the panel the console is dimmed: darker than the same point undimmed.
  const auto console = editor::renderOffscreenPicture(painter, in);
  ASSERT_NE(console, nullptr);
  const Render base{2.0, vuru_test::Pixels(*console)};
  EXPECT_LT(r.luminance(40, 700), base.luminance(40, 700));

  fs::remove_all(out.parent_path());
  EXPECT_EQ(tree(home_), before);  // no preset, favourite or preference file changed
  EXPECT_FALSE(editor::exportSaveDrawerPng(painter, in, *instance_, ""));
}

// The language is English for the picture only: the caches the editor reads
// and the preferences file stay as the user left them.
TEST_F(SaveDrawerPicture, HelpPictureIsEnglishOnlyForItselfAndShowsMenuAndCard) {
  const fs::path data = plugin::getAppDataDirectory();
  fs::create_directories(data);
  plugin::globalUiLanguageCache() = static_cast<int32_t>(i18n::UiLang::German);
  plugin::globalUiLanguageExplicitCache() = 1;
  plugin::saveGlobalUiPrefsToDisk();
  const auto before = tree(home_);
  ASSERT_FALSE(before.empty());
  editor::ChassisInputs in;
  const auto* inst = instance_.get();
  in.getPlainParam = [inst](std::uint32_t id) { return inst->getPlainParam(id); };
  editor::gatherInstanceInputs(in, inst, 0);
  in.language = i18n::UiLang::German;
  editor::ChassisPainter painter;
  const fs::path out = home_ / "out" / editor::kHelpPictureName;
  fs::create_directories(out.parent_path());
  ASSERT_TRUE(editor::exportHelpAndPopoverPng(painter, in, out));
  EXPECT_EQ(plugin::globalUiLanguageCache(), static_cast<int32_t>(i18n::UiLang::German));
  EXPECT_EQ(plugin::globalUiLanguageExplicitCache(), 1);

  const Render r = decode(out);
  ASSERT_EQ(r.pixels.width, 2160);
  editor::ChassisInputs english = in;
  english.language = i18n::UiLang::English;
  const auto console = editor::renderOffscreenPicture(painter, english);
  ASSERT_NE(console, nullptr);
  const Render base{2.0, vuru_test::Pixels(*console)};
  // Inside the language menu's panel and inside the card (over the envelope
  // row, left of the knob it explains) the picture differs from the console.
  const up::Rect menu = HudOverlayView::panelRect(ToolbarMenu::Language);
  int menuDiffers = 0, cardDiffers = 0;
  for (int i = 1; i < 10; ++i) {
    const double mx = menu.x + menu.width * i / 10.0, my = menu.y + menu.height * i / 10.0;
    menuDiffers += std::abs(r.luminance(mx, my) - base.luminance(mx, my)) > 8;
    const double cx = 60 + 30.0 * i;
    cardDiffers += std::abs(r.luminance(cx, 560) - base.luminance(cx, 560)) > 8;
  }
  EXPECT_GE(menuDiffers, 5);
  EXPECT_GE(cardDiffers, 5);

  fs::remove_all(out.parent_path());
  EXPECT_EQ(tree(home_), before);
  EXPECT_FALSE(editor::exportHelpAndPopoverPng(painter, in, ""));
}

}  // namespace
