// The save-drawer picture for the manual: its size, what it shows at known
// points, and that making it leaves the user's folder as it was.
#include <fstream>
#include <iterator>

#include "browser_test_support.h"
#include "chassis_test_support.h"
#include "presets/app_data_dir.h"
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

}  // namespace
