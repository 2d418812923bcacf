// The browser's picture: colours probed at known points of tabs, cells, the
// armed delete box and the drawer, at two zooms, and the kept picture
// following every change that shows.
#include "browser_test_support.h"
#include "chassis_test_support.h"

using namespace varnholt;
using namespace varnholt::ui;
using namespace varnholt::ui::test;
using varnholt::ui::editor::test::colourNear;
using varnholt::ui::editor::test::Render;
using varnholt::ui::editor::test::Rgb;

namespace {

constexpr Rgb kTabSelected{0.16, 0.42, 0.6};
constexpr Rgb kTabPlain{0.082, 0.098, 0.132};
constexpr Rgb kFactoryHighlight{0.13, 0.25, 0.36};
constexpr Rgb kUserPlain{0.1, 0.09, 0.12};
constexpr Rgb kArmed{0.55, 0.14, 0.14};
constexpr Rgb kSaveButton{0.16, 0.44, 0.34};

class BrowserPaint : public BrowserTest, public ::testing::WithParamInterface<double> {
 protected:
  Render render() {
    const double s = GetParam();
    if (!canvas_) canvas_ = up::createOffscreenCanvas({static_cast<int>(1080 * s), static_cast<int>(720 * s)}, s);
    canvas_->clear({0, 0, 0, 1});
    browser_.paint(*canvas_, s);
    return {s, vuru_test::Pixels(*canvas_)};
  }
  // Design units of a point in the panel.
  static double dx(double x) { return layout::kBrowser.x + x; }
  static double dy(double y) { return layout::kBrowser.y + y; }
  std::unique_ptr<up::OffscreenCanvas> canvas_;
};

TEST_P(BrowserPaint, TabsCellsDeleteAndDrawerShowTheirState) {
  makeUserPresets(2);
  openBrowser();
  Render r = render();
  EXPECT_TRUE(colourNear(r, dx(28), dy(58), kTabSelected));        // "All"
  EXPECT_TRUE(colourNear(r, dx(20 + 98.5 * 2 + 8), dy(58), kTabPlain));  // "Vocals"
  // Users first; the active factory preset 0 is entry 2 and highlighted.
  const up::Rect active = browser_.model().cellRect(2);
  EXPECT_TRUE(colourNear(r, dx(active.x + 27), dy(active.y + 4), kFactoryHighlight));
  const up::Rect user = browser_.model().cellRect(1);
  EXPECT_TRUE(colourNear(r, dx(user.x + 27), dy(user.y + 4), kUserPlain));

  // Each change shows in the next picture.
  clickTab(2);
  r = render();
  EXPECT_TRUE(colourNear(r, dx(28), dy(58), kTabPlain));
  EXPECT_TRUE(colourNear(r, dx(20 + 98.5 * 2 + 8), dy(58), kTabSelected));
  // Drawn again unchanged (from the kept picture): the same pixels.
  const Render again = render();
  EXPECT_EQ(again.pixels.rgba, r.pixels.rgba);

  clickTab(8);
  const up::Rect first = browser_.model().cellRect(0);
  click(first.x + 412, first.y + 17);  // arm
  r = render();
  EXPECT_TRUE(colourNear(r, dx(first.x + 404), dy(first.y + 10), editor::test::over(kArmed, 0.95, kUserPlain)));

  click(700, 28);  // Save Preset...
  ASSERT_TRUE(browser_.model().drawerOpen);
  r = render();
  EXPECT_TRUE(colourNear(r, dx(742), dy(202), kSaveButton));
}

INSTANTIATE_TEST_SUITE_P(Zoom, BrowserPaint, ::testing::Values(1.0, 2.0));

}  // namespace
