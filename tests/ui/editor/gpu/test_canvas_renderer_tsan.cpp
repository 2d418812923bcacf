// Hand-over between the GUI thread and the render worker, driven step by
// step through a fake canvas: the test decides when each render finishes.
#include <gtest/gtest.h>

#include "tests/ui/editor/gpu/fake_gpu_canvas.h"
#include "ui/editor/gpu/canvas_renderer.h"

using namespace varnholt::ui::gpu;
using namespace varnholt::ui::gpu::test;

namespace {

std::unique_ptr<CanvasRenderer> gatedRenderer(RenderScript& script, bool available = true) {
  return std::make_unique<CanvasRenderer>(
      [&script, available] { return std::make_unique<GatedGpuCanvas>(script, available); },
      [&script] { script.notified(); });
}

int marker(const CanvasRenderer::FrameImage* image) { return image ? image->rgba[0] : -1; }

TEST(CanvasRenderer, GuiSideQueuesWhileTheWorkerRendersAndTakesTheNewestFinishedImage) {
  RenderScript script;
  auto r = gatedRenderer(script);
  script.waitNotifications(1);  // canvas made
  ASSERT_EQ(r->state(), CanvasRenderer::State::Available);

  ASSERT_TRUE(r->submit({8, 4}, markedBlock(0.10f)));
  EXPECT_FLOAT_EQ(script.waitStarted(), 0.10f);
  // The worker is inside render(); the GUI side goes on without waiting.
  EXPECT_TRUE(r->submit({8, 4}, markedBlock(0.20f)));
  EXPECT_TRUE(r->submit({8, 4}, markedBlock(0.30f)));  // replaces 0.20, which never renders
  EXPECT_EQ(r->takeNewest(), nullptr);
  EXPECT_EQ(r->current(), nullptr);

  script.release();
  script.waitNotifications(2);
  const auto* first = r->takeNewest();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(marker(first), 10);
  EXPECT_EQ(first->serial, 1u);
  EXPECT_EQ(first->size.width, 8);
  EXPECT_EQ(r->takeNewest(), nullptr);  // nothing newer yet
  EXPECT_EQ(marker(r->current()), 10);  // still shown

  EXPECT_FLOAT_EQ(script.waitStarted(), 0.30f);
  script.release();
  script.waitNotifications(3);
  EXPECT_EQ(marker(r->takeNewest()), 30);
  EXPECT_EQ(r->rendersFinished(), 2u);
}

TEST(CanvasRenderer, ByteIdenticalRecordAtTheSameSizeIsNotRenderedAgain) {
  RenderScript script;
  auto r = gatedRenderer(script);
  script.waitNotifications(1);
  ASSERT_TRUE(r->submit({8, 4}, markedBlock(0.40f)));
  EXPECT_FLOAT_EQ(script.waitStarted(), 0.40f);
  script.release();
  script.waitNotifications(2);
  EXPECT_FALSE(r->submit({8, 4}, markedBlock(0.40f)));
  // A new size is a new picture even with the same record.
  EXPECT_TRUE(r->submit({16, 8}, markedBlock(0.40f)));
  EXPECT_FLOAT_EQ(script.waitStarted(), 0.40f);
  script.release();
  script.waitNotifications(3);
  const auto* image = r->takeNewest();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->size.width, 16);
  EXPECT_EQ(image->rgba.size(), 16u * 8u * 4u);
  EXPECT_EQ(r->rendersFinished(), 2u);
}

TEST(CanvasRenderer, UnavailableCanvasRefusesFrames) {
  RenderScript script;
  auto r = gatedRenderer(script, false);
  script.waitNotifications(1);
  EXPECT_EQ(r->state(), CanvasRenderer::State::Unavailable);
  EXPECT_EQ(r->diagnostics(), "fake: no device");
  EXPECT_FALSE(r->submit({8, 4}, markedBlock(0.5f)));
  EXPECT_EQ(r->takeNewest(), nullptr);
  EXPECT_FALSE(script.anyStarted());
}

TEST(CanvasRenderer, StopsWithAFrameStillQueued) {
  RenderScript script;
  auto r = gatedRenderer(script);
  script.waitNotifications(1);
  ASSERT_TRUE(r->submit({8, 4}, markedBlock(0.1f)));
  EXPECT_FLOAT_EQ(script.waitStarted(), 0.1f);
  ASSERT_TRUE(r->submit({8, 4}, markedBlock(0.2f)));  // queued behind the render in progress
  script.release();
  script.release();  // whether or not the worker gets to 0.2 before it sees the stop
  r.reset();         // joins: returns once the worker has left
  if (script.anyStarted()) {
    EXPECT_FLOAT_EQ(script.waitStarted(), 0.2f);
  }
  EXPECT_FALSE(script.anyStarted());
}

TEST(CanvasRenderer, RejectsEmptySizes) {
  RenderScript script;
  auto r = gatedRenderer(script);
  script.waitNotifications(1);
  EXPECT_FALSE(r->submit({0, 4}, markedBlock(0.1f)));
  EXPECT_FALSE(r->submit({4, -1}, markedBlock(0.1f)));
}

}  // namespace
