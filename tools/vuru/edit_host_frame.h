// What `vuru edit` offers a plug-in's editor: the plug frame, which resizes
// the top-level window the editor sits in, and the Linux run loop, serviced by
// vuru's own event loop on the main thread.
#pragma once

#include <map>

#include "pluginterfaces/gui/iplugview.h"
#include "tools/vuru/vst3_host_objects.h"
#include "ui/platform/event_loop.h"
#include "ui/platform/window.h"

namespace vuru {

class EditHostFrame final : public Steinberg::IPlugFrame, public Steinberg::Linux::IRunLoop {
 public:
  EditHostFrame(varnholt::ui::platform::EventLoop& loop, varnholt::ui::platform::Window& window)
      : loop_(loop), window_(window) {}
  ~EditHostFrame();
  EditHostFrame(const EditHostFrame&) = delete;
  EditHostFrame& operator=(const EditHostFrame&) = delete;

  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
  Steinberg::uint32 PLUGIN_API addRef() override { return ++refs_; }
  Steinberg::uint32 PLUGIN_API release() override { return --refs_; }

  // Resizes the top-level window and tells the view its new size.
  Steinberg::tresult PLUGIN_API resizeView(Steinberg::IPlugView* view, Steinberg::ViewRect* newSize) override;

  Steinberg::tresult PLUGIN_API registerEventHandler(Steinberg::Linux::IEventHandler* handler,
                                                     Steinberg::Linux::FileDescriptor fd) override;
  Steinberg::tresult PLUGIN_API unregisterEventHandler(Steinberg::Linux::IEventHandler* handler) override;
  Steinberg::tresult PLUGIN_API registerTimer(Steinberg::Linux::ITimerHandler* handler,
                                              Steinberg::Linux::TimerInterval milliseconds) override;
  Steinberg::tresult PLUGIN_API unregisterTimer(Steinberg::Linux::ITimerHandler* handler) override;

  // The user resized the top-level window: the view picks the size it can
  // take and the window follows it.
  void windowResized(Steinberg::IPlugView* view, int width, int height);

 private:
  using HandlerId = varnholt::ui::platform::RunLoop::HandlerId;
  varnholt::ui::platform::EventLoop& loop_;
  varnholt::ui::platform::Window& window_;
  Steinberg::uint32 refs_ = 1;
  bool resizing_ = false;
  std::map<Steinberg::Linux::IEventHandler*, HandlerId> fdHandlers_;
  std::map<Steinberg::Linux::ITimerHandler*, HandlerId> timerHandlers_;
};

}  // namespace vuru
