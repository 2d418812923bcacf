// Preset browser costs: drawing the panel at 1x and 2x, rebuilding the list
// with 1024 user preset files, and one keyboard audition step (loading the
// next user preset) followed by drawing the whole root layer for the frame.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "plugin/varnholt_plugin_instance.h"
#include "presets/app_data_dir.h"
#include "presets/user_presets.h"
#include "ui/editor/editor_host_callbacks.h"
#include "ui/editor/root_view.h"
#include "ui/platform/offscreen_canvas.h"

namespace {

namespace fs = std::filesystem;
namespace up = varnholt::ui::platform;
using varnholt::plugin::VarnholtPluginInstance;

// A per-user folder of its own with `files` user presets (copies of one).
struct BenchHome {
  // Filled in by mkdtemp in the constructor; the destructor deletes this whole tree.
  fs::path root;
  std::unique_ptr<VarnholtPluginInstance> instance = std::make_unique<VarnholtPluginInstance>();

  // The count includes the preset that is saved first: 1024 gives Bench_Pad and the copies 0001 to
  // 1023, while 0 saves and copies nothing.
  explicit BenchHome(int files) {
    // mkdtemp writes the unique suffix over the X's in place, so this has to be a writable array,
    // not a pointer to a literal.
    char pattern[] = "/tmp/vuru_bench_browser_XXXXXX";
    if (!::mkdtemp(pattern)) std::abort();
    root = pattern;
    ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    ::setenv("HOME", (root / "home").c_str(), 1);
    if (files > 0 && !varnholt::plugin::saveUserPreset(*instance, "Bench Pad")) std::abort();
    const fs::path dir = varnholt::plugin::getUserPresetsDir();
    for (int i = 1; i < files; ++i) {
      char stem[32];
      // A four-digit stem takes 24 characters and the terminator, and even a ten-digit index still
      // fits in the 32 bytes.
      std::snprintf(stem, sizeof stem, "Bench_Pad_%04d.owkpreset", i);
      // This overload throws if the source is absent, so the name has to match the file that
      // saveUserPreset makes from "Bench Pad".
      fs::copy_file(dir / "Bench_Pad.owkpreset", dir / stem, fs::copy_options::overwrite_existing);
    }
  }
  ~BenchHome() {
    std::error_code ec;
    // With the error_code overload a failed removal is ignored; an exception leaving a destructor
    // would end the process.
    fs::remove_all(root, ec);
  }
};

// The argument is the scale in per cent: 200 becomes 2.0 and a canvas of 2160 x 1440 pixels.
void BM_BrowserDraw(benchmark::State& state) {
  const double scale = static_cast<double>(state.range(0)) / 100.0;
  BenchHome home(24);
  varnholt::ui::PresetBrowserView browser;
  // The browser gets a raw pointer to the instance. Since home is declared first, it is destroyed
  // last and the pointer stays valid for the browser's whole life.
  browser.open(false, static_cast<float>(scale), 0, home.instance.get());
  auto canvas = up::createOffscreenCanvas({static_cast<int>(1080 * scale), static_cast<int>(720 * scale)}, scale);
  if (!canvas) {
    state.SkipWithError("no offscreen canvas");
    return;
  }
  // A frame after the cursor moved: the list part drawn afresh over the kept chrome.
  browser.paint(*canvas, scale);
  int cursor = 0;
  for (auto _ : state) {
    // The cursor runs 1, 2, 3, 0 and round again, so each pass sets a different row from the pass
    // before and does not repeat an unchanged frame.
    browser.model().setCursor(cursor = (cursor + 1) % 4);
    browser.paint(*canvas, scale);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_BrowserDraw)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);

// The whole panel from nothing (after a filter or drawer change).
void BM_BrowserDrawWhole(benchmark::State& state) {
  const double scale = static_cast<double>(state.range(0)) / 100.0;
  BenchHome home(24);
  varnholt::ui::PresetBrowserView browser;
  browser.open(false, static_cast<float>(scale), 0, home.instance.get());
  auto canvas = up::createOffscreenCanvas({static_cast<int>(1080 * scale), static_cast<int>(720 * scale)}, scale);
  if (!canvas) {
    state.SkipWithError("no offscreen canvas");
    return;
  }
  for (auto _ : state) {
    // Calls paintPanel directly instead of paint, so no pass can be answered from the picture that
    // paint keeps.
    browser.paintPanel(*canvas);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_BrowserDrawWhole)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);

// Frames in which nothing in the browser changed: its kept picture.
void BM_BrowserDrawUnchanged(benchmark::State& state) {
  const double scale = static_cast<double>(state.range(0)) / 100.0;
  BenchHome home(24);
  varnholt::ui::PresetBrowserView browser;
  browser.open(false, static_cast<float>(scale), 0, home.instance.get());
  auto canvas = up::createOffscreenCanvas({static_cast<int>(1080 * scale), static_cast<int>(720 * scale)}, scale);
  if (!canvas) {
    state.SkipWithError("no offscreen canvas");
    return;
  }
  // This untimed paint produces the kept picture; without it the first timed pass would include a
  // full drawing.
  browser.paint(*canvas, scale);
  for (auto _ : state) {
    browser.paint(*canvas, scale);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_BrowserDrawUnchanged)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_BrowserRebuild1024(benchmark::State& state) {
  BenchHome home(1024);
  varnholt::ui::PresetBrowserView browser;
  browser.open(false, 1.0f, 0, home.instance.get());
  for (auto _ : state) browser.rebuild();
  // Reports the length of the list after the last rebuild, so that the time can be read against
  // the number of rows.
  state.counters["entries"] = browser.model().count();
}
BENCHMARK(BM_BrowserRebuild1024)->Unit(benchmark::kMillisecond);

// Each timed pass covers the key press and the root paint that follows; creating the files,
// opening the browser and choosing the category happen before the loop.
void BM_AuditionStepToFrame(benchmark::State& state) {
  BenchHome home(1024);
  varnholt::ui::EditorHostCallbacks cb = varnholt::ui::makeDefaultCallbacks(*home.instance);
  varnholt::ui::RootView root(cb, 1.0f);
  root.showBrowser(false);
  auto& browser = root.presetBrowserView();
  browser.model().category = 6;
  // The category is set by plain assignment, so the list has to be rebuilt before the cursor and
  // count below refer to it.
  browser.rebuild();
  auto canvas = up::createOffscreenCanvas({1080, 720}, 1.0);
  if (!canvas) {
    state.SkipWithError("no offscreen canvas");
    return;
  }
  up::KeyEvent down;
  down.key = up::Key::Right;
  browser.model().setCursor(0);
  for (auto _ : state) {
    // Wraps before the key is sent, so that there is a next row to step to: with 1024 rows, cursor
    // 1023 goes back to 0 first.
    if (browser.model().cursor() >= browser.model().count() - 1) browser.model().setCursor(0);
    browser.handleKey(down);
    root.paint(*canvas, 1.0);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_AuditionStepToFrame)->Unit(benchmark::kMillisecond);

}  // namespace
