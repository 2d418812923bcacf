// The editor picture export with the panel frame in it (llvmpipe on CI).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/ui/editor/gpu/gpu_test_support.h"
#include "tests/ui/platform/canvas_test_support.h"
#include "ui/editor/root_view.h"
#include "ui/platform/image.h"

namespace {

namespace ui = varnholt::ui;
namespace up = varnholt::ui::platform;

// Draws the decoded file 1:1 onto a canvas so that its pixels can be read back. A file that does
// not decode gives a 0 x 0 picture, which the tests expecting a width of 2160 stop at before they
// probe a pixel.
vuru_test::Pixels decodeFile(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  const std::vector<std::uint8_t> png{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
  auto image = up::decodePngImage(png);
  if (!image) return vuru_test::Pixels(0, 0, {});
  auto canvas = up::createOffscreenCanvas({image->width(), image->height()}, 1.0);
  canvas->drawImage(*image, {0, 0, double(image->width()), double(image->height())});
  return vuru_test::Pixels(*canvas);
}

// Export pixel of a panel fraction: the panel sits at 18, 88, 1044 x 322, two pixels a unit.
std::pair<int, int> panelPixel(double u, double v) {
  // The cast drops the fraction: the input-left meter point below comes out at 1287.13, 239.49 and
  // is probed at pixel (1287, 239).
  return {static_cast<int>((18.0 + 1044.0 * u) * 2.0), static_cast<int>((88.0 + 322.0 * v) * 2.0)};
}
// Top segment of the input-left meter column.
const std::pair<int, int> kTopOfInputLeft = panelPixel(0.581 + 0.140 * 0.130, 0.090 + (1.0 - 47.5 / 48.0) * 0.825);

// Sum of the three colour bytes, 0 to 765, with alpha left out.
int brightness(const vuru_test::Pixels& p, std::pair<int, int> at) {
  const auto* px = p.at(at.first, at.second);
  return px[0] + px[1] + px[2];
}

class PanelExport : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder carries the test's name so that tests do not share files, and it is emptied first
    // so that a picture left by an earlier run cannot be taken for a new one.
    dir_ = std::filesystem::path(::testing::TempDir()) /
           ("vuru_panel_export_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    telemetry_ = varnholt::dsp::makeInitialTelemetry();
    telemetry_.inputPeakDbL = 6.0f;  // full column
  }
  void TearDown() override {
    // The environment belongs to the whole process, so the variable would otherwise carry over
    // into later tests. Doing it here also covers a test that stops at a failed ASSERT.
    unsetenv("VURU_DISABLE_GPU");
    std::filesystem::remove_all(dir_);
  }

  ui::EditorHostCallbacks callbacks(double routing) {
    ui::EditorHostCallbacks cb;
    // Parameter 0 carries the routing and the others read 0. A test passes 0.0 to get the circuit
    // picture.
    cb.getPlainParam = [routing](unsigned id) { return id == 0 ? routing : 0.0; };
    cb.captureTelemetry = [this](varnholt::dsp::MetalVisualTelemetry& out) { out = telemetry_; };
    return cb;
  }

  vuru_test::Pixels exportAt(float scale, double routing, const std::string& name) {
    ui::RootView root(callbacks(routing), scale);
    // Both exports of the zoom test need the same animation time, since the circuit picture moves
    // with the clock.
    root.setExportAnimationTime(12.5);
    const auto path = dir_ / name;
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot be
    // used in a function that returns a picture.
    EXPECT_TRUE(root.exportOffscreenRetinaPng(path.string()));
    return decodeFile(path);
  }

  std::filesystem::path dir_;
  varnholt::dsp::MetalVisualTelemetry telemetry_;
};

TEST_F(PanelExport, PictureHoldsTheLivePanel) {
  VURU_REQUIRE_GPU();
  const auto pic = exportAt(1.0f, 2.0, "live.png");
  // 1080 design units at two pixels each; the export size does not follow the view's scale.
  ASSERT_EQ(pic.width, 2160);
  EXPECT_GT(brightness(pic, kTopOfInputLeft), 300);
}

// With the circuit picture (it moves with the clock) and a fixed export
// clock, the smallest and largest zoom give the same panel pixels.
TEST_F(PanelExport, ZoomDoesNotChangeThePanelWithAFixedClock) {
  VURU_REQUIRE_GPU();
  const auto a = exportAt(0.75f, 0.0, "small.png");
  const auto b = exportAt(2.0f, 0.0, "large.png");
  ASSERT_EQ(a.width, b.width);
  int differing = 0;
  // The panel rectangle in export pixels: 18, 88, 1044 x 322 doubled gives 36, 176, 2088 x 644.
  // The chassis around it is not compared.
  for (int y = 176; y < 176 + 644; ++y)
    for (int x = 36; x < 36 + 2088; ++x)
      differing += std::memcmp(a.at(x, y), b.at(x, y), 4) != 0;
  EXPECT_EQ(differing, 0);
}

TEST_F(PanelExport, WithoutAGpuThePictureIsChassisOnly) {
  // Set before `exportAt` builds the view. The point and the threshold are those of the live
  // picture test, so the two results differ by the lit meter alone.
  setenv("VURU_DISABLE_GPU", "1", 1);
  const auto pic = exportAt(1.0f, 2.0, "chassis.png");
  ASSERT_EQ(pic.width, 2160);
  EXPECT_LT(brightness(pic, kTopOfInputLeft), 300);  // backdrop, no meter
}

TEST_F(PanelExport, LiveCompositeDrawsAFreshPanelFrameAtTheViewScale) {
  VURU_REQUIRE_GPU();
  for (float scale : {1.0f, 1.5f}) {
    ui::RootView root(callbacks(2.0), scale);
    auto canvas = up::createOffscreenCanvas(
        {static_cast<int>(std::lround(1080 * scale)), static_cast<int>(std::lround(720 * scale))}, scale);
    ASSERT_NE(canvas, nullptr);
    // Nothing ticks the view or waits for a worker first, so the probe passes only if the panel
    // frame is in the canvas by the time this call returns.
    root.drawLiveComposite(*canvas);
    const vuru_test::Pixels pic(*canvas);
    // The export pixel of the meter point, at this scale instead of 2.
    const std::pair<int, int> at{static_cast<int>(kTopOfInputLeft.first / 2.0 * scale),
                                 static_cast<int>(kTopOfInputLeft.second / 2.0 * scale)};
    // At scale 1.5 the export pixel (1287, 239) becomes 965.25, 179.25 and is read at (965, 179).
    EXPECT_GT(brightness(pic, at), 300) << scale;
  }
}

TEST_F(PanelExport, EmptyPathWritesNothing) {
  ui::RootView root(callbacks(2.0), 1.0f);
  EXPECT_FALSE(root.exportOffscreenRetinaPng(""));
  EXPECT_TRUE(std::filesystem::is_empty(dir_));
}

}  // namespace
