/*
 * Exports the editor's picture to PNG files and reads them back to check the result. Each test
 * creates an editor with fixed parameter values, calls renderOffscreenPng and destroys the editor.
 * One test compares the exports of two zooms pixel by pixel; the other checks that an empty path
 * is refused.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "tests/ui/platform/canvas_test_support.h"
#include "ui/editor/layout.h"
#include "ui/editor/varnholt_editor.h"
#include "ui/platform/image.h"

namespace {

namespace ui = varnholt::ui;
namespace up = varnholt::ui::platform;

// A file that cannot be opened gives an empty vector, not an error.
std::vector<std::uint8_t> readFile(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

vuru_test::Pixels decode(const std::filesystem::path& p) {
  const auto png = readFile(p);
  auto image = up::decodePngImage(png);
  // A failed decode becomes a 0 x 0 picture, which the tests' size checks then report.
  if (!image) return vuru_test::Pixels(0, 0, {});
  // At scale 1.0 each image pixel lands on one canvas pixel, so nothing is resampled before the
  // comparison.
  auto canvas = up::createOffscreenCanvas({image->width(), image->height()}, 1.0);
  canvas->drawImage(*image, {0, 0, double(image->width()), double(image->height())});
  return vuru_test::Pixels(*canvas);
}

ui::EditorHostCallbacks plainCallbacks() {
  ui::EditorHostCallbacks cb;
  // Fixed answers make the exports comparable: parameter 0 reads 2, parameter 2 reads 12 and the
  // rest 0.
  cb.getPlainParam = [](unsigned id) { return id == 0 ? 2.0 : id == 2 ? 12.0 : 0.0; };
  return cb;
}

class EditorExport : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps builds that run the same test at once apart.
    dir_ = std::filesystem::path(::testing::TempDir()) /
           ("vuru_export_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Process ids are reused, so a folder left by an earlier run is cleared first.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

// The picture is 2160 x 1440 whatever the zoom; only the zoom pill's own
// label (the zoom in per cent) may differ.
TEST_F(EditorExport, SmallestAndLargestZoomGiveTheSamePicture) {
  std::vector<vuru_test::Pixels> pictures;
  for (float scale : {0.75f, 2.0f}) {
    ui::VarnholtEditor* editor = ui::VarnholtEditor::create(plainCallbacks(), scale);
    ASSERT_NE(editor, nullptr);
    const auto path = dir_ / ("zoom_" + std::to_string(scale) + ".png");
    EXPECT_TRUE(editor->renderOffscreenPng(path.string()));
    // Destroyed before the size checks, since a failed ASSERT returns at once and would leak the
    // editor.
    ui::VarnholtEditor::destroy(editor);
    pictures.push_back(decode(path));
    // The loops below index by these sizes, so a wrong size must stop the test here.
    ASSERT_EQ(pictures.back().width, 2160);
    ASSERT_EQ(pictures.back().height, 1440);
  }
  const auto& zoom = ui::toolbar::kZoomMenu;
  int differing = 0;
  for (int y = 0; y < 1440; ++y)
    for (int x = 0; x < 2160; ++x) {
      // The pill's rectangle is in logical units and the picture has two pixels to each, hence the
      // factor 2.
      const bool inZoomPill = x >= zoom.x * 2 && x <= zoom.right() * 2 && y >= zoom.y * 2 && y <= zoom.bottom() * 2;
      if (inZoomPill) continue;
      const auto* a = pictures[0].at(x, y);
      const auto* b = pictures[1].at(x, y);
      if (a[0] != b[0] || a[1] != b[1] || a[2] != b[2] || a[3] != b[3]) ++differing;
    }
  EXPECT_EQ(differing, 0);
}

TEST_F(EditorExport, EmptyPathWritesNothingAndFails) {
  ui::VarnholtEditor* editor = ui::VarnholtEditor::create(plainCallbacks(), 1.0f);
  ASSERT_NE(editor, nullptr);
  EXPECT_FALSE(editor->renderOffscreenPng(""));
  // The folder was emptied in SetUp, so a file found here would come from the refused export.
  EXPECT_TRUE(std::filesystem::is_empty(dir_));
  ui::VarnholtEditor::destroy(editor);
}

}  // namespace
