// process(): the sample-accurate split at parameter points, points applied
// after the block, calls without audio, inactive buses and channel layouts.
// Two fresh instances fed the same input produce the same output bit for bit,
// so a split can be compared with the equivalent sequence of shorter calls.
#include "tests/host/vst3_test_host.h"

using namespace Steinberg;
using vst3_test::Buffers;
using vst3_test::firstDifference;
using vst3_test::Instance;
using vuru::ParameterChanges;

namespace {

// Points carry normalized values in 0 to 1, while plain() and setPlain() use the parameter's own
// scale: Mix sent as 0.9 reads back as 90.0.
constexpr Vst::ParamID kMix = 11;
constexpr Vst::ParamID kWidth = 25;
constexpr Vst::ParamID kSpringCrash = 27;
constexpr int kBlock = 256;
// Each input below is filled from this one seed, so that two instances hear the same noise and a
// difference in output can only come from the calls and their points.
constexpr std::uint32_t kSeed = 77;

// The offset counts from the start of the call that carries the point, not from the start of the
// buffers: offset 100 in a call starting at 0 and offset 0 in a call starting at 100 mean the same
// frame.
struct Point {
  Vst::ParamID id;
  int32 offset;
  double value;
};

// A failed ASSERT_TRUE leaves this helper only, not the test that called it; the test then goes on
// with the points added so far.
void addPoints(ParameterChanges& changes, std::initializer_list<Point> points) {
  for (const Point& p : points) ASSERT_TRUE(changes.add(p.id, p.offset, p.value));
}

// Frames [0, frames) of a fresh instance with `calls` of (start, length, points).
struct Call {
  // The start is a frame in the shared buffers, so consecutive calls have to line up: (0, 100) is
  // followed by (100, 156) to fill 256 frames.
  int start, length;
  std::vector<Point> points;
};

// One instance takes all the calls in order, so reverb tails and parameter values carry over from
// call to call, as they do inside a single long block. The calls must stay within the frames the
// buffers hold.
Buffers render(const std::vector<Call>& calls, int frames = kBlock) {
  Instance p;
  p.start();
  Buffers b(2, 2, frames);
  b.fillNoise(kSeed);
  for (const Call& c : calls) {
    // A new list for each call keeps the points of one call from being sent again with the next.
    ParameterChanges changes;
    for (const Point& pt : c.points) changes.add(pt.id, pt.offset, pt.value);
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot be used
    // in a function that returns Buffers.
    EXPECT_EQ(b.process(p.processor, c.start, c.length, &changes), kResultOk);
  }
  return b;
}

}  // namespace

TEST(ProcessSplit, PointInsideTheBlockSplitsItIntoTwoCalls) {
  const Buffers split = render({{0, kBlock, {{kMix, 100, 1.0}}}});
  // The point at frame 100 becomes offset 0 of a second call of 156 frames, since 100 + 156 = 256.
  const Buffers twoCalls = render({{0, 100, {}}, {100, 156, {{kMix, 0, 1.0}}}});
  // Without this render the test would also pass if points were ignored, as both renders above
  // would then be equal.
  const Buffers unchanged = render({{0, kBlock, {}}});
  for (int c = 0; c < 2; ++c) {
    // A result of -1 means that no frame differs.
    EXPECT_EQ(firstDifference(split.outF[c], twoCalls.outF[c]), -1) << "channel " << c;
    // The new mix takes effect exactly at frame 100.
    EXPECT_EQ(firstDifference(split.outF[c], unchanged.outF[c]), 100) << "channel " << c;
  }
}

TEST(ProcessSplit, PointsAtTheSameOffsetMakeOneSplitAndOffsetZeroComesFirst) {
  const Buffers together = render({{0, kBlock, {{kMix, 40, 1.0}, {kWidth, 40, 0.0}}}});
  // Both points arrive at the start of the second call, so the reference is cut once, at 40, and
  // its second part has 256 - 40 = 216 frames.
  const Buffers twoCalls = render({{0, 40, {}}, {40, kBlock - 40, {{kMix, 0, 1.0}, {kWidth, 0, 0.0}}}});
  EXPECT_EQ(firstDifference(together.outF[0], twoCalls.outF[0]), -1);
  EXPECT_EQ(firstDifference(together.outF[1], twoCalls.outF[1]), -1);

  // A point at offset 0 acts before any audio, like a value set beforehand.
  const Buffers atZero = render({{0, kBlock, {{kMix, 0, 1.0}}}});
  Instance p;
  p.start();
  // The value goes in through the controller, without any queue, before the first call; the point
  // at offset 0 has to give the same first frame.
  ASSERT_EQ(p.controller->setParamNormalized(kMix, 1.0), kResultOk);
  Buffers before(2, 2, kBlock);
  before.fillNoise(kSeed);
  before.process(p.processor, 0, kBlock);
  EXPECT_EQ(firstDifference(atZero.outF[0], before.outF[0]), -1);
  EXPECT_EQ(firstDifference(atZero.outF[1], before.outF[1]), -1);
}

TEST(ProcessSplit, PointsInTwoQueuesEachLandOnTheirOwnSample) {
  // The same two points, queued in either order: Mix at 40, Width at 100.
  const Buffers threeCalls = render({{0, 40, {}}, {40, 60, {{kMix, 0, 1.0}}}, {100, kBlock - 100, {{kWidth, 0, 0.0}}}});
  // This render shares the Mix change at 40, so whatever sets it apart from the full block comes
  // from Width alone.
  const Buffers mixOnly = render({{0, kBlock, {{kMix, 40, 1.0}}}});
  const std::vector<Point> orders[] = {{{kMix, 40, 1.0}, {kWidth, 100, 0.0}}, {{kWidth, 100, 0.0}, {kMix, 40, 1.0}}};
  for (const std::vector<Point>& points : orders) {
    SCOPED_TRACE(points.front().id == kMix ? "Mix queued first" : "Width queued first");
    const Buffers oneBlock = render({{0, kBlock, points}});
    for (int c = 0; c < 2; ++c) {
      EXPECT_EQ(firstDifference(oneBlock.outF[c], threeCalls.outF[c]), -1) << "channel " << c;
    }
    // The width change is heard from frame 100 on, not earlier and not later.
    const int widthFrom = std::min(firstDifference(oneBlock.outF[0], mixOnly.outF[0]),
                                   firstDifference(oneBlock.outF[1], mixOnly.outF[1]));
    // Both channels have to change: one without a difference gives -1, which std::min prefers to
    // 100, and the check would fail.
    EXPECT_EQ(widthFrom, 100);
  }
}

TEST(ProcessSplit, EveryPointOfAQueueSplitsAtItsOwnSample) {
  // Mix moves three times, Width once at a sample Mix also moves on.
  const Buffers oneBlock =
      render({{0, kBlock, {{kMix, 40, 1.0}, {kMix, 120, 0.2}, {kMix, 200, 0.7}, {kWidth, 120, 0.0}}}});
  // The cuts at 40, 120 and 200 give parts of 40, 80, 80 and 56 frames. Mix and Width meet at 120,
  // so they share one call there.
  const Buffers calls = render({{0, 40, {}},
                                {40, 80, {{kMix, 0, 1.0}}},
                                {120, 80, {{kMix, 0, 0.2}, {kWidth, 0, 0.0}}},
                                {200, kBlock - 200, {{kMix, 0, 0.7}}}});
  // Mix stays at 1.0 here after frame 40, so the first difference from the full block must be at
  // 120, where the second Mix point and the Width point land.
  const Buffers firstOnly = render({{0, kBlock, {{kMix, 40, 1.0}}}});
  for (int c = 0; c < 2; ++c) {
    EXPECT_EQ(firstDifference(oneBlock.outF[c], calls.outF[c]), -1) << "channel " << c;
  }
  EXPECT_EQ(std::min(firstDifference(oneBlock.outF[0], firstOnly.outF[0]),
                     firstDifference(oneBlock.outF[1], firstOnly.outF[1])),
            120);
}

TEST(ProcessSplit, PointsAtOrBeyondTheBlockEndApplyAfterTheBlock) {
  // The frames of the block are 0 to 255, so 256 is the first offset outside it and 756 lies well
  // beyond.
  for (int offset : {kBlock, kBlock + 500}) {
    SCOPED_TRACE(offset);
    Instance p;
    p.start();
    Buffers b(2, 2, kBlock);
    b.fillNoise(kSeed);
    ParameterChanges changes;
    addPoints(changes, {{kMix, offset, 1.0}});
    ASSERT_EQ(b.process(p.processor, 0, kBlock, &changes), kResultOk);
    const Buffers unchanged = render({{0, kBlock, {}}});
    // The late point must leave the audio of this block untouched.
    EXPECT_EQ(firstDifference(b.outF[0], unchanged.outF[0]), -1);
    // The value must still be stored. A point that was simply thrown away would pass the audio
    // check above and fail here.
    EXPECT_DOUBLE_EQ(p.plain(kMix), 100.0);
  }
}

TEST(ProcessSplit, QueuesBeyondThe32ndApplyAfterTheBlockInOrder) {
  // 32 queues for ids the plug-in ignores, then Spring Crash switched on and
  // off again inside the block: applied after the block, both points in
  // order, so the crash is heard from the next call on.
  auto withQueues = [](bool crashQueue) {
    Instance p;
    p.start();
    // Two blocks long: the first call carries the queues, the second has no points and shows what
    // they left behind.
    Buffers b(2, 2, 2 * kBlock);
    b.fillNoise(kSeed);
    ParameterChanges changes;
    // Ids 500 to 531 make 32 queues, which puts Spring Crash in the 33rd. They are sent in both
    // renders, so only the crash queue differs.
    for (Vst::ParamID id = 500; id < 532; ++id) changes.add(id, 0, 0.5);
    if (crashQueue) {
      changes.add(kSpringCrash, 10, 1.0);
      changes.add(kSpringCrash, 20, 0.0);
    }
    // Both crash points have the same id and share a queue, hence 33 and not 34.
    EXPECT_EQ(changes.getParameterCount(), crashQueue ? 33 : 32);
    b.process(p.processor, 0, kBlock, &changes);
    // Off was the last point, so the stored value is 0.0 with or without the crash queue; only the
    // sound of the next call can show that the on point was applied too.
    EXPECT_DOUBLE_EQ(p.plain(kSpringCrash), 0.0);
    b.process(p.processor, kBlock, kBlock);
    return b;
  };
  const Buffers late = withQueues(true);
  const Buffers none = withQueues(false);
  const int diff = firstDifference(late.outF[0], none.outF[0]);
  // Frames 0 to 255 belong to the call that carried the queues, so the first difference may come
  // at frame 256 at the earliest.
  EXPECT_GE(diff, kBlock) << "the 33rd queue must not act inside the block";
  EXPECT_NE(diff, -1) << "the crash of the 33rd queue must be heard after the block";
}

TEST(ProcessSplit, CallWithoutAudioAppliesEachQueuesLastValueOnly) {
  // Crash on then off: with only the last value applied there is no crash.
  Instance p;
  p.start();
  Buffers b(2, 2, 2 * kBlock);
  b.fillNoise(kSeed);
  ParameterChanges changes;
  // The offsets 1 and 5 lie outside a call of zero frames, yet the last point of each queue has to
  // count.
  addPoints(changes, {{kSpringCrash, 0, 1.0}, {kSpringCrash, 1, 0.0}, {kMix, 0, 0.2}, {kMix, 5, 0.9}});
  ASSERT_EQ(b.process(p.processor, 0, 0, &changes), kResultOk);
  EXPECT_DOUBLE_EQ(p.plain(kMix), 90.0);
  EXPECT_DOUBLE_EQ(p.plain(kSpringCrash), 0.0);
  // The call without audio used up no input, so this one starts at frame 0 like the reference
  // below.
  b.process(p.processor, 0, kBlock);

  Instance q;
  q.start();
  // The reference gets the final Mix value directly and never sees a crash request.
  q.setPlain(kMix, 90.0);
  Buffers ref(2, 2, 2 * kBlock);
  ref.fillNoise(kSeed);
  ref.process(q.processor, 0, kBlock);
  EXPECT_EQ(firstDifference(b.outF[0], ref.outF[0]), -1);

  // The same points in a call with audio do strike the tank.
  Instance r;
  r.start();
  Buffers struck(2, 2, 2 * kBlock);
  struck.fillNoise(kSeed);
  ParameterChanges crash;
  // Mix is already 0.9 from the first frame, as in the reference, so a difference can only come
  // from the crash. This shows that the equality above is not due to a crash nobody could hear.
  addPoints(crash, {{kSpringCrash, 0, 1.0}, {kSpringCrash, 1, 0.0}, {kMix, 0, 0.9}});
  struck.process(r.processor, 0, kBlock, &crash);
  EXPECT_NE(firstDifference(struck.outF[0], ref.outF[0]), -1);
}

TEST(ProcessSplit, CallWithoutOutputBusesStillAppliesTheLastValues) {
  Instance p;
  p.start();
  ParameterChanges changes;
  addPoints(changes, {{kMix, 0, 0.1}, {kMix, 100, 0.7}});
  Vst::ProcessData data;
  // The call announces 256 frames but has nowhere to write them, so it counts as one without
  // audio: the last Mix point, 0.7, is what remains.
  data.numSamples = kBlock;
  data.numOutputs = 0;
  data.outputs = nullptr;
  data.inputParameterChanges = &changes;
  ASSERT_EQ(p.processor->process(data), kResultOk);
  EXPECT_DOUBLE_EQ(p.plain(kMix), 70.0);
}

TEST(ProcessSplit, InactiveOutputBusChangesNothing) {
  Instance p;
  p.start();
  // Unlike a call without output buses, a call on an inactive output bus must not even apply the
  // points, so the old value is kept for comparison.
  const double mixBefore = p.plain(kMix);
  ASSERT_EQ(p.component->activateBus(Vst::kAudio, Vst::kOutput, 0, false), kResultOk);
  Buffers b(2, 2, kBlock);
  b.fillNoise(kSeed);
  // Each sample starts at 7.0, so any write to the outputs, zeros included, would show.
  b.fillOutputs(7.0);
  ParameterChanges changes;
  addPoints(changes, {{kMix, 0, 1.0}, {kMix, 100, 0.5}});
  ASSERT_EQ(b.process(p.processor, 0, kBlock, &changes), kResultOk);
  EXPECT_DOUBLE_EQ(p.plain(kMix), mixBefore);
  for (int c = 0; c < 2; ++c) {
    for (int i = 0; i < kBlock; ++i) ASSERT_EQ(b.out32(c, i), 7.0f);
  }
}

TEST(ProcessSplit, InactiveInputBusFeedsSilence) {
  Instance p;
  p.start();
  ASSERT_EQ(p.component->activateBus(Vst::kAudio, Vst::kInput, 0, false), kResultOk);
  Buffers b(2, 2, kBlock);
  // The noise is handed over all the same; the processor has to ignore it because the bus is off.
  b.fillNoise(kSeed);
  b.process(p.processor, 0, kBlock);

  Instance q;
  q.start();
  Buffers silent(2, 2, kBlock);
  silent.process(q.processor, 0, kBlock);
  EXPECT_EQ(firstDifference(b.outF[0], silent.outF[0]), -1);
  EXPECT_EQ(firstDifference(b.outF[1], silent.outF[1]), -1);
}

TEST(ProcessSplit, MonoOutputIsTheAverageOfTheStereoOutput) {
  Vst::SpeakerArrangement mono = Vst::SpeakerArr::kMono;
  Vst::SpeakerArrangement stereo = Vst::SpeakerArr::kStereo;
  Instance m;
  // The arrangement is chosen before start() in both instances, and both take the same mono noise,
  // so they differ in their output width only.
  ASSERT_EQ(m.processor->setBusArrangements(&mono, 1, &mono, 1), kResultTrue);
  m.start();
  Buffers one(1, 1, kBlock);
  one.fillNoise(kSeed);
  one.process(m.processor, 0, kBlock);

  Instance s;
  ASSERT_EQ(s.processor->setBusArrangements(&mono, 1, &stereo, 1), kResultTrue);
  s.start();
  Buffers two(1, 2, kBlock);
  two.fillNoise(kSeed);
  two.process(s.processor, 0, kBlock);
  double energy = 0.0;
  for (int i = 0; i < kBlock; ++i) {
    // The small tolerance below allows for the rounding of this average in float.
    const float average = (two.out32(0, i) + two.out32(1, i)) * 0.5f;
    ASSERT_NEAR(one.out32(0, i), average, 1e-6f) << "frame " << i;
    energy += average * average;
  }
  // Two silent outputs would also match, so some sound is required.
  EXPECT_GT(energy, 0.0);
}

TEST(ProcessSplit, ChannelsBeyondTheSecondAreZeroed) {
  Instance p;
  p.start();
  // The bus is still arranged as stereo; only the buffers handed over have six channels.
  Buffers six(2, 6, kBlock);
  six.fillNoise(kSeed);
  // With 7.0 in place beforehand, the extra channels can only end up as zero if the processor
  // writes them.
  six.fillOutputs(7.0);
  ParameterChanges changes;
  // The point splits the block at 100, so the zeros have to reach all 256 frames and not just one
  // of the two parts.
  addPoints(changes, {{kMix, 100, 1.0}});
  ASSERT_EQ(six.process(p.processor, 0, kBlock, &changes), kResultOk);
  for (int c = 2; c < 6; ++c) {
    for (int i = 0; i < kBlock; ++i) ASSERT_EQ(six.out32(c, i), 0.0f) << "channel " << c << " frame " << i;
  }
  const Buffers stereo = render({{0, kBlock, {{kMix, 100, 1.0}}}});
  EXPECT_EQ(firstDifference(six.outF[0], stereo.outF[0]), -1);
  EXPECT_EQ(firstDifference(six.outF[1], stereo.outF[1]), -1);
}

TEST(ProcessSplit, MissingFirstOutputChannelEndsTheCall) {
  Instance p;
  p.start();
  Buffers b(2, 2, kBlock);
  b.fillNoise(kSeed);
  b.fillOutputs(7.0);
  // The process data is put together by hand here to get a null pointer for the first channel next
  // to a valid second one.
  float* outs[2] = {nullptr, b.outF[1].data()};
  float* ins[2] = {b.in32[0].data(), b.in32[1].data()};
  Vst::AudioBusBuffers inBus{};
  inBus.numChannels = 2;
  inBus.channelBuffers32 = ins;
  Vst::AudioBusBuffers outBus{};
  outBus.numChannels = 2;
  outBus.channelBuffers32 = outs;
  Vst::ProcessData data;
  data.numSamples = kBlock;
  data.numInputs = 1;
  data.numOutputs = 1;
  data.inputs = &inBus;
  data.outputs = &outBus;
  ASSERT_EQ(p.processor->process(data), kResultOk);
  // The second channel could have been written, but the call has to end before touching it and
  // still report success.
  for (int i = 0; i < kBlock; ++i) ASSERT_EQ(b.out32(1, i), 7.0f);
}

TEST(ProcessSplit, SixtyFourBitOutputMatchesThirtyTwoBitToFloatPrecision) {
  Instance p32;
  p32.start(48000.0, Vst::kSample32);
  Instance p64;
  p64.start(48000.0, Vst::kSample64);
  Buffers b32(2, 2, 4 * kBlock);
  Buffers b64(2, 2, 4 * kBlock, true);
  b32.fillNoise(kSeed);
  b64.fillNoise(kSeed);
  for (int block = 0; block < 4; ++block) {
    ParameterChanges c32;
    ParameterChanges c64;
    // The point falls at frame 256 + 60 = 316, so the comparison also covers a split block and the
    // blocks that follow it.
    if (block == 1) {
      c32.add(kMix, 60, 0.9);
      c64.add(kMix, 60, 0.9);
    }
    b32.process(p32.processor, block * kBlock, kBlock, &c32);
    b64.process(p64.processor, block * kBlock, kBlock, &c64);
  }
  double peak = 0.0;
  for (int c = 0; c < 2; ++c) {
    for (int i = 0; i < 4 * kBlock; ++i) {
      // The two widths round differently, so they are compared within a tolerance and not bit for
      // bit.
      ASSERT_NEAR(b64.out64(c, i), b32.out32(c, i), 2e-6) << "channel " << c << " frame " << i;
      peak = std::max(peak, std::abs(b64.out64(c, i)));
    }
  }
  // Guards against two silent outputs passing as a match.
  EXPECT_GT(peak, 0.01);
}
