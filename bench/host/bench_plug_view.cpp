// The editor as a host runs it: attaching until the first frame is on screen,
// presenting a frame that did not change at 1x and 2x, and the CPU an open,
// idle editor takes. The component is linked in so the bench can see when a
// frame was presented; the host side is vuru's own frame and run loop.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "host/varnholt_vst3.h"
#include "host/varnholt_vst3_plug_view.h"
#include "tools/vuru/edit_host_frame.h"
#include "ui/editor/root_view.h"
#include "ui/editor/varnholt_editor.h"
#include "ui/platform/event_loop.h"
#include "ui/platform/window.h"

using namespace Steinberg;
namespace up = varnholt::ui::platform;
using varnholt::host::VarnholtVst3Component;
using varnholt::host::VarnholtVst3PlugView;

namespace {

// utime + stime of this process, in seconds.
double processCpuSeconds() {
  std::ifstream in("/proc/self/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return 0.0;
  unsigned long utime = 0, stime = 0;
  // Fields after the command name: state is field 3, utime 14, stime 15.
  if (std::sscanf(stat.c_str() + close + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) != 2)
    return 0.0;
  return static_cast<double>(utime + stime) / 100.0;  // USER_HZ
}

// A host: a top-level window as the editor's parent, vuru's frame and run loop.
struct Host {
  Host() {
    up::WindowOptions o;
    o.logicalSize = {2160, 1440};
    o.scale = 1.0;
    parent = up::createWindow(loop, o);
    if (!parent) return;
    parent->show();
    frame = std::make_unique<vuru::EditHostFrame>(loop, *parent);
    component = new VarnholtVst3Component();
    component->initialize(nullptr);
  }
  ~Host() {
    closeView();
    frame.reset();
    if (component) {
      component->terminate();
      component->release();
    }
  }
  bool ok() const { return parent != nullptr; }

  VarnholtVst3PlugView* openView(float scale) {
    component->instance().setUiScale(scale);
    view = static_cast<VarnholtVst3PlugView*>(component->createView("editor"));
    view->setFrame(frame.get());
    return view;
  }
  bool attach() {
    return view->attached(reinterpret_cast<void*>(parent->nativeHandle()), kPlatformTypeX11EmbedWindowID) ==
           kResultOk;
  }
  varnholt::ui::RootView* root() { return view && view->editor() ? view->editor()->rootView() : nullptr; }
  bool waitFirstFrame() {
    return loop.runUntil([&] { return root() && root()->framesPresented() > 0; }, std::chrono::seconds(10));
  }
  void closeView() {
    if (!view) return;
    view->removed();
    view->setFrame(nullptr);
    view->release();
    view = nullptr;
  }

  up::EventLoop loop;
  std::unique_ptr<up::Window> parent;
  std::unique_ptr<vuru::EditHostFrame> frame;
  VarnholtVst3Component* component = nullptr;
  VarnholtVst3PlugView* view = nullptr;
};

void BM_AttachToFirstPresentedFrame(benchmark::State& state) {
  Host host;
  if (!host.ok()) {
    state.SkipWithError("no X display");
    return;
  }
  for (auto _ : state) {
    host.openView(1.0f);
    if (!host.attach() || !host.waitFirstFrame()) {
      state.SkipWithError("no frame presented");
      break;
    }
    state.PauseTiming();
    host.closeView();
    host.loop.runOnce(std::chrono::milliseconds(0));
    state.ResumeTiming();
  }
}
BENCHMARK(BM_AttachToFirstPresentedFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

// One forced redraw of a picture that did not change: paint and present.
void BM_PresentUnchangedFrame(benchmark::State& state) {
  const float scale = static_cast<float>(state.range(0)) / 100.0f;
  Host host;
  if (!host.ok()) {
    state.SkipWithError("no X display");
    return;
  }
  host.openView(scale);
  if (!host.attach() || !host.waitFirstFrame()) {
    state.SkipWithError("no frame presented");
    return;
  }
  varnholt::ui::RootView* root = host.root();
  for (auto _ : state) {
    if (!root->renderFrame()) {
      state.SkipWithError("present failed");
      break;
    }
    host.loop.runOnce(std::chrono::milliseconds(0));
  }
  state.SetLabel(std::to_string(root->frameWidth()) + "x" + std::to_string(root->frameHeight()));
}
BENCHMARK(BM_PresentUnchangedFrame)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();

// The frame timer's check when nothing changed: what an idle editor does 60 times a second.
void BM_IdleFrameTick(benchmark::State& state) {
  Host host;
  if (!host.ok()) {
    state.SkipWithError("no X display");
    return;
  }
  host.openView(1.0f);
  if (!host.attach() || !host.waitFirstFrame()) {
    state.SkipWithError("no frame presented");
    return;
  }
  varnholt::ui::RootView* root = host.root();
  for (auto _ : state) root->frameTick();
}
BENCHMARK(BM_IdleFrameTick)->Unit(benchmark::kMicrosecond);

// Process CPU of an attached editor left alone for 10 s, as percent of one
// core. Argument 1 redraws on every frame tick whether or not anything changed
// (the cadence the editor replaces), 0 is the editor as built.
void BM_IdleEditorCpu(benchmark::State& state) {
  const bool redrawEveryTick = state.range(0) != 0;
  Host host;
  if (!host.ok()) {
    state.SkipWithError("no X display");
    return;
  }
  host.openView(1.0f);
  if (!host.attach() || !host.waitFirstFrame()) {
    state.SkipWithError("no frame presented");
    return;
  }
  // Measure after the canvas's first picture: its shader is compiled once per editor.
  host.loop.runUntil([&] { return host.root()->canvasView().imageGeneration() > 0; }, std::chrono::seconds(20));
  if (redrawEveryTick) host.loop.addTimer(16, [&host] { host.root()->requestRedraw(); });
  double percent = 0.0;
  std::uint64_t frames = 0, images = 0;
  for (auto _ : state) {
    const std::uint64_t framesBefore = host.root()->framesPresented();
    const std::uint64_t imagesBefore = host.root()->canvasView().imageGeneration();
    const double cpuBefore = processCpuSeconds();
    const auto wallBefore = std::chrono::steady_clock::now();
    host.loop.runUntil([] { return false; }, std::chrono::seconds(10));
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
    percent = 100.0 * (processCpuSeconds() - cpuBefore) / wall;
    frames = host.root()->framesPresented() - framesBefore;
    images = host.root()->canvasView().imageGeneration() - imagesBefore;
  }
  state.counters["cpu_percent_of_core"] = percent;
  state.counters["frames_presented"] = static_cast<double>(frames);
  state.counters["canvas_images"] = static_cast<double>(images);
}
BENCHMARK(BM_IdleEditorCpu)->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace
