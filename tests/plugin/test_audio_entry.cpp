/*
 * Drives the 32-bit and 64-bit audio entries with seeded noise and checks chunking, bypass,
 * channel fallbacks, rejected calls and the hand-over of parameters to the engine. The typed tests
 * run once for float and once for double, with overloads choosing the matching entry. Where no
 * closed formula exists, the expected output comes from a second instance fed equivalent input,
 * and the samples must match exactly. Order matters for bypass: a value stored before prepare is
 * settled from the first sample, while one stored afterwards starts a crossfade.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "instance_support.h"

namespace varnholt::plugin {
namespace {

using testing::makeInstance;

// The fill value serves as a marker: tests that expect untouched buffers choose one outside the
// noise range.
template <typename T>
struct Stereo {
    std::vector<T> l, r;
    explicit Stereo(size_t n, T fill = T(0)) : l(n, fill), r(n, fill) {}
};

// The same seed repeats the same signal, which the comparisons between two instances depend on.
// Draws are made in double, left then right, and cast afterwards, so both sample types start from
// the same sequence.
template <typename T>
Stereo<T> noise(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> d(-0.5, 0.5);
    Stereo<T> s(n);
    for (size_t i = 0; i < n; ++i) {
        s.l[i] = static_cast<T>(d(rng));
        s.r[i] = static_cast<T>(d(rng));
    }
    return s;
}

// The overloads let the templates below select the entry by sample type. The same offset applies
// to input and output, and start + n must stay within both buffers.
void process(VarnholtPluginInstance& inst, const Stereo<float>& in, Stereo<float>& out, size_t start, size_t n) {
    inst.processAudio32(in.l.data() + start, in.r.data() + start, out.l.data() + start, out.r.data() + start, 2, 2,
                        static_cast<int32_t>(n));
}
void process(VarnholtPluginInstance& inst, const Stereo<double>& in, Stereo<double>& out, size_t start, size_t n) {
    inst.processAudio64(in.l.data() + start, in.r.data() + start, out.l.data() + start, out.r.data() + start, 2, 2,
                        static_cast<int32_t>(n));
}

// Runs `in` through the instance in calls of the given lengths.
template <typename T>
Stereo<T> run(VarnholtPluginInstance& inst, const Stereo<T>& in, const std::vector<size_t>& calls) {
    Stereo<T> out(in.l.size());
    size_t pos = 0;
    for (size_t n : calls) {
        process(inst, in, out, pos, n);
        pos += n;
    }
    // If the call lengths did not add up to the input, the tail of the output would keep its zero
    // fill and could be mistaken for silence.
    EXPECT_EQ(pos, in.l.size());
    return out;
}

// An instance that is fully bypassed and settled from the first sample.
std::unique_ptr<VarnholtPluginInstance> bypassedInstance(bool zeroLatency) {
    auto inst = std::make_unique<VarnholtPluginInstance>();
    // Stored before prepare, which snaps the crossfade to the stored bypass value; stored later,
    // it would begin a ramp.
    inst->storePlainValue(kParamMasterBypass, 1.0);
    inst->storePlainValue(kParamZeroLatency, zeroLatency ? 1.0 : 0.0);
    inst->prepare(48000.0);
    return inst;
}

template <typename T>
class AudioEntry : public ::testing::Test {};
using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(AudioEntry, SampleTypes);

TYPED_TEST(AudioEntry, LongCallIsChunkedLikeHostBlocksOf2048) {
    const auto in = noise<TypeParam>(5000, 1);
    auto whole = makeInstance();
    auto split = makeInstance();
    // Bypass engaged before the call: the crossfade runs across the chunk edges too.
    whole->storePlainValue(kParamMasterBypass, 1.0);
    split->storePlainValue(kParamMasterBypass, 1.0);
    // The 5000 samples should be cut internally into 2048 + 2048 + 904, the very calls made on the
    // second instance.
    const auto a = run(*whole, in, {5000});
    const auto b = run(*split, in, {2048, 2048, 904});
    EXPECT_EQ(a.l, b.l);
    EXPECT_EQ(a.r, b.r);
    // Equal samples alone would not show that the counter, the meters and the crossfade also
    // advanced alike.
    EXPECT_EQ(whole->engine.sampleCounter, split->engine.sampleCounter);
    EXPECT_EQ(whole->engine.meterOutL, split->engine.meterOutL);
    EXPECT_EQ(whole->engine.overallOutputPeak, split->engine.overallOutputPeak);
    EXPECT_EQ(whole->bypassGain, split->bypassGain);
}

TYPED_TEST(AudioEntry, EngineSeesChunksOfAtMost2048Samples) {
    // The engine publishes its display snapshot at the end of a block once 800
    // samples have gathered; a shorter block is counted towards the next one.
    // A 4500-sample call in chunks of 2048, 2048 and 404 therefore leaves
    // exactly 404 samples pending.
    auto inst = makeInstance();
    run(*inst, noise<TypeParam>(4500, 16), {4500});
    EXPECT_EQ(inst->engine.samplesSincePublish, 4500 - 2 * 2048);
    // 404 + 300 = 704 is still below 800, so nothing is published and the count carries over from
    // one call to the next.
    run(*inst, noise<TypeParam>(300, 17), {300});
    EXPECT_EQ(inst->engine.samplesSincePublish, 704);
}

TYPED_TEST(AudioEntry, FullyBypassedOutputIsTheInputDelayedByTheLatency) {
    const auto in = noise<TypeParam>(5000, 2);
    for (bool zeroLatency : {false, true}) {
        SCOPED_TRACE(zeroLatency ? "zero latency" : "linear phase");
        auto inst = bypassedInstance(zeroLatency);
        // The delay follows the latency mode: 114 samples in linear phase, none in zero latency
        // mode.
        const size_t delay = zeroLatency ? 0 : 114;
        const auto out = run(*inst, in, {5000});  // one call, three chunks
        for (size_t i = 0; i < in.l.size(); ++i) {
            // Until the delay has filled, the output is zero, because nothing was played into the
            // instance before.
            const TypeParam el = i >= delay ? in.l[i - delay] : TypeParam(0);
            const TypeParam er = i >= delay ? in.r[i - delay] : TypeParam(0);
            ASSERT_EQ(out.l[i], el) << i;
            ASSERT_EQ(out.r[i], er) << i;
        }
    }
}

TYPED_TEST(AudioEntry, BypassCrossfadeHasAnEightMillisecondStepAndEndsTimeAligned) {
    const auto in = noise<TypeParam>(24000, 3);
    auto inst = makeInstance();
    run(*inst, noise<TypeParam>(2048, 4), {2048});  // warm, not bypassed
    inst->storePlainValue(kParamMasterBypass, 1.0);

    Stereo<TypeParam> out(in.l.size());
    // 384 samples are 0.008 s at 48000 Hz, one time constant. An exponential approach has then
    // covered 1 - 1/e, about 0.632 of the way.
    process(*inst, in, out, 0, 384);  // 8 ms at 48 kHz
    EXPECT_NEAR(inst->bypassGain, 1.0 - std::exp(-1.0), 1e-3);
    EXPECT_TRUE(inst->bypassRamping);
    // The remaining 23616 samples go in as 23 calls of 1000 and one of 616, which the min
    // supplies.
    for (size_t pos = 384; pos < in.l.size(); pos += 1000) process(*inst, in, out, pos, std::min<size_t>(1000, in.l.size() - pos));
    EXPECT_FALSE(inst->bypassRamping);
    // Exact equality is intended: the ramp has to land on 1.0, since any remainder would mix wet
    // signal into the dry samples compared below.
    EXPECT_EQ(inst->bypassGain, 1.0);
    // Once settled the dry signal comes out exactly, delayed by the reported latency.
    for (size_t i = 12000; i < in.l.size(); ++i) {
        ASSERT_EQ(out.l[i], in.l[i - 114]) << i;
        ASSERT_EQ(out.r[i], in.r[i - 114]) << i;
    }
}

TYPED_TEST(AudioEntry, BypassToggledBetweenSegmentsReversesTheRunningCrossfade) {
    const auto in = noise<TypeParam>(356, 5);
    auto inst = makeInstance();
    Stereo<TypeParam> out(in.l.size());
    // With coefficient c, n samples towards bypass from zero give 1 - (1 - c)^n, and n samples
    // back multiply the gain by (1 - c)^n. With an 8 ms time constant at 48 kHz, 256 samples reach
    // about 0.487, and the next 100 bring that down to about 0.375.
    const double c = inst->bypassRampCoef;
    inst->storePlainValue(kParamMasterBypass, 1.0);
    process(*inst, in, out, 0, 256);
    const double up = 1.0 - std::pow(1.0 - c, 256.0);
    EXPECT_NEAR(inst->bypassGain, up, 1e-9);
    inst->storePlainValue(kParamMasterBypass, 0.0);
    process(*inst, in, out, 256, 100);
    // The return starts from the gain reached so far; a ramp restarted from 1.0 would end too
    // high.
    EXPECT_NEAR(inst->bypassGain, up * std::pow(1.0 - c, 100.0), 1e-9);
    EXPECT_TRUE(inst->bypassRamping);
}

TYPED_TEST(AudioEntry, EngineStandsStillWhileFullyBypassed) {
    auto inst = makeInstance();
    auto burst = noise<TypeParam>(2048, 6);
    run(*inst, burst, {2048});  // set the tank ringing
    inst->storePlainValue(kParamMasterBypass, 1.0);
    inst->prepare(48000.0);  // snaps the crossfade to "bypassed" without running the engine
    // Read after the second prepare, so that whatever prepare does to the engine does not enter
    // the comparison.
    const uint64_t counter = inst->engine.sampleCounter;
    // A copy is needed because the engine updates the displacements in place. The noise burst
    // beforehand gives the tank motion that a running engine would change.
    std::vector<float> displacement(std::begin(inst->engine.tank.modeDisplacement),
                                    std::end(inst->engine.tank.modeDisplacement));
    run(*inst, noise<TypeParam>(6000, 7), {6000});
    EXPECT_EQ(inst->engine.sampleCounter, counter);
    EXPECT_TRUE(std::equal(displacement.begin(), displacement.end(), std::begin(inst->engine.tank.modeDisplacement)));

    inst->storePlainValue(kParamMasterBypass, 0.0);
    run(*inst, noise<TypeParam>(100, 8), {100});
    // Leaving bypass needs the wet signal again, so the engine runs for all 100 samples and counts
    // on from where it stood.
    EXPECT_EQ(inst->engine.sampleCounter, counter + 100);
}

TYPED_TEST(AudioEntry, NonFiniteSampleIsZeroedInItsChannelOnly) {
    const TypeParam bad[] = {std::numeric_limits<TypeParam>::quiet_NaN(), std::numeric_limits<TypeParam>::infinity(),
                             -std::numeric_limits<TypeParam>::infinity()};
    for (TypeParam b : bad) {
        SCOPED_TRACE(b);
        auto in = noise<TypeParam>(600, 9);
        in.r[300] = b;
        // Bypass without latency maps each input sample to the same output index, so the one
        // replaced sample can be checked by position.
        auto dry = bypassedInstance(true);
        const auto out = run(*dry, in, {600});
        EXPECT_EQ(out.r[300], TypeParam(0));
        // The bad value was in the right channel, so the left must come through unchanged, sample
        // 300 included.
        EXPECT_EQ(out.l, in.l);
        for (size_t i = 0; i < in.r.size(); ++i) {
            if (i != 300) {
                ASSERT_EQ(out.r[i], in.r[i]) << i;
            }
        }

        auto wet = makeInstance();
        const auto processed = run(*wet, in, {600});
        // A non-finite value that got into the engine's feedback could persist, so every later
        // sample is checked, in both channels.
        for (size_t i = 0; i < in.r.size(); ++i) ASSERT_TRUE(std::isfinite(processed.l[i]) && std::isfinite(processed.r[i]));
    }
}

TYPED_TEST(AudioEntry, MonoOutputIsTheAverageOfBothChannels) {
    const auto in = noise<TypeParam>(3000, 10);
    auto reference = makeInstance();
    const auto stereo = run(*reference, in, {3000});

    // Three ways a host can ask for mono: both output pointers equal, an output count of one, or a
    // null right pointer.
    enum class Mono { SamePointer, OneChannel, NullRight };
    for (Mono mode : {Mono::SamePointer, Mono::OneChannel, Mono::NullRight}) {
        SCOPED_TRACE(static_cast<int>(mode));
        auto inst = makeInstance();
        // The value 9 lies far outside the noise, so a buffer that was never written is easy to
        // recognise.
        std::vector<TypeParam> outL(3000, TypeParam(9)), outR(3000, TypeParam(9));
        TypeParam* right = mode == Mono::SamePointer ? outL.data() : (mode == Mono::OneChannel ? outR.data() : nullptr);
        const int32_t channels = mode == Mono::OneChannel ? 1 : 2;
        // The branch must be resolved at compile time, because pointers to one sample type do not
        // convert to the other.
        if constexpr (std::is_same_v<TypeParam, float>)
            inst->processAudio32(in.l.data(), in.r.data(), outL.data(), right, 2, channels, 3000);
        else
            inst->processAudio64(in.l.data(), in.r.data(), outL.data(), right, 2, channels, 3000);
        // The average is computed in the sample type itself so that its rounding matches the
        // output exactly.
        for (size_t i = 0; i < outL.size(); ++i)
            ASSERT_EQ(outL[i], (stereo.l[i] + stereo.r[i]) * TypeParam(0.5)) << i;
        if (mode == Mono::OneChannel) {
            // The right pointer is valid here and only the channel count says one, so the count
            // must decide.
            for (TypeParam v : outR) ASSERT_EQ(v, TypeParam(9));  // a second buffer is never written
        }
    }
}

TYPED_TEST(AudioEntry, MissingInputChannelsReadAsSilenceOrACopyOfTheLeft) {
    const auto in = noise<TypeParam>(1000, 11);
    Stereo<TypeParam> dual(1000);
    dual.l = in.l;
    dual.r = in.l;
    auto reference = makeInstance();
    const auto expected = run(*reference, dual, {1000});

    auto mono = makeInstance();
    Stereo<TypeParam> out(1000);
    // The input count is one although the right pointer holds different noise. Matching the dual
    // reference shows that this pointer is ignored and the left channel is used twice.
    if constexpr (std::is_same_v<TypeParam, float>)
        mono->processAudio32(in.l.data(), in.r.data(), out.l.data(), out.r.data(), 1, 2, 1000);
    else
        mono->processAudio64(in.l.data(), in.r.data(), out.l.data(), out.r.data(), 1, 2, 1000);
    EXPECT_EQ(out.l, expected.l);
    EXPECT_EQ(out.r, expected.r);

    // No input at all: the engine is fed silence.
    auto silentRef = makeInstance();
    // The reference is fed zeros, since an engine given silence need not itself output exact
    // zeros.
    const auto silentExpected = run(*silentRef, Stereo<TypeParam>(1000), {1000});
    auto silent = makeInstance();
    Stereo<TypeParam> none(1000);
    if constexpr (std::is_same_v<TypeParam, float>)
        silent->processAudio32(nullptr, nullptr, none.l.data(), none.r.data(), 2, 2, 1000);
    else
        silent->processAudio64(nullptr, nullptr, none.l.data(), none.r.data(), 2, 2, 1000);
    EXPECT_EQ(none.l, silentExpected.l);
    EXPECT_EQ(none.r, silentExpected.r);
}

TYPED_TEST(AudioEntry, InvalidCallsTouchNothing) {
    auto inst = makeInstance();
    // Leaves a gesture waiting, so the end of the test can tell whether a rejected call consumed
    // it.
    inst->postPluck(0.3, 0.3, 1.0);
    const auto in = noise<TypeParam>(64, 12);
    Stereo<TypeParam> out(64, TypeParam(7));
    // Each row breaks one condition: null left output, zero or negative channel count, zero or
    // negative length.
    const struct {
        bool nullOut;
        int32_t channels;
        int32_t samples;
    } cases[] = {{true, 2, 64}, {false, 0, 64}, {false, -1, 64}, {false, 2, 0}, {false, 2, -5}};
    for (const auto& c : cases) {
        TypeParam* l = c.nullOut ? nullptr : out.l.data();
        if constexpr (std::is_same_v<TypeParam, float>)
            inst->processAudio32(in.l.data(), in.r.data(), l, out.r.data(), 2, c.channels, c.samples);
        else
            inst->processAudio64(in.l.data(), in.r.data(), l, out.r.data(), 2, c.channels, c.samples);
    }
    for (size_t i = 0; i < 64; ++i) ASSERT_TRUE(out.l[i] == TypeParam(7) && out.r[i] == TypeParam(7));
    // A rejected call must return before it takes the pending gesture or the snap request;
    // otherwise both would be lost without having been heard.
    EXPECT_TRUE(inst->gestures.pluckPending.load());
    EXPECT_TRUE(inst->engineSnapPending.load());
}

TEST(AudioEntry64, DryPathKeepsDoublePrecision) {
    Stereo<double> in(1000);
    for (size_t i = 0; i < in.l.size(); ++i) {
        // Floats near 0.1 lie about 7.5e-9 apart, while the whole left ramp spans only 1e-9. Any
        // detour through float would flatten it.
        in.l[i] = 0.1 + 1e-12 * static_cast<double>(i);  // not representable as float
        in.r[i] = -0.3 - 1e-13 * static_cast<double>(i);
    }
    auto direct = bypassedInstance(true);
    EXPECT_EQ(run(*direct, in, {1000}).l, in.l);
    auto delayed = bypassedInstance(false);
    // Two calls of 500 make the delayed samples cross a call boundary, so the stored history must
    // keep double precision too.
    const auto out = run(*delayed, in, {500, 500});
    for (size_t i = 114; i < in.l.size(); ++i) ASSERT_EQ(out.r[i], in.r[i - 114]);
}

TEST(AudioEntryIdle, IdleResetSnapsTheCrossfadeAndClearsTheDryRings) {
    auto inst = bypassedInstance(false);
    const auto first = noise<float>(500, 13);
    run(*inst, first, {500});
    inst->storePlainValue(kParamMasterBypass, 0.0);
    inst->storePlainValue(kParamMasterBypass, 1.0);
    // The crossfade state is written directly, while the stored parameter still asks for full
    // bypass. The reset has to settle on the parameter, not on this gain.
    inst->bypassGain = 0.4;  // as if a crossfade were half way
    inst->bypassRamping = true;
    // Taken just before the reset, which may clear audio state but must leave the parameter values
    // alone.
    const auto before = testing::paramsOf(*inst);
    inst->idleReset();
    EXPECT_EQ(inst->bypassGain, 1.0);
    EXPECT_FALSE(inst->bypassRamping);
    EXPECT_EQ(testing::paramsOf(*inst), before);
    // The old input is gone from the dry delay: the first 114 samples are silent.
    const auto out = run(*inst, noise<float>(200, 14), {200});
    // 114 is the linear phase delay, so these outputs come wholly from what the ring held before
    // the new input.
    for (size_t i = 0; i < 114; ++i) ASSERT_EQ(out.l[i], 0.0f);
}

TEST(AudioEntryIdle, SnapRequestIsConsumedByTheNextCall) {
    auto inst = makeInstance();
    inst->loadPreset(9, false);
    // Without this precondition the check after the call would pass even if no request had ever
    // been raised.
    ASSERT_TRUE(inst->engineSnapPending.load());
    run(*inst, noise<float>(64, 15), {64});
    EXPECT_FALSE(inst->engineSnapPending.load());
    EXPECT_EQ(inst->engine.params, inst->buildEngineParams());
}

// Each call hands the engine the record of the values stored at that moment,
// whoever stored them and however often: a value that comes back, repeats its
// garbage or changes only below its step must still reach the engine repaired.
TEST(AudioEntryParams, EachCallAppliesTheRecordOfTheStoredValues) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    const struct {
        uint32_t id;
        double stored;
    } steps[] = {
        {kParamPreampDrive, 18.0},          {kParamPreampDrive, 7.5},     // away and back
        {kParamPreampDrive, kNaN},          {kParamPreampDrive, -kNaN},   // garbage twice
        {kParamToneCutoff, 1e9},            {kParamToneCutoff, 1e9},
        {kParamLfoShape, 2.4},              {kParamLfoShape, 2.6},        // across a step
        {kParamLfoShape, 2.5},              {kParamOutputTrim, -0.0},
        {kParamOutputTrim, 0.0},            {kParamDryWetMix, -1e300},
        {kParamRoutingMode, 0.0},           {kParamRoutingMode, 2.0},
        {kParamMasterBypass, 1.0},          {kParamReverbDecay, 3.25},
    };
    // One instance serves all the steps, because the cases depend on what the previous call
    // applied: 7.5 must arrive although 18.0 came before it, and a repeated value must still give
    // a repaired record.
    auto inst = makeInstance();
    const auto in = noise<float>(32, 16);
    for (const auto& s : steps) {
        SCOPED_TRACE(::testing::Message() << s.id << " <- " << s.stored);
        // Writes the slot itself rather than going through storePlainValue, so the raw value, NaN
        // included, is what the next call finds.
        inst->paramValue[s.id].store(s.stored);
        run(*inst, in, {32});
        ASSERT_EQ(inst->engine.params, inst->buildEngineParams());
    }
    // Values stored through the host entry between calls, several at once.
    inst->setNormalizedParam(kParamTankFeedback, 0.9);
    inst->setNormalizedParam(kParamStereoWidth, 0.1);
    inst->storePlainValue(kParamFreeze, 1.0);
    run(*inst, in, {32});
    EXPECT_EQ(inst->engine.params, inst->buildEngineParams());
    EXPECT_TRUE(inst->engine.params.magneticFreeze);
}

}  // namespace
}  // namespace varnholt::plugin
