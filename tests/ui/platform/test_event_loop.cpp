/*
 * Drives the event loop with real pipes and short timers. Handlers capture the test's locals by
 * reference and record what ran; the test then pumps the loop with runUntil, runOnce or run and
 * checks the record. Waits that expect success have a two-second limit, so a lost event fails the
 * test instead of hanging it.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>

#include "ui/platform/event_loop.h"

using namespace std::chrono_literals;
using varnholt::ui::platform::EventLoop;
using varnholt::ui::platform::RunLoop;

namespace {

struct Pipe {
  // Starts at -1 so that a failed pipe() does not leave 0, standard input, to be closed by the
  // destructor.
  int fds[2] = {-1, -1};
  Pipe() { EXPECT_EQ(::pipe(fds), 0); }
  ~Pipe() {
    ::close(fds[0]);
    ::close(fds[1]);
  }
  void write(char c) { ASSERT_EQ(::write(fds[1], &c, 1), 1); }
  char read() {
    char c = 0;
    EXPECT_EQ(::read(fds[0], &c, 1), 1);
    return c;
  }
};

TEST(EventLoop, ReadableDescriptorRunsItsHandlerOnly) {
  EventLoop loop;
  Pipe a, b;
  std::string seen;
  loop.addFdHandler(a.fds[0], [&] { seen += a.read(); });
  loop.addFdHandler(b.fds[0], [&] { seen += b.read(); });
  b.write('x');
  EXPECT_TRUE(loop.runUntil([&] { return !seen.empty(); }, 2s));
  EXPECT_EQ(seen, "x");
}

TEST(EventLoop, TimerRepeatsUntilRemoved) {
  EventLoop loop;
  int ticks = 0;
  // The handler needs its own id, which exists once addTimer has returned, so it captures this
  // variable by reference.
  RunLoop::HandlerId id = 0;
  id = loop.addTimer(2, [&] {
    if (++ticks == 3) loop.removeHandler(id);  // removal from inside its own handler
  });
  EXPECT_TRUE(loop.runUntil([&] { return ticks == 3; }, 2s));
  // Five more rounds of up to 5 ms give the 2 ms timer room to fire again if the removal had no
  // effect.
  for (int i = 0; i < 5; ++i) loop.runOnce(5ms);
  EXPECT_EQ(ticks, 3);
  EXPECT_EQ(loop.handlerCount(), 0u);
}

TEST(EventLoop, HandlerRemovingAnotherReadyHandlerPreventsItsCall) {
  EventLoop loop;
  Pipe a, b;
  int calls = 0;
  RunLoop::HandlerId second = 0;
  loop.addFdHandler(a.fds[0], [&] {
    a.read();
    ++calls;
    loop.removeHandler(second);
  });
  second = loop.addFdHandler(b.fds[0], [&] {
    b.read();
    ++calls;
  });
  // Both descriptors are ready before the single runOnce. The count of 1 relies on the first
  // handler running first and its removal taking effect within the same round.
  a.write('1');
  b.write('2');
  loop.runOnce(100ms);
  EXPECT_EQ(calls, 1);
}

TEST(EventLoop, RejectsInvalidRegistrations) {
  EventLoop loop;
  EXPECT_EQ(loop.addFdHandler(-1, [] {}), RunLoop::kInvalidHandler);
  EXPECT_EQ(loop.addFdHandler(0, nullptr), RunLoop::kInvalidHandler);
  EXPECT_EQ(loop.addTimer(10, nullptr), RunLoop::kInvalidHandler);
  loop.removeHandler(12345);  // unknown ids are ignored
  EXPECT_EQ(loop.handlerCount(), 0u);
}

TEST(EventLoop, QuitEndsRunFromAHandler) {
  EventLoop loop;
  int ticks = 0;
  loop.addTimer(1, [&] {
    if (++ticks == 2) loop.quit();
  });
  loop.run();
  EXPECT_EQ(ticks, 2);
}

TEST(EventLoop, RunUntilGivesUpAtTimeout) {
  EventLoop loop;
  EXPECT_FALSE(loop.runUntil([] { return false; }, 30ms));
}

}  // namespace
