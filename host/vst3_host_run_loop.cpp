/*
 * Wraps std::function callbacks in reference-counted handler objects, registers them with the
 * host's loop and keeps them in a map by id. A host call reaches the handler's fire, which runs
 * the callback unless the handler is retired. Both removeHandler and the destructor end in
 * retire(entry), which silences the handler, unregisters it and drops our reference. The host
 * loop's own reference is released after the last handler is gone.
 */
#include "host/vst3_host_run_loop.h"

#include <atomic>
#include <new>
#include <utility>

using namespace Steinberg;

namespace varnholt::host {

namespace {

// One callback behind a host handler interface. `retired` makes late calls
// harmless; a reference is held across each call so the callback may remove
// its own handler.
template <class Interface>
class CallbackHandler : public Interface {
 public:
  explicit CallbackHandler(std::function<void()> callback) : callback_(std::move(callback)) {}
  virtual ~CallbackHandler() = default;

  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
    if (obj == nullptr) return kInvalidArgument;
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, Interface::iid)) {
      addRef();
      *obj = static_cast<Interface*>(this);
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  uint32 PLUGIN_API addRef() override { return ++refs_; }
  uint32 PLUGIN_API release() override {
    // The count is kept in a local because the object no longer exists after the delete.
    const uint32 left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  void retire() { retired_ = true; }

 protected:
  void fire() {
    if (retired_) return;
    addRef();
    callback_();
    release();
  }

 private:
  // Starts at 1 for the creator; that reference passes to Registered::object and is dropped in
  // retire(entry).
  std::atomic<uint32> refs_{1};
  bool retired_ = false;
  std::function<void()> callback_;
};

class FdHandler final : public CallbackHandler<Linux::IEventHandler> {
 public:
  using CallbackHandler::CallbackHandler;
  void PLUGIN_API onFDIsSet(Linux::FileDescriptor) override { fire(); }
};

class TimerHandler final : public CallbackHandler<Linux::ITimerHandler> {
 public:
  using CallbackHandler::CallbackHandler;
  void PLUGIN_API onTimer() override { fire(); }
};

}  // namespace

Vst3HostRunLoop::Vst3HostRunLoop(Linux::IRunLoop* hostLoop) : hostLoop_(hostLoop) {
  if (hostLoop_) hostLoop_->addRef();
}

Vst3HostRunLoop::~Vst3HostRunLoop() {
  // Iterates over a moved-out map, so a removeHandler call made during unregistration can't
  // disturb the loop.
  auto handlers = std::move(handlers_);
  for (auto& [id, entry] : handlers) retire(entry);
  if (hostLoop_) hostLoop_->release();
}

// The caller must release the result even after passing it to the constructor, which adds a
// reference of its own.
Linux::IRunLoop* Vst3HostRunLoop::queryHostRunLoop(FUnknown* frame) {
  if (frame == nullptr) return nullptr;
  void* out = nullptr;
  if (frame->queryInterface(Linux::IRunLoop::iid, &out) != kResultOk || out == nullptr) return nullptr;
  return static_cast<Linux::IRunLoop*>(out);
}

ui::platform::RunLoop::HandlerId Vst3HostRunLoop::addFdHandler(int fd, std::function<void()> onReadable) {
  if (!hostLoop_ || !onReadable) return kInvalidHandler;
  auto* handler = new (std::nothrow) FdHandler(std::move(onReadable));
  if (handler == nullptr) return kInvalidHandler;
  if (hostLoop_->registerEventHandler(handler, fd) != kResultOk) {
    // Retired before the release, so the callback stays silent even if the host kept a reference
    // despite the failure.
    handler->retire();
    handler->release();
    return kInvalidHandler;
  }
  const HandlerId id = nextId_++;
  // Exactly one of the two typed pointers is set; retire(entry) uses that to choose the matching
  // unregister call.
  handlers_[id] = {handler, handler, nullptr};
  return id;
}

ui::platform::RunLoop::HandlerId Vst3HostRunLoop::addTimer(unsigned intervalMs, std::function<void()> onTick) {
  if (!hostLoop_ || !onTick) return kInvalidHandler;
  auto* handler = new (std::nothrow) TimerHandler(std::move(onTick));
  if (handler == nullptr) return kInvalidHandler;
  // An interval of 0 is raised to 1 ms.
  if (hostLoop_->registerTimer(handler, intervalMs < 1 ? 1 : intervalMs) != kResultOk) {
    handler->retire();
    handler->release();
    return kInvalidHandler;
  }
  const HandlerId id = nextId_++;
  handlers_[id] = {handler, nullptr, handler};
  return id;
}

void Vst3HostRunLoop::removeHandler(HandlerId id) {
  const auto it = handlers_.find(id);
  if (it == handlers_.end()) return;
  // Copied and erased first, so a nested removal of the same id finds nothing and can't release
  // twice.
  Registered entry = it->second;
  handlers_.erase(it);
  retire(entry);
}

// The flag goes first so that a call during unregistration does nothing, and our release goes last
// so that the object outlives the unregister call.
void Vst3HostRunLoop::retire(Registered& entry) {
  if (entry.fdHandler) {
    static_cast<FdHandler*>(entry.fdHandler)->retire();
    hostLoop_->unregisterEventHandler(entry.fdHandler);
  } else if (entry.timerHandler) {
    static_cast<TimerHandler*>(entry.timerHandler)->retire();
    hostLoop_->unregisterTimer(entry.timerHandler);
  }
  entry.object->release();
}

}  // namespace varnholt::host
