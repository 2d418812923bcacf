// Renders the canvas panel on a worker thread with a GPU context of its own
// (it touches no X resource) and hands finished images back to the GUI
// thread. The GUI side never waits for a render: it queues the newest record
// and picks up the newest finished picture.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "ui/editor/gpu/gpu_uniforms.h"
#include "ui/platform/geometry.h"
#include "ui/platform/gpu_canvas.h"

namespace varnholt::ui::gpu {

class CanvasRenderer {
 public:
  // Called on the worker thread to make its GPU canvas; never null.
  using CanvasFactory = std::function<std::unique_ptr<platform::GpuCanvas>()>;
  // Called on the worker thread after an image was published or the canvas
  // turned out unavailable. It must not call back into the renderer's GUI
  // side; it may wake the GUI thread.
  using Notify = std::function<void()>;

  enum class State { Starting, Available, Unavailable };

  struct FrameImage {
    std::vector<std::uint8_t> rgba;  // straight RGBA, top row first
    platform::PixelSize size;        // display size
    platform::PixelSize renderSize;  // what the shader drew (smaller when scaled up)
    std::uint64_t serial = 0;        // 1 for the first image, then counting up
  };

  // The default factory builds the panel shader on the platform's GPU canvas;
  // VURU_DISABLE_GPU=1 in the environment makes it unavailable instead (a
  // way around a broken GL driver: the panel then shows the backdrop).
  static CanvasFactory panelShaderFactory();

  explicit CanvasRenderer(CanvasFactory factory = panelShaderFactory(), Notify notify = {});
  ~CanvasRenderer();  // stops and joins the worker; a render in progress finishes first
  CanvasRenderer(const CanvasRenderer&) = delete;
  CanvasRenderer& operator=(const CanvasRenderer&) = delete;

  State state() const;
  // Why the canvas is unavailable (empty otherwise).
  std::string diagnostics() const;

  // GUI thread. Queues a frame of `display` pixels, drawn by the shader at
  // `render` pixels (empty: the display size) and scaled up on the worker.
  // A queued frame that has not started yet is replaced. A record
  // byte-identical to the last one queued, at the same sizes, is dropped.
  // Returns whether the frame was queued.
  bool submit(platform::PixelSize display, const GPUUniformsV1CPU& block, platform::PixelSize render = {});

  // GUI thread. The newest finished image when it is newer than the one
  // taken before, else null. The image stays valid until the next call.
  const FrameImage* takeNewest();
  // GUI thread. The image taken last (null before the first).
  const FrameImage* current() const { return front_.serial ? &front_ : nullptr; }

  // CPU seconds of the last finished render (worker and rasterizer threads).
  double lastRenderCpuSeconds() const;
  std::uint64_t rendersFinished() const;

 private:
  void run(CanvasFactory factory);

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  State state_ = State::Starting;
  std::string diagnostics_;

  bool pending_ = false;
  platform::PixelSize pendingSize_, pendingRenderSize_;
  GPUUniformsV1CPU pendingBlock_{};
  bool haveLastQueued_ = false;
  platform::PixelSize lastQueuedSize_, lastQueuedRenderSize_;
  GPUUniformsV1CPU lastQueued_{};

  FrameImage ready_;   // newest finished, written by the worker
  FrameImage front_;   // what the GUI thread holds
  std::uint64_t serial_ = 0;
  double lastCpuSeconds_ = 0.0;

  Notify notify_;
  std::thread worker_;
};

}  // namespace varnholt::ui::gpu
