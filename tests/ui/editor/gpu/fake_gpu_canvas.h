// A GPU canvas whose renders the test lets finish one at a time, and the
// script both sides use to wait for each other without sleeping.
#pragma once

#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "ui/editor/gpu/gpu_uniforms.h"
#include "ui/platform/gpu_canvas.h"

namespace varnholt::ui::gpu::test {

class RenderScript {
 public:
  // Worker side.
  void started(float marker) {
    std::unique_lock lock(mutex_);
    started_.push_back(marker);
    changed_.notify_all();
    changed_.wait(lock, [this] { return releases_ > 0; });
    --releases_;
  }
  void notified() {
    std::lock_guard lock(mutex_);
    ++notifications_;
    changed_.notify_all();
  }

  // Test side.
  float waitStarted() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !started_.empty(); });
    const float m = started_.front();
    started_.pop_front();
    return m;
  }
  void release() {
    std::lock_guard lock(mutex_);
    ++releases_;
    changed_.notify_all();
  }
  // Waits until the renderer has notified `count` times in total.
  void waitNotifications(int count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return notifications_ >= count; });
  }
  bool anyStarted() {
    std::lock_guard lock(mutex_);
    return !started_.empty();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<float> started_;
  int releases_ = 0;
  int notifications_ = 0;
};

// Renders a picture whose every pixel's red byte is the record's envNow * 100
// (the marker), after the script lets it.
class GatedGpuCanvas final : public platform::GpuCanvas {
 public:
  GatedGpuCanvas(RenderScript& script, bool available) : script_(script), available_(available) {
    if (!available) diagnostics_ = "fake: no device";
  }
  bool available() const override { return available_; }
  const std::string& diagnostics() const override { return diagnostics_; }
  std::vector<std::uint8_t> render(platform::PixelSize pixels, std::span<const std::byte> block) override {
    GPUUniformsV1CPU u{};
    std::memcpy(&u, block.data(), std::min(block.size(), sizeof u));
    script_.started(u.envNow);
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(pixels.width) * pixels.height * 4, 255);
    for (std::size_t i = 0; i < rgba.size(); i += 4) rgba[i] = static_cast<std::uint8_t>(u.envNow * 100.0f);
    return rgba;
  }

 private:
  RenderScript& script_;
  bool available_;
  std::string diagnostics_;
};

inline GPUUniformsV1CPU markedBlock(float marker) {
  GPUUniformsV1CPU u{};
  u.envNow = marker;
  return u;
}

}  // namespace varnholt::ui::gpu::test
