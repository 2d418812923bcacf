/*
 * Renders the GPU canvas on its own thread, so submitting a frame does not wait for its pixels.
 * submit() leaves the uniforms and sizes in one pending slot, the worker in run() renders them and
 * publishes the pixels in ready_, and takeNewest() swaps them into front_ for the caller. Requests
 * arriving during a render overwrite each other, so only the latest is rendered next. The mutex
 * guards the shared state but is not held while rendering or notifying, and notify_ runs on the
 * worker thread.
 */
#include "ui/editor/gpu/canvas_renderer.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <cstring>
#include <span>

#include "ui/editor/gpu/image_resample.h"
#include "ui/editor/gpu/render_cpu_clock.h"
#include "ui/editor/gpu/visual_shader.h"

namespace varnholt::ui::gpu {

namespace {

// What the panel shows when the GPU path is switched off.
class DisabledGpuCanvas final : public platform::GpuCanvas {
 public:
  bool available() const override { return false; }
  const std::string& diagnostics() const override { return why_; }
  std::vector<std::uint8_t> render(platform::PixelSize, std::span<const std::byte>) override { return {}; }

 private:
  std::string why_ = "GPU canvas switched off (VURU_DISABLE_GPU)";
};

bool gpuSwitchedOff() {
  // Unset, empty and "0" leave the GPU on; anything else, even "false", switches it off.
  const char* v = std::getenv("VURU_DISABLE_GPU");
  return v && *v && std::string_view(v) != "0";
}

}  // namespace

CanvasRenderer::CanvasFactory CanvasRenderer::panelShaderFactory() {
  return []() -> std::unique_ptr<platform::GpuCanvas> {
    if (gpuSwitchedOff()) return std::make_unique<DisabledGpuCanvas>();
    return platform::createGpuCanvas(visualShaderSource(), kGpuUniformsBlockName);
  };
}

CanvasRenderer::CanvasRenderer(CanvasFactory factory, Notify notify) : notify_(std::move(notify)) {
  // Started in the body, once the members are initialised, because run() uses them. The factory is
  // called on the worker, so the canvas is created on the thread that renders with it.
  worker_ = std::thread([this, f = std::move(factory)]() mutable { run(std::move(f)); });
}

// stop_ is set under the mutex so the worker cannot miss it between testing and sleeping. join()
// waits for a render in progress; a request still pending is dropped.
CanvasRenderer::~CanvasRenderer() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  worker_.join();
}

CanvasRenderer::State CanvasRenderer::state() const {
  std::lock_guard lock(mutex_);
  return state_;
}

std::string CanvasRenderer::diagnostics() const {
  std::lock_guard lock(mutex_);
  return diagnostics_;
}

namespace {
bool same(platform::PixelSize a, platform::PixelSize b) { return a.width == b.width && a.height == b.height; }
}  // namespace

bool CanvasRenderer::submit(platform::PixelSize display, const GPUUniformsV1CPU& block, platform::PixelSize render) {
  if (render.width <= 0 || render.height <= 0) render = display;
  if (display.width <= 0 || display.height <= 0) return false;
  {
    std::lock_guard lock(mutex_);
    if (state_ == State::Unavailable) return false;
    // The comparison is with the last request queued, whether or not it has been rendered yet.
    if (haveLastQueued_ && same(lastQueuedSize_, display) && same(lastQueuedRenderSize_, render) &&
        std::memcmp(&lastQueued_, &block, sizeof block) == 0)
      return false;
    std::memcpy(&pendingBlock_, &block, sizeof block);
    std::memcpy(&lastQueued_, &block, sizeof block);
    pendingSize_ = lastQueuedSize_ = display;
    pendingRenderSize_ = lastQueuedRenderSize_ = render;
    haveLastQueued_ = true;
    pending_ = true;
  }
  wake_.notify_one();
  return true;
}

// The frame may be read without the lock, since the worker writes only ready_, and stays unchanged
// until a later call swaps again. With front_ at serial 3 and ready_ at 5, the swap puts 5 in
// front.
const CanvasRenderer::FrameImage* CanvasRenderer::takeNewest() {
  std::lock_guard lock(mutex_);
  if (ready_.serial <= front_.serial) return nullptr;
  std::swap(front_, ready_);  // the older buffer goes back to the worker for reuse
  return &front_;
}

double CanvasRenderer::lastRenderCpuSeconds() const {
  std::lock_guard lock(mutex_);
  return lastCpuSeconds_;
}

std::uint64_t CanvasRenderer::rendersFinished() const {
  std::lock_guard lock(mutex_);
  return serial_;
}

void CanvasRenderer::run(CanvasFactory factory) {
  std::unique_ptr<platform::GpuCanvas> canvas = factory();
  {
    std::lock_guard lock(mutex_);
    if (canvas && canvas->available()) {
      state_ = State::Available;
    } else {
      state_ = State::Unavailable;
      diagnostics_ = canvas ? canvas->diagnostics() : std::string("no canvas");
    }
  }
  if (notify_) notify_();
  if (!canvas || !canvas->available()) return;

  RenderCpuClock clock;
  clock.rescan();
  GPUUniformsV1CPU block{};
  for (;;) {
    platform::PixelSize size, renderSize;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stop_ || pending_; });
      if (stop_) break;
      std::memcpy(&block, &pendingBlock_, sizeof block);
      size = pendingSize_;
      renderSize = pendingRenderSize_;
      // Cleared under the same lock as the copy, so a request arriving during the render sets it
      // again and is not lost.
      pending_ = false;
    }
    clock.rescanIfStale();
    const double before = clock.now();
    std::vector<std::uint8_t> rgba = canvas->render(renderSize, std::as_bytes(std::span(&block, 1)));
    if (!rgba.empty() && !same(renderSize, size)) rgba = resampleRgbaBilinear(rgba, renderSize, size);
    const double cost = std::max(0.0, clock.now() - before);
    // An empty result publishes nothing: the earlier frame and its serial stay, and no
    // notification is sent.
    if (rgba.empty()) continue;
    {
      std::lock_guard lock(mutex_);
      // Swapping keeps the locked part short; the displaced pixels are freed after the lock is
      // released.
      ready_.rgba.swap(rgba);
      ready_.size = size;
      ready_.renderSize = renderSize;
      ready_.serial = ++serial_;
      lastCpuSeconds_ = cost;
    }
    if (notify_) notify_();
  }
  canvas.reset();  // the context is destroyed on the thread that used it
}

}  // namespace varnholt::ui::gpu
