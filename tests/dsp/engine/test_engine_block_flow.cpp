// The per-sample order of processBlock: dry path, mix, trim, limiter,
// click-free transition, meters and the snapshot trigger.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "dsp/engine/zero_latency_oversampler_4x.h"
#include "tests/dsp/engine/test_engine_support.h"

namespace varnholt::dsp {
namespace {

using test::makeEngine;

// One routing and the number of samples by which its dry output must trail the input.
struct DryCase {
    double rate;
    int topology;
    bool zeroLatency;
    int expectedDelay;
};

class EngineDryOnly : public ::testing::TestWithParam<DryCase> {};

// With no wet share the output is the input, exactly as late as the wet path
// would be, times the trim gain.
TEST_P(EngineDryOnly, OutputIsTheDelayedInputTimesTrim) {
    const DryCase c = GetParam();
    auto e = makeEngine(c.rate);
    VarnholtParams p = test::dryOnlyParams();
    p.topology = c.topology;
    p.zeroLatencyLiveMode = c.zeroLatency;
    p.outputTrimDb = 6.0;
    e->applyParams(p, true);
    // The reported latency is checked outside zero-latency mode only; in that mode the audio
    // comparison alone proves the delay.
    if (!c.zeroLatency) {
        ASSERT_EQ(e->getLatencySamples(), c.expectedDelay);
    }

    const int n = 3000;
    const auto in = test::musicLike(n, c.rate, 0.5f);
    // 173 does not divide 3000, so block edges fall at uneven places and the last block is short.
    const auto out = test::runInBlocks(*e, in, 173);
    // About 1.995. The exact comparison below needs the trimmed signal to stay under the limiter's
    // knee at 1.25.
    const double trim = std::pow(10.0, 6.0 / 20.0);
    for (int i = 0; i < n; ++i) {
        // Until the first input sample has come through the delay, the output must be exactly
        // zero.
        const int j = i - c.expectedDelay;
        const float srcL = j >= 0 ? in.left[static_cast<size_t>(j)] : 0.0f;
        const float srcR = j >= 0 ? in.right[static_cast<size_t>(j)] : 0.0f;
        // Exact equality: the product is formed in double and rounded to float once, so another
        // order of rounding in the engine could fail here.
        ASSERT_EQ(out.left[static_cast<size_t>(i)], static_cast<float>(srcL * trim)) << i;
        ASSERT_EQ(out.right[static_cast<size_t>(i)], static_cast<float>(srcR * trim)) << i;
    }
}

// The delay is 114 samples up to 60 kHz, 95 at 96 kHz and 0 at 192 kHz or in zero-latency mode.
// Topology 0 with zero latency is left to the next test, because its dry path is more than a plain
// delay.
INSTANTIATE_TEST_SUITE_P(Rates, EngineDryOnly,
                         ::testing::Values(DryCase{44100.0, 2, false, 114},
                                           DryCase{48000.0, 1, false, 114},
                                           DryCase{48000.0, 0, false, 114},
                                           DryCase{60000.0, 2, false, 114},
                                           DryCase{96000.0, 2, false, 95},
                                           DryCase{192000.0, 0, false, 0},
                                           DryCase{48000.0, 2, true, 0},
                                           DryCase{96000.0, 1, true, 0}));

// In this mode the dry signal passes through a phase aligner, so the expected output comes from a
// separate aligner fed with the same samples. The factor falls as the rate rises: 4 at 48 kHz, 2
// at 96 kHz and 1, meaning no alignment, at 192 kHz.
TEST(EngineDryPath, ZeroLatencyCircuitModeMatchesThePhaseOfTheWetPath) {
    struct Case {
        double rate;
        int factor;
    };
    for (const Case c : {Case{48000.0, 4}, Case{96000.0, 2}, Case{192000.0, 1}}) {
        auto e = makeEngine(c.rate);
        VarnholtParams p = test::dryOnlyParams();
        p.topology = 0;
        p.zeroLatencyLiveMode = true;
        e->applyParams(p, true);
        const auto in = test::musicLike(1000, c.rate, 0.5f);
        const auto out = test::runInBlocks(*e, in, 100);
        // The aligner carries state, so each rate needs a fresh one that sees the samples in order
        // from the start.
        ZeroLatencyOversampler4x align;
        for (size_t i = 0; i < in.left.size(); ++i) {
            const double x = in.left[i];
            const double ref = c.factor == 4   ? align.processPhaseAlign4x(x)
                               : c.factor == 2 ? align.processPhaseAlign2x(x)
                                               : x;
            ASSERT_EQ(out.left[i], static_cast<float>(ref)) << c.rate << " Hz, sample " << i;
        }
    }
}

TEST(EngineLimiter, ConstantTwoSettlesAtTheKneeCurveAndNeverPassesTheCeiling) {
    auto e = makeEngine();
    e->applyParams(test::dryOnlyParams(), true);
    struct Case {
        float in;
        double expected;
    };
    // Above the knee at 1.25 the excess goes through 0.7 * tanh(excess / 0.7), which can add at
    // most 0.7 and so sets the ceiling at 1.95. Negative input mirrors this.
    const Case cases[] = {
        {2.0f, 1.25 + 0.7 * std::tanh(0.75 / 0.7)},  // about 1.803
        {-2.0f, -(1.25 + 0.7 * std::tanh(0.75 / 0.7))},
        {1.2f, 1.2},   // below the knee: unchanged
        {50.0f, 1.95},  // far above: at the ceiling
    };
    for (const Case c : cases) {
        // Clears what the previous case left in the dry delay, which would otherwise fill the
        // start of this block.
        e->reset();
        std::vector<float> in(512, c.in), outL(512), outR(512);
        e->processBlock(in.data(), in.data(), outL.data(), outR.data(), 512);
        // Sample 500 lies well past the 114-sample delay, so the constant has arrived and settled.
        EXPECT_NEAR(outL[500], c.expected, 2e-6) << c.in;
        EXPECT_NEAR(outR[500], c.expected, 2e-6) << c.in;
        // The ceiling has to hold from the first sample, including the jump from silence to the
        // constant.
        for (float v : outL) ASSERT_LE(std::fabs(v), 1.95f);
    }
    EXPECT_NEAR(1.25 + 0.7 * std::tanh(0.75 / 0.7), 1.803, 5e-4);
}

TEST(EngineDeclick, RoutingChangeStartsFromTheLastSampleAndFadesOverDeclickLength) {
    // Two engines with the same history; one has its fade disarmed, so the
    // difference between them is exactly the fade.
    auto faded = makeEngine();
    auto plain = makeEngine();
    VarnholtParams p;
    p.dryWetMix = 0.7;
    for (auto* e : {faded.get(), plain.get()}) {
        e->applyParams(p, true);
        // Identical input and settings give both engines the same state; the next assertions
        // confirm this before the routing changes.
        test::runInBlocks(*e, test::musicLike(4800, 48000.0, 0.6f), 480);
    }
    ASSERT_EQ(faded->lastOutput[0], plain->lastOutput[0]);
    const float lastL = faded->lastOutput[0];
    const float lastR = faded->lastOutput[1];
    // A last sample near zero would leave the fade with almost nothing to bridge, and the test
    // would prove little.
    ASSERT_GT(std::fabs(lastL), 1e-3f);

    p.topology = 0;
    faded->applyParams(p, false);
    plain->applyParams(p, false);
    ASSERT_TRUE(faded->declickArmed);
    // Without its fade this engine jumps straight to the new routing and shows the signal the
    // other one must fade into.
    plain->declickArmed = false;

    const auto in = test::musicLike(2000, 48000.0, 0.6f, 7);
    // The 480-sample fade spans seven and a half of these blocks, so its progress has to survive
    // from call to call.
    const auto a = test::runInBlocks(*faded, in, 64);
    const auto b = test::runInBlocks(*plain, in, 64);
    const int len = faded->declickLength;
    ASSERT_EQ(len, 480);
    EXPECT_NEAR(a.left[0], lastL, 1e-6f);
    EXPECT_NEAR(a.right[0], lastR, 1e-6f);
    // The fade shrinks monotonically along the raised cosine.
    const float offset = lastL - b.left[0];
    for (int i = 0; i < len; ++i) {
        // The weight is 1 at i = 0, 0.5 at i = 240 and almost 0 at i = 479.
        const double w = (std::cos(M_PI * (1.0 - static_cast<double>(len - i) / len)) + 1.0) / 2.0;
        ASSERT_NEAR(a.left[static_cast<size_t>(i)] - b.left[static_cast<size_t>(i)], w * offset, 2e-6) << i;
    }
    // Once the fade is over the outputs must match bit for bit, so it may leave no residue in the
    // engine's state.
    for (size_t i = static_cast<size_t>(len); i < a.left.size(); ++i) {
        ASSERT_EQ(a.left[i], b.left[i]) << i;
        ASSERT_EQ(a.right[i], b.right[i]) << i;
    }
}

// Each call multiplies the held peak by 0.88, whether it carries 1 sample or 2048: 0.8 becomes
// 0.704 and then about 0.6195.
TEST(EngineMeters, DecayOncePerCallWhateverTheBlockLength) {
    for (int len : {1, 64, 2048}) {
        auto e = makeEngine();
        e->applyParams(test::dryOnlyParams(), true);
        std::vector<float> loud(64, 0.0f), outL(2048), outR(2048);
        // The peak sits early in the block, yet the meter must read the full 0.8 afterwards, so
        // nothing decays within the call that brought it.
        loud[10] = 0.8f;
        e->processBlock(loud.data(), loud.data(), outL.data(), outR.data(), 64);
        ASSERT_FLOAT_EQ(e->meterInL, 0.8f);
        std::vector<float> silence(static_cast<size_t>(len), 0.0f);
        e->processBlock(silence.data(), silence.data(), outL.data(), outR.data(), len);
        EXPECT_FLOAT_EQ(e->meterInL, 0.88f * 0.8f) << len;
        EXPECT_FLOAT_EQ(e->meterInR, 0.88f * 0.8f) << len;
        e->processBlock(silence.data(), silence.data(), outL.data(), outR.data(), len);
        EXPECT_FLOAT_EQ(e->meterInL, 0.88f * 0.88f * 0.8f) << len;
        // Both channels carry the same signal, so the overall peak equals either meter.
        EXPECT_EQ(e->overallInputPeak, e->meterInL);
    }
}

TEST(EngineMeters, OutputMetersFollowTheWrittenSamplesPerChannel) {
    auto e = makeEngine();
    e->applyParams(test::dryOnlyParams(), true);
    std::vector<float> l(400, 0.0f), r(400, 0.0f), outL(400), outR(400);
    // Unequal pulses of opposite sign show that the meters keep the channels apart and store
    // magnitudes, while the overall peak takes the larger one.
    l[3] = 0.5f;
    r[3] = -0.25f;
    e->processBlock(l.data(), r.data(), outL.data(), outR.data(), 400);  // the pulse leaves at 117
    EXPECT_FLOAT_EQ(e->meterOutL, 0.5f);
    EXPECT_FLOAT_EQ(e->meterOutR, 0.25f);
    EXPECT_FLOAT_EQ(e->overallOutputPeak, 0.5f);
    EXPECT_FLOAT_EQ(e->meterInR, 0.25f);
}

// Blocks of 512 reach 1024 on the second call, 799 misses the threshold by one sample and needs
// another call, and 100 arrives exactly on the eighth. A block larger than the threshold publishes
// once per call here.
TEST(EngineTelemetryTrigger, PublishesOnTheCallThatReaches800Samples) {
    struct Case {
        int block;
        int publishingCall;  // 1-based
    };
    for (const Case c : {Case{512, 2}, Case{800, 1}, Case{799, 2}, Case{100, 8}, Case{4096, 1}}) {
        auto e = makeEngine();
        e->applyParams(VarnholtParams{}, true);
        std::vector<float> buf(static_cast<size_t>(c.block), 0.1f), out(static_cast<size_t>(c.block));
        // The count is compared with its value at the start, so anything published during set-up
        // does not matter.
        const uint32_t start = e->telemetryExchange.published();
        int call = 0;
        // The limit of 20 calls turns an engine that does not publish into a failed comparison
        // instead of an endless loop.
        while (e->telemetryExchange.published() == start && call < 20) {
            e->processBlock(buf.data(), buf.data(), out.data(), out.data(), c.block);
            ++call;
        }
        EXPECT_EQ(call, c.publishingCall) << c.block;
        // The remainder is dropped, not carried over: two blocks of 512 leave 0, not 224.
        EXPECT_EQ(e->samplesSincePublish, 0);
    }
}

TEST(EngineInterface, DegenerateCallsLeaveEverythingUntouched) {
    auto e = makeEngine();
    e->applyParams(VarnholtParams{}, true);
    // 7.0 is a marker: any write to the output, even of silence, would change it.
    std::vector<float> in(64, 0.5f), out(64, 7.0f);
    const uint64_t counter = e->sampleCounter;
    e->processBlock(in.data(), in.data(), out.data(), nullptr, 64);
    e->processBlock(in.data(), in.data(), nullptr, out.data(), 64);
    e->processBlock(in.data(), in.data(), out.data(), out.data(), 0);
    e->processBlock(in.data(), in.data(), out.data(), out.data(), -5);
    // Neither the sample count nor the meter may move, although the input holds 0.5, so these
    // calls have to return before any processing.
    EXPECT_EQ(e->sampleCounter, counter);
    EXPECT_EQ(e->meterInL, 0.0f);
    for (float v : out) EXPECT_EQ(v, 7.0f);
}

TEST(EngineInterface, MissingInputsAndInPlaceBuffers) {
    const int n = 2048;
    const auto sig = test::musicLike(n, 48000.0, 0.5f);
    // Reference: left on both channels.
    auto ref = makeEngine();
    ref->applyParams(VarnholtParams{}, true);
    std::vector<float> rl(n), rr(n);
    ref->processBlock(sig.left.data(), sig.left.data(), rl.data(), rr.data(), n);

    auto monoIn = makeEngine();
    monoIn->applyParams(VarnholtParams{}, true);
    std::vector<float> ml(n), mr(n);
    // A missing right input must give the same bits as the left signal passed twice.
    monoIn->processBlock(sig.left.data(), nullptr, ml.data(), mr.data(), n);
    EXPECT_EQ(ml, rl);
    EXPECT_EQ(mr, rr);

    // In place: the output overwrites the input buffers.
    auto inPlace = makeEngine();
    inPlace->applyParams(VarnholtParams{}, true);
    std::vector<float> bl = sig.left, br = sig.left;
    // This works only if each input sample is read before the output at the same index is written.
    inPlace->processBlock(bl.data(), br.data(), bl.data(), br.data(), n);
    EXPECT_EQ(bl, rl);
    EXPECT_EQ(br, rr);

    // No input at all reads as silence.
    auto none = makeEngine();
    none->applyParams(VarnholtParams{}, true);
    // Filled with ones so that the zeros checked below must have been written by the engine.
    std::vector<float> nl(n, 1.0f), nr(n, 1.0f);
    none->processBlock(nullptr, nullptr, nl.data(), nr.data(), n);
    for (int i = 0; i < n; ++i) ASSERT_EQ(nl[static_cast<size_t>(i)], 0.0f);
}

TEST(EngineMix, WetDuckingLeavesTheDryLevelAlone) {
    // Envelope on the mix at -100 %: a loud input pulls the wet gain towards 0
    // while the dry share stays 1 - mix. The twin without modulation has the
    // same wet signal, so the wet parts of both outputs differ by the gain.
    VarnholtParams p;
    p.dryWetMix = 0.45;
    // Auto gain would follow the changed output level and spoil the ratio measured at the end.
    p.autoGainEnabled = false;
    p.envAttackMs = 0.5;
    p.envTarget = static_cast<int32_t>(ModTarget::DryWetMix);
    auto plain = makeEngine();
    plain->applyParams(p, true);
    p.envDepth = -1.0;
    auto ducked = makeEngine();
    ducked->applyParams(p, true);

    const int n = 24000;
    std::vector<float> in(n);
    for (int i = 0; i < n; ++i) in[static_cast<size_t>(i)] = static_cast<float>(std::sin(2.0 * M_PI * 997.0 * i / 48000.0));
    std::vector<float> aL(n), aR(n), bL(n), bR(n);
    ducked->processBlock(in.data(), in.data(), aL.data(), aR.data(), n);
    plain->processBlock(in.data(), in.data(), bL.data(), bR.data(), n);

    const double env = ducked->envelope.envValue;
    ASSERT_GT(env, 0.5);
    // Slot 5 is the mix. A depth of -1 makes the net amount -env, which scales the wet share by 1
    // - env.
    EXPECT_NEAR(ducked->netModAmounts[5], -env, 1e-6);
    double wetA = 0.0, wetB = 0.0;
    // Only the last 4000 samples count, long after the envelope has settled on the steady sine.
    for (int i = n - 4000; i < n; ++i) {
        // The unmodulated dry share is 1 - 0.45 = 0.55, and the dry path is 114 samples late at
        // this rate. Subtracting it leaves the wet part alone.
        const double dry = 0.55 * in[static_cast<size_t>(i - 114)];
        wetA += std::fabs(aL[static_cast<size_t>(i)] - dry);
        wetB += std::fabs(bL[static_cast<size_t>(i)] - dry);
    }
    // Makes sure there is a real wet signal before dividing by it.
    ASSERT_GT(wetB, 10.0);
    // The tolerance allows for env being a single reading at the end, while the sums cover many
    // cycles.
    EXPECT_NEAR(wetA / wetB, 1.0 - env, 0.01);
}

TEST(EngineFreeze, TankInputBecomesExactlyZeroOnceTheFreezeGainIsBelowOneMillionth) {
    // With a pre-delay the delayed line still carries audio when the gate
    // closes, so only the gate itself can silence the tank input.
    auto e = makeEngine();
    VarnholtParams p;
    p.dryWetMix = 1.0;
    p.preDelayMs = 250.0;
    e->applyParams(p, true);
    const auto sig = test::musicLike(48000, 48000.0, 0.6f);
    test::runInBlocks(*e, sig, 256);
    // The side input has to be alive before the freeze, or its later zero would mean nothing.
    ASSERT_NE(e->tankInputSide, 0.0);

    p.magneticFreeze = true;
    e->applyParams(p, false);
    EXPECT_TRUE(e->tank.frozen);
    bool gated = false;
    double clipperState = 0.0;
    for (int i = 0; i < 20000; ++i) {
        float l = sig.left[static_cast<size_t>(i)], r = sig.right[static_cast<size_t>(i)], ol, orr;
        // One sample per call lets the test inspect the engine's inner state after each sample.
        e->processBlock(&l, &r, &ol, &orr, 1);
        if (e->freezeGainSmoother.target == 0.0 && !e->freezeGainSmoother.active) {
            // Snapped to exactly 0 once within 1e-6 of the target.
            ASSERT_EQ(e->freezeGainSmoother.current, 0.0);
            // Taken at the first gated sample. The value has to stay put from then on, which shows
            // that the clipper is no longer fed, not even with zeros.
            if (!gated) clipperState = e->sideClipper.prevInput;
            gated = true;
        }
        if (gated) {
            ASSERT_EQ(e->tankInputMid, 0.0) << i;
            ASSERT_EQ(e->tankInputSide, 0.0) << i;
            ASSERT_EQ(e->sideClipper.prevInput, clipperState) << i;
        }
    }
    // If the gate did not close, the checks in the loop would be skipped without failing; this
    // catches that.
    EXPECT_TRUE(gated);
    // The frozen tail keeps ringing without input.
    EXPECT_GT(std::fabs(e->tank.modeVelocity[100]) + std::fabs(e->tank.modeVelocity[300]), 0.0f);
}

class EngineFreezeHold : public ::testing::TestWithParam<int> {};

// A short decay would take a ringing tank 60 dB down within 0.3 s; frozen,
// it keeps its level for seconds, and once released it decays again.
TEST_P(EngineFreezeHold, HoldsARingingTanksLevelForSecondsAndDecaysOnRelease) {
    constexpr double kRate = 16000.0;
    auto e = makeEngine(kRate);
    VarnholtParams p;
    p.topology = GetParam();
    // At 60 dB per 0.3 s an unfrozen tail would drop about 360 dB in the 1.8 s between the starts
    // of the two measurements.
    p.decaySeconds = 0.3;
    p.dryWetMix = 1.0;
    // Auto gain and feedback could change the level of the tail on their own, so both are switched
    // off and the tank's decay is what remains.
    p.autoGainEnabled = false;
    p.feedbackAmount = 0.0;
    p.lowCutHz = 20.0;
    e->applyParams(p, true);
    const int burst = static_cast<int>(0.2 * kRate);
    const auto sig = test::musicLike(burst, kRate, 0.6f);
    test::runInBlocks(*e, sig, 128);

    // Runs the engine on silence for the given time and returns the RMS over both channels. It
    // reads p by reference and applies it before each block, so a change to p takes effect with
    // the next call. Calls whose result is ignored just let time pass.
    auto rmsOver = [&](double seconds) {
        const int n = static_cast<int>(seconds * kRate);
        const std::vector<float> silence(static_cast<size_t>(n), 0.0f);
        std::vector<float> l(silence.size()), r(silence.size());
        for (int pos = 0; pos < n; pos += 128) {
            e->applyParams(p, false);
            // The last block may be short: 0.1 s is 1600 samples, twelve blocks of 128 and one of
            // 64.
            const int len = std::min(128, n - pos);
            e->processBlock(silence.data() + pos, silence.data() + pos, l.data() + pos, r.data() + pos, len);
        }
        double sum = 0.0;
        for (size_t i = 0; i < l.size(); ++i) sum += double(l[i]) * l[i] + double(r[i]) * r[i];
        return std::sqrt(sum / (2.0 * n));
    };

    p.magneticFreeze = true;
    // Gives the freeze time to settle before the reference level is taken.
    rmsOver(0.1);
    const double early = rmsOver(0.2);
    rmsOver(1.6);
    const double late = rmsOver(0.2);
    ASSERT_GT(early, 1e-4);
    EXPECT_NEAR(20.0 * std::log10(late / early), 0.0, 3.0);

    p.magneticFreeze = false;
    // This span still includes the loud start of the release. The next one begins 0.6 s later and
    // must be more than 40 dB quieter.
    const double released = rmsOver(0.6);
    const double after = rmsOver(0.2);
    EXPECT_LT(after, 0.01 * released);
}

// Topology 0 is the pure circuit mode, so the two others are tested.
INSTANTIATE_TEST_SUITE_P(Tanks, EngineFreezeHold, ::testing::Values(1, 2));

TEST(EngineWidth, WidthZeroMakesTheWetSignalMonoInEveryPath) {
    for (int topology : {0, 1, 2}) {
        auto e = makeEngine();
        VarnholtParams p;
        p.topology = topology;
        p.dryWetMix = 1.0;
        p.stereoWidth = 0.0;
        e->applyParams(p, true);
        const auto out = test::runInBlocks(*e, test::musicLike(9600, 48000.0, 0.5f), 512);
        double energy = 0.0;
        for (size_t i = 0; i < out.left.size(); ++i) {
            // The channels have to match exactly, not just closely: a leftover of the side signal
            // would show up here. The energy check below keeps plain silence from passing.
            ASSERT_EQ(out.left[i], out.right[i]) << topology << " @" << i;
            energy += out.left[i] * out.left[i];
        }
        EXPECT_GT(energy, 1e-3) << topology;
    }
}

TEST(EngineLowCut, MinimumBypassesAndJustAboveEngages) {
    for (double fl : {20.0, 20.3}) {
        auto e = makeEngine();
        VarnholtParams p;
        p.lowCutHz = fl;
        e->applyParams(p, true);
        test::runInBlocks(*e, test::musicLike(2048, 48000.0, 0.5f), 256);
        // At the minimum of 20 Hz the filter is bypassed: its cutoff stays at -1 and its state at
        // 0. At 20.3 Hz it takes the new corner and starts to run.
        if (fl > 20.2) {
            EXPECT_DOUBLE_EQ(e->lowCutL.cutoffHz, fl);
            EXPECT_NE(e->lowCutL.state, 0.0);
        } else {
            EXPECT_EQ(e->lowCutL.cutoffHz, -1.0);
            EXPECT_EQ(e->lowCutL.state, 0.0);
        }
    }
}

TEST(EngineFeedback, PureCircuitModeIgnoresFeedback) {
    auto a = makeEngine();
    auto b = makeEngine();
    VarnholtParams p;
    p.topology = 0;
    p.driveCircuit = 2;  // the chaos oscillator would react to feedback
    p.feedbackAmount = 0.0;
    a->applyParams(p, true);
    p.feedbackAmount = 1.5;
    // The second engine gets high feedback and an LFO on it, so both the set value and its
    // modulation must be ignored to give identical output.
    p.lfoTarget = static_cast<int32_t>(ModTarget::MagFeedback);
    p.lfoDepth = 1.0;
    b->applyParams(p, true);
    const auto in = test::musicLike(4096, 48000.0, 0.6f);
    const auto oa = test::runInBlocks(*a, in, 512);
    const auto ob = test::runInBlocks(*b, in, 512);
    EXPECT_EQ(oa.left, ob.left);
    EXPECT_EQ(oa.right, ob.right);
}

TEST(EngineFeedback, FeedbackSmootherRestsInPureCircuitMode) {
    auto e = makeEngine();
    VarnholtParams p;
    p.topology = 0;
    p.feedbackAmount = 0.2;
    e->applyParams(p, true);
    p.feedbackAmount = 1.2;
    p.dryWetMix = 0.9;
    // Unlike the first call, this one starts a glide: the smoothers keep their current values and
    // head for new targets.
    e->applyParams(p, false);
    test::runInBlocks(*e, test::musicLike(9600, 48000.0, 0.5f), 256);
    // Exact equality with the old value shows that the smoother was not stepped once, although its
    // new target is waiting. The mix, changed at the same moment, has arrived.
    EXPECT_EQ(e->feedbackSmoother.current, 0.2);  // not advanced in this mode
    EXPECT_TRUE(e->feedbackSmoother.active);
    EXPECT_FALSE(e->mixSmoother.active);  // the others move on
    EXPECT_EQ(e->mixSmoother.current, 0.9);
}

TEST(EngineFeedback, MonoInputReachesTheSideOnlyThroughAsymmetricFeedback) {
    for (double feedback : {0.0, 0.8}) {
        auto e = makeEngine();
        VarnholtParams p;
        p.feedbackAmount = feedback;
        e->applyParams(p, true);
        const auto sig = test::musicLike(9600, 48000.0, 0.6f);
        std::vector<float> outL(9600), outR(9600);
        // The left signal feeds both inputs, so the input itself has no side part. With feedback
        // off the side must be exactly zero; with it on, the side clipper must have run.
        e->processBlock(sig.left.data(), sig.left.data(), outL.data(), outR.data(), 9600);
        if (feedback == 0.0) {
            EXPECT_EQ(e->tankInputSide, 0.0);
            EXPECT_EQ(e->sideClipper.prevInput, 0.0);  // never run
        } else {
            EXPECT_NE(e->sideClipper.prevInput, 0.0);
        }
    }
}

TEST(EngineFeedback, TankFeedbackChangesTheTailAndDrivesTheChaosStepOnlyWhenOn) {
    auto off = makeEngine();
    auto on = makeEngine();
    VarnholtParams p;
    // Both engines use the chaos circuit and differ in feedback alone. Its position and velocity
    // must stay at their starting zero without feedback and move with it.
    p.driveCircuit = 2;
    p.feedbackAmount = 0.0;
    off->applyParams(p, true);
    p.feedbackAmount = 0.9;
    on->applyParams(p, true);
    const auto in = test::musicLike(9600, 48000.0, 0.6f);
    test::runInBlocks(*off, in, 480);
    test::runInBlocks(*on, in, 480);
    EXPECT_EQ(off->driveChannelL.diodeBridge.chaosPosition, 0.0);
    EXPECT_EQ(off->driveChannelL.diodeBridge.chaosVelocity, 0.0);
    EXPECT_NE(on->driveChannelL.diodeBridge.chaosPosition, 0.0);
    EXPECT_NE(on->lastOutput[0], off->lastOutput[0]);
}

TEST(EngineRobustness, NonFiniteInputNeverPoisonsTheEngine) {
    auto e = makeEngine();
    VarnholtParams p;
    p.dryWetMix = 0.8;
    p.feedbackAmount = 1.2;
    e->applyParams(p, true);
    const int n = 4096;
    const auto sig = test::musicLike(n, 48000.0, 0.5f);
    std::vector<float> bad = sig.left, outL(n), outR(n);
    // Seven is odd, so the bad samples alternate between minus infinity at 0, 14 and so on and NaN
    // at 7, 21 and so on.
    for (int i = 0; i < n; i += 7) bad[static_cast<size_t>(i)] = i % 2 ? NAN : -INFINITY;
    // Index 100 is not a multiple of 7, so this adds a huge but finite value to the mix of bad
    // samples.
    bad[100] = 1e30f;
    e->processBlock(bad.data(), bad.data(), outL.data(), outR.data(), n);
    for (int i = 0; i < n; ++i) {
        ASSERT_TRUE(std::isfinite(outL[static_cast<size_t>(i)])) << i;
        ASSERT_LE(std::fabs(outL[static_cast<size_t>(i)]), 1.95f);
    }
    // A second run with clean input shows that nothing harmful stayed behind in the delays,
    // filters or feedback loop.
    const auto after = test::runInBlocks(*e, sig, 256);
    double energy = 0.0;
    for (float v : after.left) {
        ASSERT_TRUE(std::isfinite(v));
        energy += v * v;
    }
    // Finite output could also be silence, so the engine has to produce real signal again.
    EXPECT_GT(energy, 1.0);
    EXPECT_TRUE(std::isfinite(e->meterInL));
    // The gain has memory of its own, and a NaN there would last beyond the bad input.
    EXPECT_TRUE(std::isfinite(e->autoGain.gainCurrent));
}

TEST(EngineRobustness, ANonFiniteStateInsideTheLoopIsClearedAndTheWetPathRecovers) {
    for (int topology : {0, 1, 2}) {
        auto e = makeEngine();
        VarnholtParams p;
        p.topology = topology;
        p.dryWetMix = 1.0;
        e->applyParams(p, true);
        const auto sig = test::musicLike(4800, 48000.0, 0.5f);
        test::runInBlocks(*e, sig, 480);
        // Corrupt a state inside the loop (the tank repairs its own state).
        if (topology == 0)
            e->circuitToneFilterL.s1 = NAN;
        else
            e->toneFilterL.s1 = NAN;
        const auto out = test::runInBlocks(*e, sig, 480);
        // Exactly one recovery means that a single clean-up was enough and the NaN did not return
        // from another part of the loop.
        EXPECT_EQ(e->wetPathRecoveries, 1u) << topology;
        double tail = 0.0;
        // The second half of the run is judged, after the wet path has had time to build up again.
        // With the mix at 1 there is no dry share that could hide a dead wet path.
        for (size_t i = 2400; i < out.left.size(); ++i) {
            ASSERT_TRUE(std::isfinite(out.left[i]) && std::isfinite(out.right[i]));
            tail += out.left[i] * out.left[i];
        }
        EXPECT_GT(tail, 1e-3) << topology;
    }
}

}  // namespace
}  // namespace varnholt::dsp
