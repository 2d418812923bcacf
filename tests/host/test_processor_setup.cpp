// Buses, arrangements, processing setup, latency and tail reports.
#include "tests/host/vst3_test_host.h"

using namespace Steinberg;
using vst3_test::Instance;
namespace Arr = Vst::SpeakerArr;

namespace {

// In the tail cases below, plain value 0 is the circuit alone, 1 the spring and 2 the plate.
constexpr Vst::ParamID kRoutingMode = 0;
constexpr Vst::ParamID kReverbDecay = 5;
constexpr Vst::ParamID kZeroLatency = 13;
constexpr Vst::ParamID kPreDelay = 23;
// At 0 the manual pre-delay applies; the other steps are note lengths taken from the tempo, such
// as 4 for 1/16 and 8 for 1/4 in the tail cases.
constexpr Vst::ParamID kPreDelaySync = 24;

// Cuts each 16-bit unit down to a char, which is right for ASCII names such as the bus names here.
// The string must not be null and must end with a zero.
std::string narrow(const char16* s) {
  std::string out;
  for (; *s != 0; ++s) out += static_cast<char>(*s);
  return out;
}

}  // namespace

TEST(ProcessorSetup, OffersOneStereoAudioBusEachWayAndNoEvents) {
  Instance p;
  EXPECT_EQ(p.component->getBusCount(Vst::kAudio, Vst::kInput), 1);
  EXPECT_EQ(p.component->getBusCount(Vst::kAudio, Vst::kOutput), 1);
  EXPECT_EQ(p.component->getBusCount(Vst::kEvent, Vst::kInput), 0);
  EXPECT_EQ(p.component->getBusCount(Vst::kEvent, Vst::kOutput), 0);
  for (auto dir : {Vst::kInput, Vst::kOutput}) {
    Vst::BusInfo info{};
    ASSERT_EQ(p.component->getBusInfo(Vst::kAudio, dir, 0, info), kResultOk);
    EXPECT_EQ(info.mediaType, Vst::kAudio);
    EXPECT_EQ(info.direction, dir);
    EXPECT_EQ(info.channelCount, 2);
    EXPECT_EQ(narrow(info.name), dir == Vst::kInput ? "Audio Input" : "Audio Output");
    EXPECT_EQ(info.busType, Vst::kMain);
    EXPECT_EQ(info.flags, static_cast<uint32>(Vst::BusInfo::kDefaultActive));
    // There is one audio bus each way, so index 1 is the first invalid one; for events even index
    // 0 is invalid.
    EXPECT_EQ(p.component->getBusInfo(Vst::kAudio, dir, 1, info), kInvalidArgument);
    EXPECT_EQ(p.component->getBusInfo(Vst::kEvent, dir, 0, info), kInvalidArgument);
    EXPECT_EQ(p.component->activateBus(Vst::kAudio, dir, 1, true), kInvalidArgument);
    EXPECT_EQ(p.component->activateBus(Vst::kEvent, dir, 0, true), kInvalidArgument);
  }
  TUID cid;
  // The component names no separate controller class.
  EXPECT_EQ(p.component->getControllerClassId(cid), kNoInterface);
  void* ctx = nullptr;
  ASSERT_EQ(p.component->queryInterface(Vst::IProcessContextRequirements::iid, &ctx), kResultOk);
  EXPECT_EQ(static_cast<Vst::IProcessContextRequirements*>(ctx)->getProcessContextRequirements(), 64u);
  // queryInterface added a reference, which has to be given back.
  static_cast<Vst::IProcessContextRequirements*>(ctx)->release();
}

TEST(ProcessorSetup, AcceptsOnlyStereoAndMonoPairings) {
  struct Case {
    Vst::SpeakerArrangement in, out;
    int32 numIns, numOuts;
    bool accepted;
  } cases[] = {
      {Arr::kStereo, Arr::kStereo, 1, 1, true},   {Arr::kMono, Arr::kStereo, 1, 1, true},
      {Arr::kMono, Arr::kMono, 1, 1, true},       {Arr::kStereo, Arr::kMono, 1, 1, false},
      {Arr::k51, Arr::k51, 1, 1, false},          {Arr::kStereo, Arr::k51, 1, 1, false},
      {Arr::kStereo, Arr::kStereo, 2, 1, false},  {Arr::kStereo, Arr::kStereo, 1, 0, false},
      {Arr::kEmpty, Arr::kStereo, 1, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.in << " -> " << c.out << " (" << c.numIns << "," << c.numOuts << ")");
    // A fresh instance for each case, so that after a refusal the arrangement must still be the
    // stereo default and not one left by an earlier case.
    Instance p;
    // Two entries each, so that the case announcing two input buses still points at valid data.
    Vst::SpeakerArrangement ins[2] = {c.in, c.in};
    Vst::SpeakerArrangement outs[2] = {c.out, c.out};
    EXPECT_EQ(p.processor->setBusArrangements(ins, c.numIns, outs, c.numOuts), c.accepted ? kResultTrue : kResultFalse);
    Vst::SpeakerArrangement in = 0;
    Vst::SpeakerArrangement out = 0;
    ASSERT_EQ(p.processor->getBusArrangement(Vst::kInput, 0, in), kResultOk);
    ASSERT_EQ(p.processor->getBusArrangement(Vst::kOutput, 0, out), kResultOk);
    // A refused pairing stores nothing.
    EXPECT_EQ(in, c.accepted ? c.in : Arr::kStereo);
    EXPECT_EQ(out, c.accepted ? c.out : Arr::kStereo);
    Vst::BusInfo info{};
    p.component->getBusInfo(Vst::kAudio, Vst::kOutput, 0, info);
    // Only an accepted mono output reports one channel. The refused stereo to mono pairing leaves
    // the bus at two.
    EXPECT_EQ(info.channelCount, c.accepted && c.out == Arr::kMono ? 1 : 2);
  }
  Instance p;
  Vst::SpeakerArrangement arr = Arr::kStereo;
  // One input bus is announced without an array to read it from; this must be refused, not
  // dereferenced.
  EXPECT_EQ(p.processor->setBusArrangements(nullptr, 1, &arr, 1), kResultFalse);
  EXPECT_EQ(p.processor->getBusArrangement(Vst::kOutput, 1, arr), kInvalidArgument);
}

TEST(ProcessorSetup, RoutesInputChannelsToTheSameOutputChannel) {
  Instance p;
  // Channel 1 and not 0, because the result struct starts zeroed: a channel 0 would look right
  // even if nothing had been written.
  Vst::RoutingInfo in{Vst::kAudio, 0, 1};
  Vst::RoutingInfo out{};
  ASSERT_EQ(p.component->getRoutingInfo(in, out), kResultOk);
  EXPECT_EQ(out.mediaType, Vst::kAudio);
  EXPECT_EQ(out.busIndex, 0);
  EXPECT_EQ(out.channel, 1);
  Vst::RoutingInfo event{Vst::kEvent, 0, 0};
  EXPECT_EQ(p.component->getRoutingInfo(event, out), kNotImplemented);
  Vst::RoutingInfo otherBus{Vst::kAudio, 1, 0};
  EXPECT_EQ(p.component->getRoutingInfo(otherBus, out), kNotImplemented);
}

TEST(ProcessorSetup, ChecksSampleSizesAndRates) {
  Instance p;
  EXPECT_EQ(p.processor->canProcessSampleSize(Vst::kSample32), kResultTrue);
  EXPECT_EQ(p.processor->canProcessSampleSize(Vst::kSample64), kResultTrue);
  // The two valid sizes are 0 and 1, so 2 is the first value past them.
  EXPECT_EQ(p.processor->canProcessSampleSize(2), kResultFalse);
  // NaN has its own case because a plain test for a rate at or below zero is false for it and
  // would let it through. The last case pairs a good rate with a bad sample size.
  struct Case {
    double rate;
    int32 size;
    tresult expected;
  } cases[] = {{44100.0, Vst::kSample32, kResultOk}, {96000.0, Vst::kSample64, kResultOk},
               {0.0, Vst::kSample32, kInvalidArgument}, {-48000.0, Vst::kSample32, kInvalidArgument},
               {std::nan(""), Vst::kSample32, kInvalidArgument}, {48000.0, 7, kInvalidArgument}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    Vst::ProcessSetup setup{Vst::kRealtime, c.size, 512, c.rate};
    EXPECT_EQ(p.processor->setupProcessing(setup), c.expected);
  }
  EXPECT_EQ(p.component->setIoMode(Vst::kAdvanced), kResultOk);
}

TEST(ProcessorSetup, LatencyFollowsRateAndZeroLatencyMode) {
  struct Case {
    double rate;
    bool zeroLatency;
    // In samples, not time: the same 114 is expected from 44.1 to 60 kHz, 95 from 88.2 to 120 kHz
    // and 0 from 176.4 kHz up. Zero-latency mode brings both nonzero figures down to 0.
    uint32 latency;
  } cases[] = {{44100.0, false, 114}, {48000.0, false, 114}, {60000.0, false, 114}, {88200.0, false, 95},
               {96000.0, false, 95},  {120000.0, false, 95}, {176400.0, false, 0},  {192000.0, false, 0},
               {48000.0, true, 0},    {96000.0, true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << (c.zeroLatency ? " zero-latency" : ""));
    Instance p;
    p.start(c.rate);
    // The mode is set after start(), so the report has to follow a change on an instance that is
    // already set up.
    p.setPlain(kZeroLatency, c.zeroLatency ? 1.0 : 0.0);
    EXPECT_EQ(p.processor->getLatencySamples(), c.latency);
  }
}

// The expected tail is the rate times the seconds of decay plus pre-delay. For the spring with 2 s
// and 250 ms at 48 kHz that is 2.25 * 48000 = 108000. The circuit alone ignores both settings and
// gives 0.15 * 48000 = 7200.
TEST(ProcessorSetup, TailCoversDecayAndPreDelay) {
  struct Case {
    double rate;
    // With sync on, the note length replaces the manual pre-delay: 1/4 at 120 BPM is 500 ms, so
    // 2.5 * 48000 = 120000, although 250 ms is set by hand.
    double routing, decay, preDelayMs, sync;
    // If 400 BPM were taken, a quarter would last 150 ms and the tail would be 2.15 * 48000 =
    // 103200. The expected 120000 shows that the starting tempo of 120 BPM stays in force.
    double tempo;  // sent in a process context; 0: none
    uint32 tail;
  } cases[] = {
      {48000.0, 0, 4.0, 100.0, 0, 0, 7200},                 // circuit alone: 0.15 s
      {96000.0, 0, 4.0, 100.0, 0, 0, 14400},
      {48000.0, 2, 4.0, 0.0, 0, 0, 192000},                  // plate: decay
      {48000.0, 1, 2.0, 250.0, 0, 0, 108000},                // spring: decay + manual pre-delay
      {48000.0, 2, 2.0, 250.0, 8, 120.0, 120000},            // 1/4 at 120 BPM: 500 ms
      {48000.0, 2, 2.0, 250.0, 4, 60.0, 108000},             // 1/16 at 60 BPM: 250 ms
      {48000.0, 2, 2.0, 0.0, 8, 400.0, 120000},              // 400 BPM is ignored: still 120 BPM
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "routing " << c.routing << " decay " << c.decay << " sync " << c.sync
                                    << " tempo " << c.tempo);
    Instance p;
    p.start(c.rate);
    p.setPlain(kRoutingMode, c.routing);
    p.setPlain(kReverbDecay, c.decay);
    p.setPlain(kPreDelay, c.preDelayMs);
    p.setPlain(kPreDelaySync, c.sync);
    // The tempo reaches the plug-in only with a process call, so one short block is run before the
    // tail is read. Without a tempo in the case, no block is needed.
    if (c.tempo > 0.0) {
      vst3_test::Buffers b(2, 2, 64);
      Vst::ProcessContext ctx{};
      // The flag marks the tempo field as filled in; a tempo without it does not count as given.
      ctx.state = Vst::ProcessContext::kTempoValid;
      ctx.sampleRate = c.rate;
      ctx.tempo = c.tempo;
      ASSERT_EQ(b.process(p.processor, 0, 64, nullptr, &ctx), kResultOk);
    }
    EXPECT_EQ(p.processor->getTailSamples(), c.tail);
  }
}
