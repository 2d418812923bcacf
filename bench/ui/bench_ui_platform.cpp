// Frame costs of the editor platform layer: composing and blitting a full
// window frame, and one GPU canvas frame on whatever renderer EGL provides
// (Mesa's software rasterizer on machines without a GPU).
#include <X11/Xlib.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "ui/platform/event_loop.h"
#include "ui/platform/gpu_canvas.h"
#include "ui/platform/linux/x11_window.h"
#include "ui/platform/offscreen_canvas.h"

using namespace varnholt::ui::platform;

namespace {

constexpr Size kLogical{1080, 720};
// In logical units, like kLogical. The rectangle ends at y = 410, just above the first row of
// cells at 418.
constexpr Rect kGpuRect{18, 88, 1044, 322};

// Draws in logical coordinates; the canvas is created with the scale, so the same calls serve both
// sizes.
void drawChassis(Canvas2D& c) {
  c.fillRect({0, 0, kLogical.width, kLogical.height}, {0.042f, 0.049f, 0.064f, 1});
  for (int i = 0; i < 19; ++i) {
    // Fourteen cells fill the first row and the other five the second: i = 14 gives x = 22, y =
    // 558.
    const Rect cell{22.0 + (i % 14) * 74, 418.0 + (i / 14) * 140, 71, 128};
    c.fillRoundedRect(cell, 6, {0.1f, 0.12f, 0.16f, 1});
    c.drawText("DRIVE", {cell.x, cell.y + 2, cell.width, 13}, {FontFamily::Sans, 800, 8.4}, {1, 1, 1, 0.9f},
               TextAlign::Center);
  }
}

// Composition plus the blit to a mapped window, at logical scale 1 or 2.
void BM_ComposeAndBlit(benchmark::State& state) {
  const double scale = static_cast<double>(state.range(0));
  EventLoop loop;
  WindowOptions o;
  o.logicalSize = kLogical;
  o.scale = scale;
  auto window = createWindow(loop, o);
  if (!window) {
    state.SkipWithError("no X display");
    return;
  }
  window->show();
  // The cast is unchecked and relies on createWindow returning the X11 backend; it is needed for
  // display() and usingSharedMemory().
  auto* x11 = static_cast<linux_backend::X11Window*>(window.get());
  // Mapping is asynchronous in X, so events are processed until the server reports the window
  // viewable, for at most 3 s.
  loop.runUntil(
      [&] {
        XWindowAttributes a{};
        // XGetWindowAttributes returns zero on failure, so map_state is only read once the
        // structure has been filled.
        return XGetWindowAttributes(x11->display(), static_cast<::Window>(window->nativeHandle()), &a) &&
               a.map_state == IsViewable;
      },
      std::chrono::seconds(3));

  const PixelSize px = window->pixelSize();
  auto root = createOffscreenCanvas(px, scale);
  auto overlay = createOffscreenCanvas(px, scale);
  drawChassis(*root);
  // The alpha of 0.85 makes the overlay translucent, so composing has to blend it with the root
  // below.
  overlay->fillRoundedRect({700, 440, 340, 200}, 8, {0.05f, 0.07f, 0.1f, 0.85f});
  const PixelSize gpuPx{static_cast<int>(kGpuRect.width * scale), static_cast<int>(kGpuRect.height * scale)};
  // Four bytes per pixel, all 0x80: at scale 2 that is 2088 x 644 x 4 = 5,378,688 bytes. The cast
  // comes first so that the product is computed in size_t.
  std::vector<std::uint8_t> gpu(static_cast<std::size_t>(gpuPx.width) * gpuPx.height * 4, 0x80);
  Frame frame;
  // The frame holds plain pointers to root and overlay, which must outlive the loop. Both are
  // drawn once beforehand, so their drawing is not part of the measured time.
  frame.root = root.get();
  frame.gpuImage = {gpu, gpuPx};
  frame.gpuRect = kGpuRect;
  frame.overlays = {overlay.get()};

  for (auto _ : state) {
    if (!window->present(frame)) {
      state.SkipWithError("present failed");
      // SkipWithError does not leave the loop by itself, hence the break.
      break;
    }
    loop.runOnce(std::chrono::milliseconds(0));  // keep the connection drained, as the editor's loop does
  }
  state.counters["shm"] = x11->usingSharedMemory() ? 1 : 0;
  state.SetLabel(std::to_string(px.width) + "x" + std::to_string(px.height));
}
// Real time is used because work done by the X server does not show up in this process's CPU time.
BENCHMARK(BM_ComposeAndBlit)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// A stand-in for the editor's visualization: a 3184-byte uniform block,
// exponentials everywhere and 127 segment distances in the scope region,
// which is the costliest part of the real picture.
const char* const kShader = R"(
layout(std140) uniform Frame {
  vec4 data[199];
};
float sdSegment(vec2 p, vec2 a, vec2 b) {
  vec2 pa = p - a, ba = b - a;
  float h = clamp(dot(pa, ba) / max(dot(ba, ba), 1e-6), 0.0, 1.0);
  return length(pa - ba * h);
}
void main() {
  vec3 c = vec3(0.015, 0.02, 0.03);
  float w = data[int(clamp(uv.x * 63.0, 0.0, 63.0))].x;
  c += vec3(1.0, 0.62, 0.2) * exp(-34.0 * abs(uv.y - 0.5 - 0.2 * w));
  c += vec3(0.2, 0.8, 1.0) * 0.035 * exp(-55.0 * pow(0.85 * uv.x + 0.55 * uv.y - 0.34, 2.0));
  if (uv.x > 0.727 && uv.x < 0.932 && uv.y < 0.568) {
    vec2 p = 2.55 * (vec2((uv.x - 0.727) / 0.205, uv.y / 0.568) - 0.5);
    float m = 1e9;
    for (int i = 0; i < 127; ++i) {
      vec4 s = data[64 + i];
      m = min(m, sdSegment(p, s.xy, s.zw));
    }
    c += vec3(0.26, 0.88, 1.0) * (0.48 * exp(-19.0 * m) + 0.95 * smoothstep(0.034, 0.006, m));
  }
  fragColor = vec4(c, 1.0);
}
)";

void BM_GpuCanvasFrame(benchmark::State& state) {
  const int factor = static_cast<int>(state.range(0));
  // "Frame" has to match the uniform block's name in kShader. The source uses uv and fragColor
  // without declaring them, so the canvas has to supply both.
  auto gpu = createGpuCanvas(kShader, "Frame");
  if (!gpu->available()) {
    state.SkipWithError(gpu->diagnostics().c_str());
    return;
  }
  // 199 vec4 make 796 floats, matching data[199] under std140. The shader reads entries 0 to 63
  // for the wave and 64 to 190 for the segments.
  std::vector<float> block(199 * 4);
  // Fixed values between -1 and 1, so every frame draws the same picture at the same cost.
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<float>(std::sin(0.37 * i));
  // The pixel size of kGpuRect at scale 1 or 2; factor 2 means four times as many pixels to shade.
  const PixelSize size{1044 * factor, 322 * factor};
  for (auto _ : state) {
    auto pixels = gpu->render(size, std::as_bytes(std::span(block)));
    benchmark::DoNotOptimize(pixels.data());
    // An empty result means the render failed, so the run is marked as an error instead of timing
    // frames that were not drawn.
    if (pixels.empty()) {
      state.SkipWithError("render failed");
      break;
    }
  }
  state.SetLabel(std::to_string(size.width) + "x" + std::to_string(size.height));
}
BENCHMARK(BM_GpuCanvasFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
