/*
 * Answers a plug-in editor's requests to resize its window and to be called back for file
 * descriptors and timers. Both resize paths raise resizing_ around the window call, so a resize
 * notice that arrives inside it is ignored and the view is told its size once, afterwards. The two
 * maps pair each handler with its id in the event loop, and each entry holds one reference to the
 * handler until it is unregistered or the frame is destroyed.
 */
#include "tools/vuru/edit_host_frame.h"

using namespace Steinberg;

namespace vuru {

EditHostFrame::~EditHostFrame() {
  // A plug-in that left handlers behind: they are the host's to drop.
  for (auto& [h, id] : fdHandlers_) {
    // The loop's callback holds a bare pointer, so it must be gone before the reference that keeps
    // the handler alive is dropped.
    loop_.removeHandler(id);
    h->release();
  }
  for (auto& [h, id] : timerHandlers_) {
    loop_.removeHandler(id);
    h->release();
  }
}

tresult PLUGIN_API EditHostFrame::queryInterface(const TUID iid, void** obj) {
  if (obj == nullptr) return kInvalidArgument;
  *obj = nullptr;
  if (sameIid(iid, FUnknown::iid) || sameIid(iid, IPlugFrame::iid)) {
    *obj = static_cast<IPlugFrame*>(this);
  } else if (sameIid(iid, Linux::IRunLoop::iid)) {
    *obj = static_cast<Linux::IRunLoop*>(this);
  } else {
    return kNoInterface;
  }
  // Both interfaces share one count. release only counts down and deletes nothing, so the frame's
  // lifetime stays with whoever created it.
  addRef();
  return kResultOk;
}

tresult PLUGIN_API EditHostFrame::resizeView(IPlugView* view, ViewRect* newSize) {
  if (view == nullptr || newSize == nullptr || newSize->getWidth() <= 0 || newSize->getHeight() <= 0) {
    return kInvalidArgument;
  }
  resizing_ = true;
  window_.setLogicalSize({static_cast<double>(newSize->getWidth()), static_cast<double>(newSize->getHeight())});
  resizing_ = false;
  view->onSize(newSize);
  return kResultTrue;
}

void EditHostFrame::windowResized(IPlugView* view, int width, int height) {
  if (resizing_ || view == nullptr) return;
  ViewRect r(0, 0, width, height);
  if (view->canResize() != kResultTrue) {
    // A view of fixed size replaces the user's size with its own, and the window then snaps back
    // to it.
    view->getSize(&r);
  } else {
    view->checkSizeConstraint(&r);
  }
  // When the user drags to 803 x 600 and the view settles on 800 x 600, the window is set again to
  // match.
  if (r.getWidth() != width || r.getHeight() != height) {
    resizing_ = true;
    window_.setLogicalSize({static_cast<double>(r.getWidth()), static_cast<double>(r.getHeight())});
    resizing_ = false;
  }
  view->onSize(&r);
}

tresult PLUGIN_API EditHostFrame::registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd) {
  // The map is keyed by handler, so one handler can watch only one descriptor at a time.
  if (handler == nullptr || fdHandlers_.count(handler) != 0) return kInvalidArgument;
  // Each call holds a reference: the handler may unregister itself inside it.
  const HandlerId id = loop_.addFdHandler(fd, [handler, fd] {
    handler->addRef();
    handler->onFDIsSet(fd);
    handler->release();
  });
  // The reference and the map entry are taken only once the loop has accepted the handler, so a
  // refusal leaves nothing to undo.
  if (id == varnholt::ui::platform::RunLoop::kInvalidHandler) return kResultFalse;
  handler->addRef();
  fdHandlers_[handler] = id;
  return kResultOk;
}

tresult PLUGIN_API EditHostFrame::unregisterEventHandler(Linux::IEventHandler* handler) {
  const auto it = fdHandlers_.find(handler);
  if (it == fdHandlers_.end()) return kInvalidArgument;
  loop_.removeHandler(it->second);
  fdHandlers_.erase(it);
  // Released last, because this may destroy the handler; by now neither the loop nor the map
  // refers to it.
  handler->release();
  return kResultOk;
}

tresult PLUGIN_API EditHostFrame::registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds) {
  if (handler == nullptr || timerHandlers_.count(handler) != 0) return kInvalidArgument;
  // Clamped before the cast, so a huge interval cannot wrap round to a short one: 0 becomes 1 ms
  // and 90000 becomes 60000 ms.
  const unsigned ms = milliseconds < 1 ? 1u : (milliseconds > 60000 ? 60000u : static_cast<unsigned>(milliseconds));
  const HandlerId id = loop_.addTimer(ms, [handler] {
    handler->addRef();
    handler->onTimer();
    handler->release();
  });
  if (id == varnholt::ui::platform::RunLoop::kInvalidHandler) return kResultFalse;
  handler->addRef();
  timerHandlers_[handler] = id;
  return kResultOk;
}

tresult PLUGIN_API EditHostFrame::unregisterTimer(Linux::ITimerHandler* handler) {
  const auto it = timerHandlers_.find(handler);
  if (it == timerHandlers_.end()) return kInvalidArgument;
  loop_.removeHandler(it->second);
  timerHandlers_.erase(it);
  handler->release();
  return kResultOk;
}

}  // namespace vuru
