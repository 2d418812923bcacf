#include "ui/editor/gpu/canvas_renderer.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "ui/editor/gpu/render_cpu_clock.h"
#include "ui/editor/gpu/visual_shader.h"

namespace varnholt::ui::gpu {

CanvasRenderer::CanvasFactory CanvasRenderer::panelShaderFactory() {
  return [] { return platform::createGpuCanvas(visualShaderSource(), kGpuUniformsBlockName); };
}

CanvasRenderer::CanvasRenderer(CanvasFactory factory, Notify notify) : notify_(std::move(notify)) {
  worker_ = std::thread([this, f = std::move(factory)]() mutable { run(std::move(f)); });
}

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

bool CanvasRenderer::submit(platform::PixelSize pixels, const GPUUniformsV1CPU& block) {
  if (pixels.width <= 0 || pixels.height <= 0) return false;
  {
    std::lock_guard lock(mutex_);
    if (state_ == State::Unavailable) return false;
    if (haveLastQueued_ && lastQueuedSize_.width == pixels.width && lastQueuedSize_.height == pixels.height &&
        std::memcmp(&lastQueued_, &block, sizeof block) == 0)
      return false;
    std::memcpy(&pendingBlock_, &block, sizeof block);
    std::memcpy(&lastQueued_, &block, sizeof block);
    pendingSize_ = lastQueuedSize_ = pixels;
    haveLastQueued_ = true;
    pending_ = true;
  }
  wake_.notify_one();
  return true;
}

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
    platform::PixelSize size;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stop_ || pending_; });
      if (stop_) break;
      std::memcpy(&block, &pendingBlock_, sizeof block);
      size = pendingSize_;
      pending_ = false;
    }
    clock.rescanIfStale();
    const double before = clock.now();
    std::vector<std::uint8_t> rgba = canvas->render(size, std::as_bytes(std::span(&block, 1)));
    const double cost = std::max(0.0, clock.now() - before);
    if (rgba.empty()) continue;
    {
      std::lock_guard lock(mutex_);
      ready_.rgba.swap(rgba);
      ready_.size = size;
      ready_.serial = ++serial_;
      lastCpuSeconds_ = cost;
    }
    if (notify_) notify_();
  }
  canvas.reset();  // the context is destroyed on the thread that used it
}

}  // namespace varnholt::ui::gpu
