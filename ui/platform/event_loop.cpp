/*
 * Serves descriptor handlers and timers with poll(2). runOnce() is the round on which run() and
 * runUntil() are built: it sleeps no longer than the nearest timer allows, runs handlers of ready
 * descriptors, then runs due timers. Both maps draw ids from one counter, so removeHandler() can
 * erase from both without hitting a stranger.
 */
#include "ui/platform/event_loop.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace varnholt::ui::platform {

RunLoop::HandlerId EventLoop::addFdHandler(int fd, std::function<void()> onReadable) {
  if (fd < 0 || !onReadable) return kInvalidHandler;
  const HandlerId id = nextId_++;
  fds_.emplace(id, FdEntry{fd, std::move(onReadable)});
  return id;
}

RunLoop::HandlerId EventLoop::addTimer(unsigned intervalMs, std::function<void()> onTick) {
  if (!onTick) return kInvalidHandler;
  // An interval of 0 becomes 1 ms, otherwise the timer would be due in each round and poll would
  // not sleep.
  const auto interval = std::chrono::milliseconds(std::max(1u, intervalMs));
  const HandlerId id = nextId_++;
  timers_.emplace(id, TimerEntry{interval, Clock::now() + interval, std::move(onTick)});
  return id;
}

void EventLoop::removeHandler(HandlerId id) {
  fds_.erase(id);
  timers_.erase(id);
}

int EventLoop::runOnce(std::chrono::milliseconds maxWait) {
  auto now = Clock::now();
  auto wait = maxWait;
  for (const auto& [id, t] : timers_) {
    // Rounded up: a timer due in under a millisecond must not make poll spin.
    const auto untilDue = std::chrono::ceil<std::chrono::milliseconds>(t.due - now);
    wait = std::min(wait, std::max(untilDue, std::chrono::milliseconds(0)));
  }

  std::vector<pollfd> pfds;
  // Ids, not iterators, are kept beside pfds, because a handler may erase entries during the
  // round.
  std::vector<HandlerId> ids;
  for (const auto& [id, e] : fds_) {
    pfds.push_back({e.fd, POLLIN, 0});
    ids.push_back(id);
  }
  // A failed or interrupted poll skips the descriptors but still lets timers run.
  const int rc = ::poll(pfds.data(), pfds.size(), static_cast<int>(std::max<long>(0, wait.count())));

  int ran = 0;
  if (rc > 0) {
    for (std::size_t i = 0; i < pfds.size(); ++i) {
      if ((pfds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      auto it = fds_.find(ids[i]);
      if (it == fds_.end()) continue;  // removed by an earlier handler
      auto callback = it->second.callback;  // the handler may remove itself
      callback();
      ++ran;
    }
  }

  now = Clock::now();
  std::vector<HandlerId> due;
  for (const auto& [id, t] : timers_)
    if (t.due <= now) due.push_back(id);
  for (HandlerId id : due) {
    auto it = timers_.find(id);
    if (it == timers_.end()) continue;
    // Counted from now, so missed ticks are dropped: a 10 ms timer served 35 ms late runs once,
    // then 10 ms later. It is set before the callback, which may erase this entry.
    it->second.due = now + it->second.interval;
    auto callback = it->second.callback;
    callback();
    ++ran;
  }
  return ran;
}

void EventLoop::run() {
  quitRequested_ = false;
  while (!quitRequested_) runOnce(std::chrono::milliseconds(100));
}

bool EventLoop::runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto end = Clock::now() + timeout;
  while (!done()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    if (left.count() <= 0) return done();
    runOnce(std::min(left, std::chrono::milliseconds(20)));
  }
  return true;
}

}  // namespace varnholt::ui::platform
