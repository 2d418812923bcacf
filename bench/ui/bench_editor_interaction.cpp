// Costs of the editor's interaction, without the redraw: one pointer move
// (guide text, help-card query, overlay refresh), one wheel event on a knob
// (a scroll group's edit), one step of a knob drag; and the overlay layer's
// drawing with a menu, with a card and with nothing to show. Scale in per cent.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "i18n/ui_prefs.h"
#include "plugin/parameter_table.h"
#include "ui/editor/hover_help.h"
#include "ui/editor/hud_overlay_view.h"
#include "ui/editor/root_view.h"
#include "ui/platform/offscreen_canvas.h"

namespace {

namespace ui = varnholt::ui;
namespace up = varnholt::ui::platform;

// A host that keeps the values it is sent; preferences in a folder of their own.
struct Host {
  double params[30] = {};
  double now = 1.0;
  Host() {
    ::setenv("XDG_DATA_HOME", "/tmp/vuru_bench_editor_interaction", 1);
    varnholt::plugin::ensureGlobalUiPrefsLoaded();
    varnholt::plugin::globalPopoverHintsCache() = 1;
    for (unsigned id = 0; id < 30; ++id) params[id] = varnholt::plugin::kMeta[id].defaultValue;
  }
  ui::EditorHostCallbacks callbacks() {
    ui::EditorHostCallbacks cb;
    cb.getPlainParam = [this](unsigned id) { return id < 30 ? params[id] : 0.0; };
    cb.setPlainParam = [this](unsigned id, double v) {
      if (id < 30) params[id] = v;
    };
    cb.beginEdit = [](unsigned) {};
    cb.endEdit = [](unsigned) {};
    return cb;
  }
};

up::PointerEvent moveTo(double x, double y) {
  up::PointerEvent e;
  e.kind = up::PointerEventKind::Move;
  e.position = {x, y};
  return e;
}

void BM_PointerMove(benchmark::State& state) {
  Host host;
  ui::RootView view(host.callbacks(), 1.0f);
  // Knob cells, toolbar pills, the canvas, grids and empty chassis in turn.
  const up::Point path[] = {{57, 470}, {356, 470}, {600, 24}, {1040, 24}, {300, 200}, {700, 200},
                            {500, 650}, {1000, 580}, {400, 700}, {230, 620}};
  std::size_t i = 0;
  for (auto _ : state) {
    const up::Point p = path[i++ % std::size(path)];
    view.handlePointer(moveTo(p.x, p.y));
    benchmark::DoNotOptimize(view.hoverHelpText().size());
  }
}
BENCHMARK(BM_PointerMove);

void BM_WheelOnAKnob(benchmark::State& state) {
  Host host;
  ui::RootView view(host.callbacks(), 1.0f);
  view.setClock([&host] { return host.now; });
  up::ScrollEvent e;
  e.position = {356, 470};
  double direction = 1.0;
  for (auto _ : state) {
    host.now += 0.01;
    e.dy = direction;
    if (host.params[5] > 9.0) direction = -1.0;
    if (host.params[5] < 1.0) direction = 1.0;
    view.handleScroll(e);
  }
}
BENCHMARK(BM_WheelOnAKnob);

void BM_KnobDragStep(benchmark::State& state) {
  Host host;
  ui::RootView view(host.callbacks(), 1.0f);
  view.beginKnobDragForIdx(7, false);
  up::LockedMotionEvent m;
  int step = 0;
  for (auto _ : state) {
    m.dy = (step++ / 100) % 2 == 0 ? -1.0 : 1.0;
    view.handleLockedMotion(m);
  }
  view.endActiveDrag();
}
BENCHMARK(BM_KnobDragStep);

// 0 nothing shown, 1 the language menu, 2 a help card.
void BM_OverlayLayer(benchmark::State& state) {
  Host host;
  const double scale = static_cast<double>(state.range(0)) / 100.0;
  auto canvas = up::createOffscreenCanvas(
      {static_cast<int>(std::lround(1080 * scale)), static_cast<int>(std::lround(720 * scale))}, scale);
  ui::HudOverlayView overlay;
  const int what = static_cast<int>(state.range(1));
  overlay.refresh(what == 1 ? ui::ToolbarMenu::Language : ui::ToolbarMenu::None, static_cast<float>(scale));
  if (what == 2) {
    varnholt::dsp::MetalVisualTelemetry t{};
    overlay.setPopover(ui::queryHoverPopoverInfo(356, 470, host.callbacks().getPlainParam, t, false));
  }
  for (auto _ : state) {
    // With nothing to show the layer is neither cleared nor drawn nor composed.
    if (overlay.hasContent()) {
      canvas->clear({0, 0, 0, 0});
      overlay.paint(*canvas);
    }
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_OverlayLayer)->ArgsProduct({{100, 200}, {0, 1, 2}})->Unit(benchmark::kMicrosecond);

}  // namespace
