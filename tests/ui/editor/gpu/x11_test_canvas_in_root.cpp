// The panel in a root view attached to a host window on the X display: the
// worker's pictures reach the window at the canvas rectangle, and the panel
// pauses while the host's window is unmapped.
#include "tests/ui/editor/gpu/gpu_test_support.h"
#include "ui/editor/root_view.h"
// Xlib's macros (None, Status...) last: they clash with names in the headers above.
#include "tests/ui/platform/x11_test_support.h"
#include <X11/Xutil.h>

namespace {

namespace ui = varnholt::ui;
using namespace std::chrono_literals;

class CanvasInRoot : public vuru_test::X11Test {};

TEST_F(CanvasInRoot, WorkerPicturesReachTheCanvasRectangleAndPauseWhileTheHostHidesIt) {
  VURU_REQUIRE_GPU();
  auto telemetry = varnholt::dsp::makeInitialTelemetry();
  telemetry.inputPeakDbL = 6.0f;  // a full input-left column
  ui::EditorHostCallbacks cb;
  cb.getPlainParam = [](unsigned id) { return id == 0 ? 2.0 : 0.0; };
  cb.captureTelemetry = [&](varnholt::dsp::MetalVisualTelemetry& out) { out = telemetry; };
  ui::RootView root(cb, 1.0f);
  const ::Window parent = makeParent(0, 0, 1080, 720);
  ASSERT_TRUE(root.attachToParent(loop_, parent));

  // The run loop's frame timer ticks the panel; wait for a picture and a frame presented after it.
  ASSERT_TRUE(pump([&] { return root.canvasView().image().size.width == 1044; }, 60s));
  const auto presented = root.framesPresented();
  ASSERT_TRUE(pump([&] { return root.framesPresented() > presented; }, 30s));
  EXPECT_EQ(root.canvasView().image().size.height, 322);
  ASSERT_NE(root.canvasVisual(), nullptr);
  EXPECT_FALSE(root.canvasVisual()->gpuUnavailable());

  // The top segment of the input-left meter, read back from the window.
  const int x = static_cast<int>(18 + 1044 * (0.581 + 0.140 * 0.130));
  const int y = static_cast<int>(88 + 322 * (0.090 + (1.0 - 47.5 / 48.0) * 0.825));
  XSync(display_, False);
  XImage* image = XGetImage(display_, static_cast<::Window>(root.nativeWindow()), x, y, 1, 1, AllPlanes, ZPixmap);
  ASSERT_NE(image, nullptr);
  const unsigned long pixel = XGetPixel(image, 0, 0);
  XDestroyImage(image);
  const int sum = static_cast<int>(((pixel >> 16) & 0xff) + ((pixel >> 8) & 0xff) + (pixel & 0xff));
  EXPECT_GT(sum, 300) << std::hex << pixel;

  // The host unmaps its window: the child stays mapped but is no longer
  // viewable, and the panel pauses; mapped again, it runs again.
  XUnmapWindow(display_, parent);
  XSync(display_, False);
  EXPECT_TRUE(pump([&] { return !root.canvasVisual()->governor().visible(); }, 10s));
  XMapWindow(display_, parent);
  XSync(display_, False);
  EXPECT_TRUE(pump([&] { return root.canvasVisual()->governor().visible(); }, 10s));
  root.detachFromParent();
}

}  // namespace
