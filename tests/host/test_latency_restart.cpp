// Every change of the reported latency, whatever made it, reaches the host as
// exactly one latency restart on the main thread, and getLatencySamples
// answers the new value from then on.
#include <functional>
#include <thread>
#include <vector>

#include "pluginterfaces/gui/iplugview.h"
#include "tests/host/vst3_test_host.h"

using namespace Steinberg;
using vst3_test::Buffers;
using vst3_test::Instance;
using vuru::ComponentHandler;
using vuru::ParameterChanges;

namespace {

// Drives latency changes from the main thread and from a separate audio thread, and counts the
// restarts that a recording ComponentHandler receives. startWith brings an instance to the
// processing state and attaches the handler; processOnAudioThread delivers parameter points in a
// block. A change made in process stays pending until a main-thread call or a run-loop tick
// reports it, so the tests look at the handler both before and after such a call. Handlers and run
// loops are declared before the instance that uses them, so that they outlive it.
constexpr Vst::ParamID kZeroLatency = 13;
// Does not affect the latency, so reading or editing it serves as an unrelated main-thread call
// that can deliver a pending restart.
constexpr Vst::ParamID kMix = 11;
// Programs 0 to 71 are addressed as index / 71.0, so 40 / 71.0 stands for program 40.
constexpr Vst::ParamID kProgram = 1000;
// Valid only for the 48000.0 that startWith sets; the 96000.0 case further down expects 95.
constexpr uint32 kLinearPhaseLatency = 114;  // at 48 kHz

// A host context offering a Linux run loop whose timers the test fires.
class TestRunLoop final : public vuru::HostOwned<Linux::IRunLoop> {
 public:
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
    if (vuru::sameIid(iid, FUnknown::iid) || vuru::sameIid(iid, Linux::IRunLoop::iid)) {
      addRef();
      *obj = static_cast<Linux::IRunLoop*>(this);
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  // Descriptors are refused, so the component has to manage with a timer alone.
  tresult PLUGIN_API registerEventHandler(Linux::IEventHandler*, Linux::FileDescriptor) override {
    return kNotImplemented;
  }
  tresult PLUGIN_API unregisterEventHandler(Linux::IEventHandler*) override { return kNotImplemented; }
  // The interval is ignored: nothing fires until tick() is called, which lets a test decide
  // exactly when polling happens.
  tresult PLUGIN_API registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval) override {
    handler->addRef();
    timers.push_back(handler);
    return kResultOk;
  }
  tresult PLUGIN_API unregisterTimer(Linux::ITimerHandler* handler) override {
    for (auto it = timers.begin(); it != timers.end(); ++it) {
      if (*it == handler) {
        // Erased before the release, which may destroy the handler; no entry is left pointing at
        // it.
        timers.erase(it);
        handler->release();
        return kResultOk;
      }
    }
    return kInvalidArgument;
  }
  void tick() {
    // Iterates over a copy because onTimer may register or unregister timers, which would
    // invalidate iterators into `timers`.
    const std::vector<Linux::ITimerHandler*> now = timers;
    for (Linux::ITimerHandler* t : now) t->onTimer();
  }
  std::vector<Linux::ITimerHandler*> timers;
};

// Follows the order initialize, set up, activate, start. The handler is attached last, so it
// records only what happens once the instance is running. A null context means no run loop, which
// leaves main-thread calls as the way to deliver a restart. A failed ASSERT leaves this function
// but not the calling test.
void startWith(Instance& p, FUnknown* context, ComponentHandler& handler) {
  ASSERT_EQ(p.component->initialize(context), kResultOk);
  Vst::ProcessSetup setup{Vst::kRealtime, Vst::kSample32, 512, 48000.0};
  ASSERT_EQ(p.processor->setupProcessing(setup), kResultOk);
  ASSERT_EQ(p.component->setActive(true), kResultOk);
  ASSERT_EQ(p.processor->setProcessing(true), kResultOk);
  ASSERT_EQ(p.controller->setComponentHandler(&handler), kResultOk);
}

// One block with the points in order from frame 10 on, processed on a thread of its
// own as a host's audio thread would; joined before the caller goes on.
void processOnAudioThread(Instance& p, std::vector<std::pair<Vst::ParamID, double>> points) {
  std::thread audio([&p, points] {
    ParameterChanges changes;
    // Each point gets its own frame so that their order is unambiguous: {on, off} lands on frames
    // 10 and 11. In a block of 256 frames there is room for 246 points.
    int32 offset = 10;
    for (const auto& [id, value] : points) changes.add(id, offset++, value);
    Buffers b(2, 2, 256);
    b.process(p.processor, 0, 256, &changes);
  });
  // Besides waiting, the join orders the audio thread's writes before whatever the caller reads
  // next, so the checks do not race with process.
  audio.join();
}

int latencyRestarts(const ComponentHandler& h) {
  int n = 0;
  // Tests the bit instead of comparing the whole value, so a restart that combines several flags
  // still counts once.
  for (int32 flags : h.restarts) n += (flags & Vst::kLatencyChanged) != 0;
  return n;
}

}  // namespace

TEST(LatencyRestart, EverySourceEndsInExactlyOneRestartOnTheMainThread) {
  struct Source {
    const char* what;
    // Switches Zero-Latency Live to `on`.
    std::function<void(Instance&, TestRunLoop&, bool on)> change;
    // The main-thread call that tells the host, after the change.
    std::function<void(Instance&, TestRunLoop&)> then;
    // Added to the expected count right after the change: 1 for a direct edit, 0 for points sent
    // through process, which must stay silent until `then` runs.
    bool tellsAtOnce;  // the change itself is a main-thread call that tells
  };
  const Source sources[] = {
      {"setParamNormalized", [](Instance& p, TestRunLoop&, bool on) { p.setPlain(kZeroLatency, on); },
       [](Instance&, TestRunLoop&) {}, true},
      {"a parameter point, then a value read",
       [](Instance& p, TestRunLoop&, bool on) { processOnAudioThread(p, {{kZeroLatency, on ? 1.0 : 0.0}}); },
       [](Instance& p, TestRunLoop&) { p.controller->getParamNormalized(kMix); }, false},
      {"a parameter point, then an edit of another parameter",
       [](Instance& p, TestRunLoop&, bool on) { processOnAudioThread(p, {{kZeroLatency, on ? 1.0 : 0.0}}); },
       [](Instance& p, TestRunLoop&) { p.setPlain(kMix, 50.0); }, false},
      {"a parameter point, then a run-loop tick",
       [](Instance& p, TestRunLoop&, bool on) { processOnAudioThread(p, {{kZeroLatency, on ? 1.0 : 0.0}}); },
       [](Instance&, TestRunLoop& loop) { loop.tick(); }, false},
  };
  for (const Source& s : sources) {
    SCOPED_TRACE(s.what);
    // Both live outside the inner block, so they can still be inspected after the instance is
    // destroyed.
    TestRunLoop loop;
    ComponentHandler handler;
    {
      Instance p;
      startWith(p, &loop, handler);
      ASSERT_EQ(loop.timers.size(), 1u) << "the component polls on the host's run loop";
      // On comes first because a fresh instance has the mode off; each step is then a real change,
      // taking the latency from 114 to 0 and back to 114.
      for (bool on : {true, false}) {
        SCOPED_TRACE(on ? "switched on" : "switched off");
        // Taken anew for each step, since the handler keeps its record: the second step starts
        // from 1.
        const int before = latencyRestarts(handler);
        s.change(p, loop, on);
        EXPECT_EQ(latencyRestarts(handler), before + (s.tellsAtOnce ? 1 : 0));
        s.then(p, loop);
        EXPECT_EQ(latencyRestarts(handler), before + 1);
        EXPECT_EQ(p.processor->getLatencySamples(), on ? 0u : kLinearPhaseLatency);
        // Nothing more to tell, however often the main thread looks.
        loop.tick();
        p.controller->getParamNormalized(kMix);
        p.setPlain(kMix, 20.0);
        EXPECT_EQ(latencyRestarts(handler), before + 1);
      }
    }
    EXPECT_TRUE(loop.timers.empty()) << "terminate unregisters the timer";
    // Whole-value comparison, unlike latencyRestarts: no other restart flag may be mixed in.
    for (int32 flags : handler.restarts) EXPECT_EQ(flags, Vst::kLatencyChanged);
  }
}

TEST(LatencyRestart, TheAudioThreadNeverCallsTheHandler) {
  ComponentHandler handler;
  Instance p;
  // Without a run loop nothing polls, so the only possible trigger is the explicit read further
  // down.
  startWith(p, nullptr, handler);
  processOnAudioThread(p, {{kZeroLatency, 1.0}});
  EXPECT_TRUE(handler.restarts.empty()) << "the restart waits for the main thread";
  // The new value is already readable while the restart is still pending; asking for the latency
  // does not deliver it.
  EXPECT_EQ(p.processor->getLatencySamples(), 0u);
  p.controller->getParamNormalized(kZeroLatency);
  // Comparing the whole list checks the count and the flags at once.
  EXPECT_EQ(handler.restarts, std::vector<int32>{Vst::kLatencyChanged});
}

TEST(LatencyRestart, NoRestartWithoutANetChange) {
  struct Case {
    const char* what;
    std::function<void(Instance&)> run;
  } cases[] = {
      {"on and off again before the main thread looks",
       [](Instance& p) { processOnAudioThread(p, {{kZeroLatency, 1.0}, {kZeroLatency, 0.0}}); }},
      {"a program change, which keeps the latency mode",
       [](Instance& p) { ASSERT_EQ(p.controller->setParamNormalized(kProgram, 40 / 71.0), kResultOk); }},
      {"a program change in process",
       [](Instance& p) { processOnAudioThread(p, {{kProgram, 12 / 71.0}}); }},
      // Hosts read the latency when they activate: a new rate is no restart.
      {"a new rate, set up and activated",
       [](Instance& p) {
         // The sample rate is only set up while the component is inactive, hence stopping and
         // deactivating first and the reverse order afterwards.
         p.processor->setProcessing(false);
         p.component->setActive(false);
         Vst::ProcessSetup setup{Vst::kRealtime, Vst::kSample32, 512, 96000.0};
         ASSERT_EQ(p.processor->setupProcessing(setup), kResultOk);
         p.component->setActive(true);
         p.processor->setProcessing(true);
         // The latency in samples does differ here, 95 instead of 114, and yet no restart may
         // follow.
         EXPECT_EQ(p.processor->getLatencySamples(), 95u);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ComponentHandler handler;
    Instance p;
    startWith(p, nullptr, handler);
    c.run(p);
    // The test above shows that these two calls deliver a pending restart, so an empty list after
    // them means that none was pending, not that nobody looked.
    p.controller->getParamNormalized(kMix);
    p.setPlain(kMix, 30.0);
    EXPECT_TRUE(handler.restarts.empty());
  }
}
