// vuru edit: a plug-in's editor in a window of its own, driven through
// IPlugView exactly as a DAW embeds it, while a looped signal plays through
// the plug-in so meters and pictures move.
#include <cmath>
#include <cstdio>
#include <memory>

#include "tools/vuru/commands.h"
#include "tools/vuru/demo_signal.h"
#include "tools/vuru/edit_audio.h"
#include "tools/vuru/edit_host_frame.h"
#include "tools/vuru/plugin_settings.h"
#include "tools/vuru/preset_commands.h"
#include "ui/platform/event_loop.h"
#include "ui/platform/window.h"

using namespace Steinberg;
namespace up = varnholt::ui::platform;

namespace vuru {

namespace {

constexpr double kEditRate = 48000.0;
constexpr int kEditBlock = 256;
constexpr double kQuietGain = 0.125;  // about -18 dB: audible, never loud
constexpr double kDemoLoopSeconds = 8.0;

struct EditOptions {
  std::string plugin, preset, stateIn, stateOut, input;
  double scale = 0.0;        // 0: the size the editor opens at
  double closeAfter = -1.0;  // seconds; negative: until the window is closed
};

// Releases a view the way hosts do: removed, frame cleared, last reference.
struct ViewCloser {
  void operator()(IPlugView* view) const {
    view->removed();
    view->setFrame(nullptr);
    view->release();
  }
};

}  // namespace

// Runs in a fixed order: options and files, plug-in and settings, view, window, audio, event loop.
// Shutdown has an order of its own, because the view and the audio thread use objects that live on
// this stack frame.
int runEdit(const std::vector<std::string>& args, const CommandContext& ctx) {
  ParsedArgs a;
  std::string error;
  if (!parseArgs(args,
                 {"plugin", "preset", kPresetFileOption, kPresetTextOption, "state", "save-state", "scale", "input",
                  "close-after"},
                 {}, a, error)) {
    return usageError(error);
  }
  if (!a.positional.empty()) return usageError("vuru edit takes no file arguments (use --input FILE)");
  // Counts kinds of source, not occurrences: "--preset 1 --preset 2" is one source, and the last
  // value wins.
  const int sources = (a.has("preset") ? 1 : 0) + (a.has(kPresetFileOption) ? 1 : 0) + (a.has(kPresetTextOption) ? 1 : 0);
  if (sources > 1) return usageError("give at most one of --preset, --preset-file and --preset-text");
  EditOptions o;
  o.plugin = a.last("plugin").value_or("");
  o.preset = a.last("preset").value_or("");
  o.stateIn = a.last("state").value_or("");
  o.stateOut = a.last("save-state").value_or("");
  o.input = a.last("input").value_or("");
  if (auto s = a.last("scale"); s && !parseDouble(*s, 0.25, 4.0, o.scale)) {
    return usageError("--scale must be a factor from 0.25 to 4, got \"" + *s + "\"");
  }
  if (auto s = a.last("close-after"); s && !parseDouble(*s, 0.0, 86400.0, o.closeAfter)) {
    return usageError("--close-after must be seconds from 0 to 86400, got \"" + *s + "\"");
  }

  // The signal comes before the plug-in because configure() needs its channel count and sample
  // rate.
  AudioData signal;
  if (!o.input.empty()) {
    if (!readAudioFile(o.input, signal, error)) return fail(error);
    if (signal.frames() == 0) return fail(o.input + " holds no audio");
  } else {
    signal = makeDemoSignal(kEditRate, kDemoLoopSeconds);
  }
  // Only the built-in demo is turned down; a file given with --input plays at its own level.
  const double gain = o.input.empty() ? kQuietGain : 1.0;
  std::vector<std::uint8_t> state;
  if (a.has("state") && !readStateFile(o.stateIn, state, error)) return fail(error);

  auto module = openPlugin(o.plugin, ctx.exeDir, error);
  if (!module) return fail(error);
  auto plugin = HostedPlugin::create(*module, error);
  if (!plugin) return fail(error);
  if (!plugin->configure(static_cast<int>(signal.channels.size()), signal.sampleRate, kEditBlock, false, error)) {
    return fail(error);
  }
  // The whole state goes in first, so that a preset given as well is applied on top of it.
  if (!state.empty() && !plugin->loadState(state, error)) return fail(o.stateIn + ": " + error);
  if (!o.preset.empty()) {
    int index = 0;
    if (!resolvePreset(*plugin, o.preset, index, error) || !plugin->selectProgram(index, error)) return fail(error);
  }
  std::string presetName;
  if (!applyPresetSourceOptions(*plugin, a, presetName, error)) return fail(error);

  // createView hands over one reference, which ViewCloser gives back on whichever path leaves the
  // function.
  std::unique_ptr<IPlugView, ViewCloser> view(plugin->controller()->createView(Vst::ViewType::kEditor));
  if (!view) return fail(plugin->classInfo().name + " has no editor");
  if (view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID) != kResultTrue) {
    return fail(plugin->classInfo().name + " has no X11 editor");
  }
  ViewRect size;
  // A view that reports no usable size gets an 800 by 600 window to start in.
  if (view->getSize(&size) != kResultOk || size.getWidth() <= 0 || size.getHeight() <= 0) size = ViewRect(0, 0, 800, 600);

  up::EventLoop loop;
  up::WindowOptions wo;
  wo.logicalSize = {static_cast<double>(size.getWidth()), static_cast<double>(size.getHeight())};
  wo.scale = 1.0;  // host pixels: the plug-in scales its own drawing
  wo.title = plugin->classInfo().name + " - vuru edit";
  std::unique_ptr<up::Window> window = up::createWindow(loop, wo);
  if (!window) return fail("cannot open a window (is DISPLAY set?)");

  EditQueue edits;
  EditHandler handler(edits);
  EditHostFrame frame(loop, *window);
  plugin->controller()->setComponentHandler(&handler);
  up::WindowCallbacks wc;
  wc.onCloseRequested = [&loop] { loop.quit(); };
  // The callback captures locals by reference and passes the window's new size, rounded to whole
  // pixels, on to the view through the frame.
  wc.onResized = [&](up::Size s) {
    frame.windowResized(view.get(), static_cast<int>(std::lround(s.width)), static_cast<int>(std::lround(s.height)));
  };
  window->setCallbacks(wc);
  window->show();

  // The frame is set before attached(), so that a view which asks for another size while attaching
  // has a host to ask.
  view->setFrame(&frame);
  const tresult attached = view->attached(reinterpret_cast<void*>(window->nativeHandle()), kPlatformTypeX11EmbedWindowID);
  if (attached != kResultOk) {
    // The view must go while the frame, the handler and the window still exist; left to scope
    // exit, those would be destroyed before it, being declared later.
    view.reset();
    plugin->controller()->setComponentHandler(nullptr);
    return fail(plugin->classInfo().name + " refused to open its editor in this window");
  }
  // Attaching can change the view's size, so it is read again and the window follows.
  if (view->getSize(&size) == kResultOk && size.getWidth() > 0) {
    window->setLogicalSize({static_cast<double>(size.getWidth()), static_cast<double>(size.getHeight())});
  }
  // The factor applies to the size just read: 800 by 600 at 1.5 asks for 1200 by 900.
  // checkSizeConstraint may adjust that rectangle, and both the window and the view then get the
  // adjusted size.
  if (o.scale > 0.0) {
    ViewRect wanted(0, 0, static_cast<int32>(std::lround(size.getWidth() * o.scale)),
                    static_cast<int32>(std::lround(size.getHeight() * o.scale)));
    view->checkSizeConstraint(&wanted);
    window->setLogicalSize({static_cast<double>(wanted.getWidth()), static_cast<double>(wanted.getHeight())});
    view->onSize(&wanted);
  }

  // The signal is moved into the audio thread's object, so `signal` must not be used below this
  // line.
  LoopedAudioThread audio(*plugin, std::move(signal), gain, kEditBlock, edits);
  audio.start();
  if (o.closeAfter >= 0.0) {
    // "--close-after 0" becomes a timer of 1, so the loop still starts and then quits the same way
    // as when the window is closed.
    loop.addTimer(static_cast<unsigned>(std::max(1.0, o.closeAfter * 1000.0)), [&loop] { loop.quit(); });
  }
  loop.run();

  // Audio stops first, so that no process() call runs while the editor is torn down and the state
  // is saved.
  audio.stop();
  // Released by hand for the same reason as after a refused attach: the view still refers to the
  // frame and to the window it is embedded in.
  view.reset();
  plugin->controller()->setComponentHandler(nullptr);
  window.reset();
  if (!o.stateOut.empty()) {
    // Saved after the editor has closed, so the file holds what the user's edits left behind.
    std::vector<std::uint8_t> saved;
    if (!plugin->saveState(saved, error) || !writeWholeFile(o.stateOut, saved, error)) return fail(error);
  }
  plugin->stop();
  return 0;
}

}  // namespace vuru
