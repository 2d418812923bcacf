// Costs of the editor's canvas panel: one frame of the panel shader at 1x and
// 2x (wall time and the CPU of every thread that rendered it, which on Mesa's
// software rasterizer is several threads), the GUI thread's share per frame
// with the worker rendering, and the panel's CPU use over real time with
// moving and with still telemetry. LP_NUM_THREADS=2 imitates a 2-core machine.
#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <cstdio>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "ui/editor/chassis_gather.h"
#include "ui/editor/chassis_painter.h"
#include "ui/editor/gpu/canvas_visual.h"
#include "ui/editor/root_view.h"
#include "ui/platform/offscreen_canvas.h"
#include "ui/editor/gpu/render_cpu_clock.h"
#include "ui/editor/gpu/visual_shader.h"
#include "ui/platform/gpu_canvas.h"

using namespace varnholt::ui::gpu;
using varnholt::dsp::MetalVisualTelemetry;
namespace platform = varnholt::ui::platform;

namespace {

// Telemetry as a plucked plate with the transformer loop and modulation moving.
void livelyTelemetry(MetalVisualTelemetry& t, double time) {
  t = varnholt::dsp::makeInitialTelemetry();
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      t.waveGrid256[y * 16 + x] = static_cast<float>(0.5 * std::sin(0.9 * x + 2.1 * time) * std::cos(0.7 * y - 1.3 * time));
  for (int i = 0; i < 128; ++i) {
    const double a = 0.05 * i + 3.0 * time;
    t.bhLoopH[i] = static_cast<float>(std::sin(a));
    t.bhLoopB[i] = static_cast<float>(std::tanh(2.0 * std::sin(a - 0.5)));
    t.modTraceEnv[i] = static_cast<float>(0.5 + 0.4 * std::sin(0.1 * i + time));
    t.modTraceLfo[i] = static_cast<float>(std::sin(0.2 * i + 2.0 * time));
  }
  for (int b = 0; b < 4; ++b) t.bandEnergyDb[b] = static_cast<float>(0.5 + 0.4 * std::sin(time + b));
  t.inputPeakDbL = t.inputPeakDbR = static_cast<float>(-12.0 + 6.0 * std::sin(5.0 * time));
  t.outputPeakDbL = t.outputPeakDbR = static_cast<float>(-10.0 + 6.0 * std::sin(4.0 * time));
  t.envValue = static_cast<float>(0.5 + 0.5 * std::sin(time));
}

GPUUniformsV1CPU livelyBlock(double time, int topology) {
  MetalVisualTelemetry t;
  livelyTelemetry(t, time);
  PeakHoldBallistics holds(0.0);
  PlainParamReader read = [topology](std::uint32_t id) { return id == 0 ? static_cast<double>(topology) : 0.0; };
  UniformInputs in{&t, &holds, &read, time, false};
  GPUUniformsV1CPU u;
  fillGpuUniforms(u, in);
  return u;
}

double processCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// One synchronous panel frame. Args: scale (1 or 2), routing mode (0 circuit,
// 1 spring, 2 plate).
void BM_PanelFrame(benchmark::State& state) {
  const int scale = static_cast<int>(state.range(0));
  auto gpu = platform::createGpuCanvas(visualShaderSource(), kGpuUniformsBlockName);
  if (!gpu->available()) {
    state.SkipWithError(gpu->diagnostics().c_str());
    return;
  }
  const platform::PixelSize size = panelPixelSize(scale);
  RenderCpuClock clock;
  const GPUUniformsV1CPU warm = livelyBlock(0.0, 2);
  gpu->render(size, std::as_bytes(std::span(&warm, 1)));  // warm up, start the rasterizer threads
  clock.rescan();
  double cpu = 0.0, time = 0.0;
  for (auto _ : state) {
    time += 1.0 / 60.0;
    const GPUUniformsV1CPU u = livelyBlock(time, static_cast<int>(state.range(1)));
    const double before = clock.now();
    auto rgba = gpu->render(size, std::as_bytes(std::span(&u, 1)));
    cpu += clock.now() - before;
    benchmark::DoNotOptimize(rgba.data());
  }
  state.counters["cpu_ms"] = benchmark::Counter(cpu * 1e3 / static_cast<double>(state.iterations()));
  state.counters["rasterizer_threads"] = clock.rasterizerThreads();
}
BENCHMARK(BM_PanelFrame)
    ->ArgNames({"scale", "routing"})
    ->Args({1, 2})->Args({2, 2})->Args({1, 1})->Args({2, 1})->Args({1, 0})->Args({2, 0})
    ->Unit(benchmark::kMillisecond)->UseRealTime();

struct Wake {
  std::mutex m;
  std::condition_variable cv;
  int count = 0;
  void notify() {
    std::lock_guard l(m);
    ++count;
    cv.notify_all();
  }
  void waitFor(int n) {
    std::unique_lock l(m);
    cv.wait(l, [&] { return count >= n; });
  }
};

// The GUI thread's time per frame with the worker rendering: copy telemetry,
// advance holds, fill and queue the record, take the finished picture.
void BM_GuiThreadPerFrame(benchmark::State& state) {
  const double scale = static_cast<double>(state.range(0));
  Wake wake;
  double time = 0.0;
  CanvasVisualSources sources;
  sources.captureTelemetry = [&](MetalVisualTelemetry& t) { livelyTelemetry(t, time); };
  FrameGovernorConfig fast;
  fast.activeBudgetCores = 1e9;  // every tick is a frame
  CanvasVisual visual(std::move(sources), 0.0,
                      std::make_unique<CanvasRenderer>(CanvasRenderer::panelShaderFactory(), [&] { wake.notify(); }),
                      fast);
  wake.waitFor(1);
  if (visual.gpuUnavailable()) {
    state.SkipWithError("no GPU canvas");
    return;
  }
  int frames = 0;
  for (auto _ : state) {
    time += 1.0 / 60.0;
    const auto t0 = std::chrono::steady_clock::now();
    visual.tick(time, scale, true);
    const auto t1 = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    wake.waitFor(2 + frames++);  // outside the timed part: the worker finishes
  }
}
BENCHMARK(BM_GuiThreadPerFrame)->ArgName("scale")->Arg(1)->Arg(2)->Iterations(120)->UseManualTime()->Unit(benchmark::kMicrosecond);

double threadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The panel's CPU over 4 s of real time on a 16 ms timer, all threads of the
// process, as a share of one core. Args: scale, 1 = telemetry moving (audio
// playing), 0 = still (silence), 1 = with the chassis's 2-D redraw at each
// panel frame (as the root view does; the blit to X is not included);
// routing mode 2 (plate).
void BM_PanelCpuShare(benchmark::State& state) {
  const double scale = static_cast<double>(state.range(0));
  const bool moving = state.range(1) != 0;
  const bool chassis = state.range(2) != 0;
  varnholt::ui::editor::ChassisPainter painter;
  auto layer = platform::createOffscreenCanvas(
      {static_cast<int>(std::lround(1080 * scale)), static_cast<int>(std::lround(720 * scale))}, scale);
  double time = 0.0;
  CanvasVisualSources sources;
  sources.captureTelemetry = [&](MetalVisualTelemetry& t) { livelyTelemetry(t, moving ? time : 0.0); };
  sources.readParam = [](std::uint32_t) { return 2.0; };
  Wake wake;
  CanvasVisual visual(std::move(sources), 0.0,
                      std::make_unique<CanvasRenderer>(CanvasRenderer::panelShaderFactory(), [&] { wake.notify(); }));
  wake.waitFor(1);
  // One second first: the rasterizer compiles the shader at its first draw
  // and the governor learns the frame cost.
  const auto warm = std::chrono::steady_clock::now();
  for (auto next = warm; std::chrono::steady_clock::now() - warm < std::chrono::seconds(1);) {
    next += std::chrono::milliseconds(16);
    std::this_thread::sleep_until(next);
    time = std::chrono::duration<double>(std::chrono::steady_clock::now() - warm).count();
    visual.tick(time, scale, true);
  }
  double share = 0.0, fps = 0.0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const double cpu0 = processCpuSeconds();
    const std::uint64_t frames0 = visual.renderer().rendersFinished();
    auto next = start;
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(4)) {
      next += std::chrono::milliseconds(16);
      std::this_thread::sleep_until(next);
      time = 1.0 + std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (visual.tick(time, scale, true) && chassis) {
        const double cpu = threadCpuSeconds();
        varnholt::ui::editor::ChassisInputs in;
        in.getPlainParam = [](std::uint32_t id) { return id == 0 ? 2.0 : 0.0; };
        varnholt::ui::editor::gatherTelemetryInputs(in, visual.telemetry());
        painter.paint(*layer, in, scale);
        visual.reportGuiFrameCost(threadCpuSeconds() - cpu);
      }
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    share = (processCpuSeconds() - cpu0) / wall;
    fps = static_cast<double>(visual.renderer().rendersFinished() - frames0) / wall;
  }
  state.counters["cpu_percent_of_core"] = share * 100.0;
  state.counters["frames_per_second"] = fps;
  state.counters["drawn_at_1x"] = visual.reducedResolution() ? 1 : 0;
}
BENCHMARK(BM_PanelCpuShare)
    ->ArgNames({"scale", "moving", "chassis"})
    ->Args({1, 1, 0})->Args({2, 1, 0})->Args({1, 1, 1})->Args({2, 1, 1})->Args({1, 0, 1})->Args({2, 0, 1})
    ->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The picture export (the panel frame on its own thread and context, the
// chassis at 2160 x 1440, PNG encoding and the atomic write).
void BM_ExportPicture(benchmark::State& state) {
  varnholt::ui::EditorHostCallbacks cb;
  cb.getPlainParam = [](unsigned id) { return id == 0 ? 2.0 : 0.0; };
  cb.captureTelemetry = [](MetalVisualTelemetry& t) { livelyTelemetry(t, 1.0); };
  varnholt::ui::RootView root(cb, static_cast<float>(state.range(0)));
  const std::string path = "/tmp/vuru_bench_export.png";
  for (auto _ : state) {
    if (!root.exportOffscreenRetinaPng(path)) state.SkipWithError("export failed");
  }
  std::remove(path.c_str());
}
BENCHMARK(BM_ExportPicture)->ArgName("scale")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
