// A host's side of an editor: the plug frame that answers resize requests,
// and the Linux run loop it offers, serviced by the platform's EventLoop on
// the test's thread.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

#include "pluginterfaces/gui/iplugview.h"
#include "tools/vuru/vst3_host_objects.h"
#include "ui/platform/event_loop.h"

namespace vst3_test {

// Plays the host for a plug-in editor under test, as a plug frame and a run loop in one object,
// both backed by one EventLoop held by reference. Registering takes a reference on the handler and
// puts a callback on the loop; unregistering takes the callback off but moves the handler, still
// referenced, to a late list. callUnregisteredHandlersLate makes one last call to those handlers
// and gives the references back, and the destructor does this before checking that nothing is
// still registered. The loop must therefore outlive the frame.
class FakePlugFrame final : public Steinberg::IPlugFrame, public Steinberg::Linux::IRunLoop {
 public:
  explicit FakePlugFrame(varnholt::ui::platform::EventLoop& loop) : loop_(loop) {}
  ~FakePlugFrame();
  FakePlugFrame(const FakePlugFrame&) = delete;
  FakePlugFrame& operator=(const FakePlugFrame&) = delete;

  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
  // Counting only: reaching zero deletes nothing, because the frame belongs to the test's scope.
  // Tests compare refCount() before and after to see whether the plug-in side returned its
  // references.
  Steinberg::uint32 PLUGIN_API addRef() override { return ++refs_; }
  Steinberg::uint32 PLUGIN_API release() override { return --refs_; }

  // Records the request, runs `duringResize`, and when accepting applies the
  // size to the view with onSize as hosts do.
  Steinberg::tresult PLUGIN_API resizeView(Steinberg::IPlugView* view, Steinberg::ViewRect* newSize) override;

  Steinberg::tresult PLUGIN_API registerEventHandler(Steinberg::Linux::IEventHandler* handler,
                                                     Steinberg::Linux::FileDescriptor fd) override;
  Steinberg::tresult PLUGIN_API unregisterEventHandler(Steinberg::Linux::IEventHandler* handler) override;
  Steinberg::tresult PLUGIN_API registerTimer(Steinberg::Linux::ITimerHandler* handler,
                                              Steinberg::Linux::TimerInterval milliseconds) override;
  Steinberg::tresult PLUGIN_API unregisterTimer(Steinberg::Linux::ITimerHandler* handler) override;

  // Handlers currently registered.
  std::size_t handlerCount() const { return fdHandlers_.size() + timerHandlers_.size(); }
  // Calls every handler unregistered so far once more, as a host finishing a
  // dispatch round would, then lets go of them.
  void callUnregisteredHandlersLate();

  // Read on each queryInterface call, so clearing it hides the run loop from later queries but
  // leaves pointers already handed out working.
  bool offerRunLoop = true;
  Steinberg::tresult answer = Steinberg::kResultTrue;
  // Gets the caller's own rectangle, so a change it makes reaches onSize, while `requests` keeps
  // the size first asked for.
  std::function<void(Steinberg::IPlugView*, Steinberg::ViewRect*)> duringResize;
  std::vector<Steinberg::ViewRect> requests;
  Steinberg::uint32 refCount() const { return refs_; }

 private:
  using HandlerId = varnholt::ui::platform::RunLoop::HandlerId;
  varnholt::ui::platform::EventLoop& loop_;
  Steinberg::uint32 refs_ = 1;
  // The descriptor is kept beside the loop's id because the late call must pass it to onFDIsSet
  // again after the loop has forgotten it.
  std::map<Steinberg::Linux::IEventHandler*, std::pair<HandlerId, int>> fdHandlers_;
  std::map<Steinberg::Linux::ITimerHandler*, HandlerId> timerHandlers_;
  // Each entry owns the reference taken at registration, until the late call releases it.
  std::vector<std::pair<Steinberg::Linux::IEventHandler*, int>> lateFd_;
  std::vector<Steinberg::Linux::ITimerHandler*> lateTimers_;
};

inline FakePlugFrame::~FakePlugFrame() {
  // Unregistered handlers are no longer in the maps, so the loops below would not release them.
  callUnregisteredHandlersLate();
  EXPECT_EQ(handlerCount(), 0u) << "the plug-in left handlers registered";
  // EXPECT_EQ does not stop the destructor, so leftovers are still taken off the loop. The loop's
  // callbacks hold raw handler pointers, which is why removal comes before the release.
  for (auto& [h, entry] : fdHandlers_) {
    loop_.removeHandler(entry.first);
    h->release();
  }
  for (auto& [h, id] : timerHandlers_) {
    loop_.removeHandler(id);
    h->release();
  }
}

inline Steinberg::tresult PLUGIN_API FakePlugFrame::queryInterface(const Steinberg::TUID iid, void** obj) {
  using namespace Steinberg;
  if (obj == nullptr) return kInvalidArgument;
  *obj = nullptr;
  // FUnknown is a base of both interfaces, so a direct cast would be ambiguous; going through
  // IPlugFrame also gives the same identity pointer on every query.
  if (vuru::sameIid(iid, FUnknown::iid) || vuru::sameIid(iid, IPlugFrame::iid)) {
    *obj = static_cast<IPlugFrame*>(this);
  } else if (offerRunLoop && vuru::sameIid(iid, Linux::IRunLoop::iid)) {
    *obj = static_cast<Linux::IRunLoop*>(this);
  } else {
    return kNoInterface;
  }
  addRef();
  return kResultOk;
}

inline Steinberg::tresult PLUGIN_API FakePlugFrame::resizeView(Steinberg::IPlugView* view,
                                                              Steinberg::ViewRect* newSize) {
  // Copied before `duringResize` runs, since that callback may alter the rectangle. `newSize` must
  // not be null.
  requests.push_back(*newSize);
  if (duringResize) duringResize(view, newSize);
  if (answer == Steinberg::kResultTrue) view->onSize(newSize);
  return answer;
}

inline Steinberg::tresult PLUGIN_API FakePlugFrame::registerEventHandler(Steinberg::Linux::IEventHandler* handler,
                                                                        Steinberg::Linux::FileDescriptor fd) {
  // A second registration would overwrite the stored id, and the first callback could then no
  // longer be removed from the loop.
  if (handler == nullptr || fdHandlers_.count(handler)) return Steinberg::kInvalidArgument;
  // The callback captures only the raw pointer; this reference is what keeps the handler alive for
  // it.
  handler->addRef();
  fdHandlers_[handler] = {loop_.addFdHandler(fd, [handler, fd] { handler->onFDIsSet(fd); }), fd};
  return Steinberg::kResultOk;
}

inline Steinberg::tresult PLUGIN_API FakePlugFrame::unregisterEventHandler(Steinberg::Linux::IEventHandler* handler) {
  const auto it = fdHandlers_.find(handler);
  if (it == fdHandlers_.end()) return Steinberg::kInvalidArgument;
  // The id and descriptor are read through `it`, so the erase has to come last.
  loop_.removeHandler(it->second.first);
  lateFd_.emplace_back(handler, it->second.second);  // still referenced
  fdHandlers_.erase(it);
  return Steinberg::kResultOk;
}

inline Steinberg::tresult PLUGIN_API FakePlugFrame::registerTimer(Steinberg::Linux::ITimerHandler* handler,
                                                                 Steinberg::Linux::TimerInterval milliseconds) {
  if (handler == nullptr || timerHandlers_.count(handler)) return Steinberg::kInvalidArgument;
  handler->addRef();
  timerHandlers_[handler] = loop_.addTimer(static_cast<unsigned>(milliseconds), [handler] { handler->onTimer(); });
  return Steinberg::kResultOk;
}

inline Steinberg::tresult PLUGIN_API FakePlugFrame::unregisterTimer(Steinberg::Linux::ITimerHandler* handler) {
  const auto it = timerHandlers_.find(handler);
  if (it == timerHandlers_.end()) return Steinberg::kInvalidArgument;
  loop_.removeHandler(it->second);
  // No release here: the reference moves along to the late list.
  lateTimers_.push_back(handler);
  timerHandlers_.erase(it);
  return Steinberg::kResultOk;
}

inline void FakePlugFrame::callUnregisteredHandlersLate() {
  // Working on local lists lets a handler unregister others while it is being called: those land
  // in the emptied members, not in the vectors being walked.
  auto fds = std::move(lateFd_);
  auto timers = std::move(lateTimers_);
  lateFd_.clear();
  lateTimers_.clear();
  for (auto& [h, fd] : fds) {
    // The call comes first because the release may drop the last reference.
    h->onFDIsSet(fd);
    h->release();
  }
  for (auto* h : timers) {
    h->onTimer();
    h->release();
  }
}

}  // namespace vst3_test
