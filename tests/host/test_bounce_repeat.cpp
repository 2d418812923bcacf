// Bounces repeat: after a restart in any of the orders hosts use, the same
// input gives the same output sample for sample, whatever the instance went
// through before, for every factory program.
#include <functional>

#include "tests/host/vst3_test_host.h"

using namespace Steinberg;
using vst3_test::Buffers;
using vst3_test::firstDifference;
using vst3_test::Instance;

namespace {

constexpr Vst::ParamID kProgram = 1000;
constexpr int kBlock = 512;
constexpr int kBounceFrames = 4 * kBlock;

// Blocks of loud noise: the tank rings, the level match settles on a gain.
void play(Instance& p, int blocks, std::uint32_t seed) {
  Buffers b(2, 2, kBlock);
  b.fillNoise(seed, 0.5);
  for (int i = 0; i < blocks; ++i) b.process(p.processor, 0, kBlock);
}

void setup(Instance& p) {
  Vst::ProcessSetup s{Vst::kOffline, Vst::kSample32, kBlock, 48000.0};
  ASSERT_EQ(p.processor->setupProcessing(s), kResultOk);
}

// One bounce: a burst of noise and its tail.
Buffers bounce(Instance& p) {
  Buffers b(2, 2, kBounceFrames);
  b.fillNoise(2024, 0.3);
  for (auto& channel : b.in32) std::fill(channel.begin() + kBlock, channel.end(), 0.f);
  for (int start = 0; start < kBounceFrames; start += kBlock) b.process(p.processor, start, kBlock);
  return b;
}

struct Restart {
  const char* what;
  std::function<void(Instance&)> run;
};

const Restart kRestarts[] = {
    {"stop, deactivate, set up, activate, start",
     [](Instance& p) {
       p.processor->setProcessing(false);
       p.component->setActive(false);
       setup(p);
       p.component->setActive(true);
       p.processor->setProcessing(true);
     }},
    // Some hosts keep calling process on a deactivated plug-in.
    {"deactivate, process on, activate",
     [](Instance& p) {
       p.processor->setProcessing(false);
       p.component->setActive(false);
       play(p, 2, 7);
       p.component->setActive(true);
       p.processor->setProcessing(true);
     }},
    {"set up and activate again without stopping",
     [](Instance& p) {
       setup(p);
       p.component->setActive(true);
     }},
};

}  // namespace

TEST(BounceRepeat, SameInputGivesSameOutputAfterEveryRestartForEveryProgram) {
  for (int program = 0; program < 72; ++program) {
    SCOPED_TRACE("program " + std::to_string(program));
    Instance p;
    ASSERT_EQ(p.controller->setParamNormalized(kProgram, program / 71.0), kResultOk);
    p.start(48000.0, Vst::kSample32, kBlock);
    const Buffers first = bounce(p);
    for (const Restart& restart : kRestarts) {
      play(p, 4, 99u + static_cast<std::uint32_t>(program));
      restart.run(p);
      const Buffers again = bounce(p);
      EXPECT_EQ(firstDifference(first.outF[0], again.outF[0]), -1) << restart.what;
      EXPECT_EQ(firstDifference(first.outF[1], again.outF[1]), -1) << restart.what;
    }
  }
}
