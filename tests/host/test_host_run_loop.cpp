// The editor's run loop on a host's Linux run loop: handlers live as long as
// the host holds them, removal from inside a handler is safe, and a host's
// late call after removal does nothing.
#include <gtest/gtest.h>

#include <unistd.h>

#include "host/vst3_host_run_loop.h"
#include "plug_view_test_host.h"

using namespace std::chrono_literals;
using varnholt::host::Vst3HostRunLoop;
namespace up = varnholt::ui::platform;

namespace {

class HostRunLoop : public ::testing::Test {
 protected:
  up::EventLoop loop_;
  vst3_test::FakePlugFrame frame_{loop_};
};

TEST_F(HostRunLoop, TimersAndDescriptorsRunOnTheHostsLoop) {
  Vst3HostRunLoop adapter(&frame_);
  int ticks = 0, reads = 0;
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  adapter.addTimer(1, [&] { ++ticks; });
  adapter.addFdHandler(fds[0], [&] {
    char c;
    if (::read(fds[0], &c, 1) == 1) ++reads;
  });
  EXPECT_EQ(frame_.handlerCount(), 2u);
  ASSERT_EQ(::write(fds[1], "x", 1), 1);
  EXPECT_TRUE(loop_.runUntil([&] { return ticks >= 3 && reads == 1; }, 10s));
  ::close(fds[0]);
  ::close(fds[1]);
}

TEST_F(HostRunLoop, AHandlerMayRemoveItselfAndOthersWhileRunning) {
  Vst3HostRunLoop adapter(&frame_);
  int selfTicks = 0, otherTicks = 0, addedTicks = 0;
  up::RunLoop::HandlerId self = 0, other = 0;
  other = adapter.addTimer(1, [&] { ++otherTicks; });
  self = adapter.addTimer(1, [&] {
    ++selfTicks;
    adapter.removeHandler(self);
    adapter.removeHandler(other);
    adapter.removeHandler(self);  // twice: ignored
    adapter.addTimer(1, [&] { ++addedTicks; });
  });
  EXPECT_TRUE(loop_.runUntil([&] { return addedTicks >= 2; }, 10s));
  EXPECT_EQ(selfTicks, 1);
  EXPECT_EQ(adapter.handlerCount(), 1u);
  const int otherBefore = otherTicks;
  frame_.callUnregisteredHandlersLate();  // the host calls the removed ones once more
  EXPECT_EQ(selfTicks, 1);
  EXPECT_EQ(otherTicks, otherBefore);
}

TEST_F(HostRunLoop, DestructionUnregistersEverythingAndLetsGoOfTheHostLoop) {
  const auto refsBefore = frame_.refCount();
  {
    Vst3HostRunLoop adapter(&frame_);
    EXPECT_EQ(frame_.refCount(), refsBefore + 1);
    adapter.addTimer(5, [] {});
    adapter.addFdHandler(0, [] {});
  }
  EXPECT_EQ(frame_.handlerCount(), 0u);
  EXPECT_EQ(frame_.refCount(), refsBefore);
  frame_.callUnregisteredHandlersLate();  // after the adapter is gone: harmless
}

TEST_F(HostRunLoop, FindsTheRunLoopOnlyWhereTheFrameOffersIt) {
  Steinberg::Linux::IRunLoop* found = Vst3HostRunLoop::queryHostRunLoop(static_cast<Steinberg::IPlugFrame*>(&frame_));
  ASSERT_NE(found, nullptr);
  found->release();
  frame_.offerRunLoop = false;
  EXPECT_EQ(Vst3HostRunLoop::queryHostRunLoop(static_cast<Steinberg::IPlugFrame*>(&frame_)), nullptr);
  EXPECT_EQ(Vst3HostRunLoop::queryHostRunLoop(nullptr), nullptr);
}

}  // namespace
