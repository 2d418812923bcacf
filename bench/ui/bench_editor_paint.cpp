// Frame costs of the chassis drawing: a frame with everything moving (all
// knobs modulated, one dragged, one hovered, values changing), a frame whose
// inputs did not change (skipped after comparing the redraw key), and the
// rebuild of the per-scale caches after a zoom change. Scale in per cent.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <memory>

#include "plugin/parameter_table.h"
#include "plugin/varnholt_plugin_instance.h"
#include "ui/editor/editor_host_callbacks.h"
#include "ui/editor/root_view.h"
#include "ui/editor/chassis_inputs.h"
#include "ui/editor/chassis_painter.h"
#include "ui/platform/offscreen_canvas.h"

namespace {

namespace ed = varnholt::ui::editor;
namespace up = varnholt::ui::platform;

struct Scene {
  std::array<double, 30> plain{};
  ed::ChassisInputs in;

  Scene() {
    for (std::uint32_t id = 0; id < plain.size(); ++id) plain[id] = varnholt::plugin::kMeta[id].defaultValue;
    in.getPlainParam = [this](std::uint32_t id) { return id < 30 ? plain[id] : 0.0; };
    in.hasInstance = true;
    in.canUndo = true;
    in.presetName = "06. 1964 Driven Drum Room";
    in.latencySamples = 114;
    in.envValue = 0.4f;
    in.bPlusSagVolts = 242;
    in.autoGainDb = 1.2f;
    in.targetNetMod = {0.2f, -0.15f, 0.3f, 0.1f, -0.25f, 0.12f};
    in.hoveredKnob = 3;
    in.activeKnob = 7;
    in.guideText = "ZDF CUTOFF: 4.30 kHz  (Shift: fine)";
  }
  // What a playing session changes between two frames.
  void advance(int frame) {
    const double t = frame * 0.016;
    in.envValue = static_cast<float>(0.5 + 0.4 * std::sin(t * 3.0));
    for (std::size_t i = 0; i < in.targetNetMod.size(); ++i)
      in.targetNetMod[i] = static_cast<float>(0.3 * std::sin(t * 2.0 + static_cast<double>(i)));
    plain[6] = 400.0 + 3000.0 * (0.5 + 0.5 * std::sin(t));  // the dragged cutoff
    in.autoGainDb = static_cast<float>(std::sin(t * 0.5));
  }
};

std::unique_ptr<up::OffscreenCanvas> windowCanvas(double scale) {
  return up::createOffscreenCanvas({static_cast<int>(std::lround(1080 * scale)), static_cast<int>(std::lround(720 * scale))},
                                   scale);
}

void BM_ChassisDynamicFrame(benchmark::State& state) {
  const double scale = static_cast<double>(state.range(0)) / 100.0;
  Scene scene;
  ed::ChassisPainter painter;
  auto canvas = windowCanvas(scale);
  painter.prepare(scale);
  int frame = 0;
  for (auto _ : state) {
    scene.advance(frame++);
    painter.paint(*canvas, scene.in, scale);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ChassisDynamicFrame)->Arg(75)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);

// The same frame drawn by a painter without warm caches: what every frame
// would cost if the backdrop and caps were resampled each time.
void BM_ChassisFrameWithoutCaches(benchmark::State& state) {
  const double scale = static_cast<double>(state.range(0)) / 100.0;
  Scene scene;
  ed::ChassisPainter painter;
  auto canvas = windowCanvas(scale);
  int frame = 0;
  for (auto _ : state) {
    scene.advance(frame++);
    painter.prepare(scale * (1.0 + 1e-9 * (frame % 3 + 1)));  // evicts the warm caches
    painter.paint(*canvas, scene.in, scale * (1.0 + 1e-9 * (frame % 3 + 1)));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ChassisFrameWithoutCaches)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);

// An unchanged frame: the key is gathered and compared, nothing is drawn.
void BM_ChassisUnchangedFrame(benchmark::State& state) {
  const double scale = static_cast<double>(state.range(0)) / 100.0;
  Scene scene;
  const std::string drawn = ed::chassisRedrawKey(scene.in, scale);
  for (auto _ : state) {
    const bool changed = ed::chassisRedrawKey(scene.in, scale) != drawn;
    benchmark::DoNotOptimize(changed);
  }
}
BENCHMARK(BM_ChassisUnchangedFrame)->Arg(75)->Arg(100)->Arg(200)->Unit(benchmark::kMicrosecond);

// Static layer and caps rebuilt for a new zoom.
void BM_ChassisZoomRebuild(benchmark::State& state) {
  const double scale = static_cast<double>(state.range(0)) / 100.0;
  ed::ChassisPainter painter;
  int i = 0;
  for (auto _ : state) painter.prepare(scale * (1.0 + 1e-9 * (i++ % 3 + 1)));
}
BENCHMARK(BM_ChassisZoomRebuild)->Arg(75)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);

// The root view on a real instance (no window): gathering its inputs and
// comparing the key, as every frame-timer tick does.
void BM_RootUnchangedTick(benchmark::State& state) {
  varnholt::plugin::VarnholtPluginInstance instance;
  varnholt::ui::RootView root(varnholt::ui::makeDefaultCallbacks(instance), 1.0f);
  const std::string drawn = ed::chassisRedrawKey(root.chassisInputs(), 1.0);
  for (auto _ : state) {
    const bool changed = ed::chassisRedrawKey(root.chassisInputs(), 1.0) != drawn;
    benchmark::DoNotOptimize(changed);
  }
}
BENCHMARK(BM_RootUnchangedTick)->Unit(benchmark::kMicrosecond);

// The root view's whole paint on a real instance while a knob is dragged.
void BM_RootPaintWhileDragging(benchmark::State& state) {
  const double scale = static_cast<double>(state.range(0)) / 100.0;
  varnholt::plugin::VarnholtPluginInstance instance;
  varnholt::ui::RootView root(varnholt::ui::makeDefaultCallbacks(instance), static_cast<float>(scale));
  auto canvas = windowCanvas(scale);
  int frame = 0;
  for (auto _ : state) {
    instance.storePlainValue(6, 400.0 + 3000.0 * (0.5 + 0.5 * std::sin(0.016 * frame++)));
    root.paint(*canvas, scale);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_RootPaintWhileDragging)->Arg(75)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace
