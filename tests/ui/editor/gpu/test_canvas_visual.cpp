// The panel as the root view's frame timer drives it: fake clock, fake or
// real (llvmpipe) canvas on the worker, telemetry from a counter.
#include <gtest/gtest.h>

#include "tests/ui/editor/gpu/fake_gpu_canvas.h"
#include "tests/ui/editor/gpu/gpu_test_support.h"
#include "ui/editor/gpu/canvas_visual.h"

using namespace varnholt::ui::gpu;
using namespace varnholt::ui::gpu::test;
using varnholt::dsp::MetalVisualTelemetry;

namespace {

// Each capture copies `next` out and counts the call, so a test can change the telemetry between
// ticks and see whether a tick asked for it. The callback holds `this`, so the source must stay in
// place and outlive the visual; the tests declare it first for that reason.
struct TelemetrySource {
  MetalVisualTelemetry next = varnholt::dsp::makeInitialTelemetry();
  int captures = 0;
  CanvasVisualSources sources() {
    CanvasVisualSources s;
    s.captureTelemetry = [this](MetalVisualTelemetry& out) {
      ++captures;
      out = next;
    };
    return s;
  }
};

TEST(CanvasVisual, WithoutAGpuShowsNoImageButHoldsAndRedrawsGoOn) {
  RenderScript script;
  TelemetrySource source;
  CanvasVisual visual(source.sources(), 0.0,
                      std::make_unique<CanvasRenderer>([&] { return std::make_unique<GatedGpuCanvas>(script, false); },
                                                       [&] { script.notified(); }));
  // The worker reports once when its attempt to make the canvas is over, successful or not. Before
  // that report the answer of `gpuUnavailable()` would depend on thread timing.
  script.waitNotifications(1);
  ASSERT_TRUE(visual.gpuUnavailable());
  source.next.outputPeakDbR = -8.0f;
  int redraws = 0;
  // The loop makes 62 ticks of 16 ms, and each true result adds one, so more than 30 redraws means
  // that about half of the ticks or more asked for one.
  for (double t = 0.016; t < 1.0; t += 0.016) redraws += visual.tick(t, 1.0, true);
  EXPECT_GT(redraws, 30);  // the chassis still follows at the governed rate
  EXPECT_EQ(visual.image().data.size(), 0u);
  // Index 3 is the output-right meter. The exact comparison works because a hold jumps straight to
  // a higher peak and the peak stays at -8 for the whole loop.
  EXPECT_EQ(visual.holds().holdsDb()[3], -8.0f);
  EXPECT_FALSE(script.anyStarted());
}

TEST(CanvasVisual, PausedWhileNotVisible) {
  RenderScript script;
  TelemetrySource source;
  CanvasVisual visual(source.sources(), 0.0,
                      std::make_unique<CanvasRenderer>([&] { return std::make_unique<GatedGpuCanvas>(script, false); },
                                                       [&] { script.notified(); }));
  script.waitNotifications(1);
  for (double t = 0.016; t < 1.0; t += 0.016) EXPECT_FALSE(visual.tick(t, 1.0, false));
  EXPECT_EQ(source.captures, 0);
  EXPECT_TRUE(visual.tick(1.0, 1.0, true));  // shown again: a frame at once
  EXPECT_EQ(source.captures, 1);
}

TEST(CanvasVisual, QueuesAtThePanelPixelSizeAndComposesTheFinishedImage) {
  RenderScript script;
  TelemetrySource source;
  CanvasVisual visual(source.sources(), 0.0,
                      std::make_unique<CanvasRenderer>([&] { return std::make_unique<GatedGpuCanvas>(script, true); },
                                                       [&] { script.notified(); }));
  script.waitNotifications(1);
  source.next.envValue = 0.25f;
  // This tick queues a render and returns true before any picture exists. The fake canvas then
  // blocks inside `render()` until `release()`, so `waitStarted()` proves that the telemetry's
  // 0.25 reached the uniform record.
  EXPECT_TRUE(visual.tick(0.016, 1.5, true));
  EXPECT_FLOAT_EQ(script.waitStarted(), 0.25f);
  script.release();
  // The count is a running total: the first notification was for the canvas, the second is for
  // this render.
  script.waitNotifications(2);
  EXPECT_TRUE(visual.tick(0.020, 1.5, true));  // picks up the image (no frame due yet)
  const auto image = visual.image();
  EXPECT_EQ(image.size.width, 1566);  // 1044 x 1.5
  EXPECT_EQ(image.size.height, 483);  // 322 x 1.5
  // The fake canvas writes envNow * 100 into the red byte, so 0.25 gives 25.
  EXPECT_EQ(image.data[0], 25);
}

TEST(CanvasVisual, PanelPixelSizeRoundsHalvesAway) {
  EXPECT_EQ(panelPixelSize(0.75).width, 783);
  EXPECT_EQ(panelPixelSize(0.75).height, 242);  // 241.5
  EXPECT_EQ(panelPixelSize(2.0).width, 2088);
  // A scale that is not a number is treated as 1, which keeps the width at the design size of
  // 1044.
  EXPECT_EQ(panelPixelSize(std::nan("")).width, 1044);
}

TEST(CanvasVisual, RendersTheLiveMetersThroughTheWorker) {
  VURU_REQUIRE_GPU();
  RenderScript script;
  TelemetrySource source;
  source.next.inputPeakDbL = 6.0f;  // full column
  CanvasVisual visual(source.sources(), 0.0,
                      std::make_unique<CanvasRenderer>(CanvasRenderer::panelShaderFactory(), [&] { script.notified(); }));
  script.waitNotifications(1);
  ASSERT_FALSE(visual.gpuUnavailable());
  // The first tick only queues the frame. The second, after the worker has notified, takes the
  // finished image; without it `image()` would have nothing new to show.
  visual.tick(0.016, 1.0, true);
  script.waitNotifications(2);
  visual.tick(0.017, 1.0, true);
  const auto image = visual.image();
  ASSERT_EQ(image.size.width, 1044);
  Picture pic{image.size.width, image.size.height,
              std::vector<std::uint8_t>(image.data.begin(), image.data.end())};
  // 47.5 / 48 aims at the middle of the uppermost of 48 segments, counted from the bottom. With
  // the line below, the probe falls on pixel (625, 31) of the 1044 x 322 picture.
  const double u = 0.581 + 0.140 * 0.130;
  EXPECT_GT(pic.at(u, 0.090 + (1.0 - 47.5 / 48.0) * 0.825).sum(), 1.0);  // top segment lit
  EXPECT_LT(pic.at(0.581 + 0.140 * 0.260, 0.5).sum(), 0.6);             // input R silent
}

}  // namespace
