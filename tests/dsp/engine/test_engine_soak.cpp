// Long random run: random records at random block sizes across every routing
// mode, circuit, oversampling mode and rate. The output must stay finite and
// inside the limiter's ceiling, whatever the setting or the input.
//
// A few seconds under CI=true; VURU_SOAK_SECONDS sets the wall-clock budget.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tests/dsp/engine/test_engine_support.h"

namespace varnholt::dsp {
namespace {

// Gives the run time in seconds. A value of zero, a negative one or text that atof reads as 0
// falls through to the defaults, 4 s when CI is exactly "true" and 10 s otherwise.
double soakBudgetSeconds() {
    if (const char* s = std::getenv("VURU_SOAK_SECONDS"); s != nullptr && *s != '\0') {
        const double v = std::atof(s);
        if (v > 0.0) return v;
    }
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::strcmp(ci, "true") == 0 ? 4.0 : 10.0;
}

constexpr double kRates[] = {44100.0, 48000.0, 96000.0, 192000.0, 22050.0};
// Has to match the length of kRates: it is the modulus that indexes the array and a factor of the
// number of combinations.
constexpr int kRateCount = 5;

// A random record; extremes (feedback 150 %, resonance 1.12, full modulation)
// are drawn on purpose.
VarnholtParams randomRecord(test::Noise& rng, int topology, int circuit, bool zeroLatency) {
    VarnholtParams p;
    p.topology = topology;
    p.driveCircuit = circuit;
    p.zeroLatencyLiveMode = zeroLatency;
    p.tubeDriveDb = rng.uniform(0.0, 30.0);
    p.ironSaturation = rng.uniform(0.1, 1.5);
    // One record in four sits exactly on the upper limit, which a uniform draw would hardly ever
    // hit; resonance, feedback and low cut are pinned in the same way.
    p.nonLinearTension = rng.nextInt(4) == 0 ? 120.0 : rng.uniform(0.0, 120.0);
    p.decaySeconds = rng.uniform(0.3, 10.0);
    // Spreads the cutoff evenly in octaves from 80 Hz to 80 * 250 = 20000 Hz; a draw of 0.5 gives
    // about 1265 Hz.
    p.filterCutoffHz = 80.0 * std::pow(250.0, rng.uniform(0.0, 1.0));
    p.filterResonance = rng.nextInt(3) == 0 ? 1.12 : rng.uniform(0.0, 1.12);
    p.filterMorph = rng.uniform(0.0, 1.0);
    p.feedbackAmount = rng.nextInt(3) == 0 ? 1.5 : rng.uniform(0.0, 1.5);
    p.lowCutHz = rng.nextInt(4) == 0 ? 20.0 : rng.uniform(20.0, 600.0);
    p.dryWetMix = rng.uniform(0.0, 1.0);
    p.autoGainEnabled = rng.nextInt(2) == 0;
    p.envAttackMs = rng.uniform(1.0, 250.0);
    p.envReleaseMs = rng.uniform(10.0, 2000.0);
    p.envDepth = rng.uniform(-1.0, 1.0);
    p.envTarget = static_cast<int32_t>(rng.nextInt(6));
    p.lfoRateHz = rng.uniform(0.05, 20.0);
    p.lfoShape = static_cast<int32_t>(rng.nextInt(5));
    p.lfoDepth = rng.uniform(-1.0, 1.0);
    p.lfoTarget = static_cast<int32_t>(rng.nextInt(6));
    p.preDelayMs = rng.uniform(0.0, 250.0);
    p.preDelaySyncDiv = rng.nextInt(3) == 0 ? static_cast<int32_t>(rng.nextInt(9)) : 0;
    p.stereoWidth = rng.uniform(0.0, 1.6);
    p.magneticFreeze = rng.nextInt(5) == 0;
    p.hfDampingTilt = rng.uniform(-1.0, 1.0);
    p.outputTrimDb = rng.uniform(-24.0, 24.0);
    return p;
}

// Input of the block: music, full-scale noise, silence, or music with a few
// non-finite and absurd samples in it.
void fillInput(test::Noise& rng, std::vector<float>& l, std::vector<float>& r, int n, double rate,
               uint32_t seed) {
    // Of the eight values, four give music, one noise, two silence and one music with bad samples.
    // Both vectors must already hold at least n samples, because they are written in place and not
    // resized.
    const int kind = static_cast<int>(rng.nextInt(8));
    if (kind <= 3) {
        const auto m = test::musicLike(n, rate, static_cast<float>(rng.uniform(0.05, 1.0)), seed);
        std::copy(m.left.begin(), m.left.end(), l.begin());
        std::copy(m.right.begin(), m.right.end(), r.begin());
    } else if (kind == 4) {
        for (int i = 0; i < n; ++i) {
            l[static_cast<size_t>(i)] = rng.next();
            r[static_cast<size_t>(i)] = rng.next();
        }
    } else if (kind <= 6) {
        std::fill(l.begin(), l.begin() + n, 0.0f);
        std::fill(r.begin(), r.begin() + n, 0.0f);
    } else {
        const auto m = test::musicLike(n, rate, 0.5f, seed);
        std::copy(m.left.begin(), m.left.end(), l.begin());
        std::copy(m.right.begin(), m.right.end(), r.begin());
        const float bad[] = {NAN, INFINITY, -INFINITY, 3e38f, -1e9f};
        // Each channel gets four writes at independent positions that may coincide, so between one
        // and four samples end up replaced. n must be at least 1 for the index draw.
        for (int k = 0; k < 4; ++k) {
            l[rng.nextInt(static_cast<uint32_t>(n))] = bad[rng.nextInt(5)];
            r[rng.nextInt(static_cast<uint32_t>(n))] = bad[rng.nextInt(5)];
        }
    }
}

// Favours short blocks: a quarter of the draws stay within 16 samples and another quarter within
// 512. Adding 1 rules out an empty block, and the maximum of 4096 equals the buffer size in the
// soak test.
int randomBlockSize(test::Noise& rng) {
    switch (rng.nextInt(4)) {
        case 0: return 1 + static_cast<int>(rng.nextInt(16));
        case 1: return 1 + static_cast<int>(rng.nextInt(512));
        default: return 1 + static_cast<int>(rng.nextInt(4096));
    }
}

TEST(EngineSoak, RandomRecordsAndBlocksStayFiniteAndBounded) {
    const double budget = soakBudgetSeconds();
    const auto start = std::chrono::steady_clock::now();
    auto elapsed = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };

    auto engine = test::makeEngine(48000.0);
    // The fixed seed repeats the same settings and inputs on each run, so a failing episode number
    // can be reached again; the time budget changes only how many episodes follow.
    test::Noise rng{0xC0FFEEu};
    std::vector<float> inL(4096), inR(4096), outL(4096), outR(4096);
    double audioSeconds = 0.0;
    long long samples = 0;
    int episodes = 0;
    float largest = 0.0f;

    // Every combination of rate, routing mode, circuit and oversampling mode
    // gets at least one episode; later episodes draw the base setting at random.
    constexpr int kCombinations = kRateCount * 3 * 3 * 2;
    // The budget cannot cut the first sweep short: all 5 * 3 * 3 * 2 = 90 combinations run before
    // the elapsed time counts.
    while (episodes < kCombinations || elapsed() < budget) {
        // k is read as a mixed-radix number with the rate as its fastest digit. For k = 67 the
        // rate index is 2 (96000 Hz), topology 13 % 3 = 1, circuit 4 % 3 = 1, and 67 / 45 = 1
        // turns zero latency on.
        const int k = episodes < kCombinations ? episodes : static_cast<int>(rng.nextInt(kCombinations));
        const double rate = kRates[k % kRateCount];
        const int topology = (k / kRateCount) % 3;
        const int circuit = (k / (kRateCount * 3)) % 3;
        const bool zeroLatency = (k / (kRateCount * 9)) % 2 == 1;
        // The same engine serves all episodes, so it is prepared for the new rate before the
        // record is applied and any block is processed.
        engine->prepare(rate);
        VarnholtParams p = randomRecord(rng, topology, circuit, zeroLatency);
        engine->applyParams(p, true);
        engine->setHostTempoBpm(rng.uniform(20.0, 360.0));

        // Sweep episodes are short to reach every combination quickly; later ones run 24 blocks,
        // giving feedback and long decays more time to build up.
        const int blocks = episodes < kCombinations ? 4 : 24;
        for (int b = 0; b < blocks; ++b) {
            const int n = randomBlockSize(rng);
            fillInput(rng, inL, inR, n, rate, static_cast<uint32_t>(samples));
            // Half of the draws, 5 to 9, leave the record alone, so settings also persist over
            // several blocks.
            switch (rng.nextInt(10)) {
                case 0:  // a new random record, structural fields included
                    p = randomRecord(rng, static_cast<int>(rng.nextInt(3)), static_cast<int>(rng.nextInt(3)),
                                     rng.nextInt(2) == 0);
                    break;
                case 1:
                    p.magneticFreeze = !p.magneticFreeze;
                    break;
                case 2:
                    p.feedbackAmount = 1.5;
                    p.filterResonance = 1.12;
                    break;
                case 3:
                    engine->setPickupPositions(static_cast<float>(rng.uniform(0.0, 1.0)),
                                               static_cast<float>(rng.uniform(0.0, 1.0)),
                                               static_cast<float>(rng.uniform(0.0, 1.0)),
                                               static_cast<float>(rng.uniform(0.0, 1.0)));
                    break;
                case 4:
                    // Together with the outer draw this resets the engine in about one block out
                    // of forty, in the middle of an episode.
                    if (rng.nextInt(4) == 0) engine->reset();
                    break;
                default:
                    break;
            }
            engine->applyParams(p, rng.nextInt(6) == 0);
            // In place half of the time.
            const bool inPlace = rng.nextInt(2) == 0;
            // Writing over the input is harmless to the next block, since fillInput rewrites the
            // first n samples of both vectors each time.
            float* oL = inPlace ? inL.data() : outL.data();
            float* oR = inPlace ? inR.data() : outR.data();
            // One block in eight passes no right input. The right output pointer stays valid even
            // then, because oR is chosen separately.
            engine->processBlock(inL.data(), rng.nextInt(8) == 0 ? nullptr : inR.data(), oL, oR, n);
            for (int i = 0; i < n; ++i) {
                const float yl = oL[i], yr = oR[i];
                // Finiteness is checked before the peak is updated, as fmax ignores a NaN operand
                // and would hide it from largest.
                ASSERT_TRUE(std::isfinite(yl) && std::isfinite(yr))
                    << "episode " << episodes << " block " << b << " sample " << i;
                // The same ceiling applies to every record, including those with an output trim of
                // up to +24 dB.
                ASSERT_LE(std::fabs(yl), 1.95f) << "episode " << episodes;
                ASSERT_LE(std::fabs(yr), 1.95f) << "episode " << episodes;
                largest = std::fmax(largest, std::fmax(std::fabs(yl), std::fabs(yr)));
            }
            samples += n;
            audioSeconds += n / rate;
        }
        // No non-finite value is left in the loop or in the display record.
        ASSERT_TRUE(std::isfinite(engine->feedbackStateL) && std::isfinite(engine->feedbackStateR));
        MetalVisualTelemetry t;
        engine->captureTelemetry(t);
        ASSERT_TRUE(std::isfinite(t.autoGainDb));
        ASSERT_TRUE(std::isfinite(t.outputPeakDb));
        ++episodes;
    }
    // The recovery count is printed for information and does not decide whether the test passes.
    std::printf("soak: %d episodes, %.1f s of audio, largest output %.4f, %u wet-path recoveries\n",
                episodes, audioSeconds, largest, engine->wetPathRecoveries);
    EXPECT_GT(samples, 0);
}

}  // namespace
}  // namespace varnholt::dsp
