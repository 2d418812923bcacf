// The engine against a plain reference model of its block flow and both wet
// paths, sample by sample, on random records, rates and block lengths: a
// wiring fault anywhere between the input and the output (a sign, a swapped
// constant, a tap in the wrong place, a stage that is never used or never
// given coefficients, a smoother time) shows up as a mismatch.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/dsp/engine/reference_engine.h"
#include "tests/dsp/engine/test_engine_support.h"

namespace varnholt::dsp {
namespace {

using reference::ReferenceEngine;
using test::Noise;

double logUniform(Noise& n, double lo, double hi) {
    return lo * std::pow(hi / lo, n.uniform(0.0, 1.0));
}

// A random record over the whole parameter space, with the switch-like
// values (mode, circuit, 2x tone rate, freeze) chosen by the caller.
VarnholtParams randomRecord(Noise& n, int topology) {
    VarnholtParams p;
    p.topology = topology;
    p.driveCircuit = static_cast<int32_t>(n.nextInt(3));
    p.tubeDriveDb = n.uniform(0.0, 30.0);
    p.ironSaturation = n.uniform(0.1, 1.5);
    p.nonLinearTension = n.uniform(0.0, 120.0);
    p.decaySeconds = logUniform(n, 0.3, 10.0);
    p.filterResonance = n.uniform(0.0, 1.12);
    // Half of the records run the tank-path tone filter at twice the rate.
    p.filterCutoffHz = n.nextInt(2) == 0 ? logUniform(n, 6000.0, 20000.0) : logUniform(n, 80.0, 20000.0);
    if (p.filterCutoffHz > 5800.0 && n.nextInt(2) == 0) p.filterResonance = n.uniform(0.45, 1.12);
    p.filterMorph = n.uniform(0.0, 1.0);
    p.feedbackAmount = n.uniform(0.0, 1.5);
    p.lowCutHz = n.nextInt(5) == 0 ? 20.0 : logUniform(n, 20.0, 600.0);
    p.dryWetMix = n.uniform(0.2, 1.0);
    p.autoGainEnabled = n.nextInt(3) != 0;
    p.zeroLatencyLiveMode = n.nextInt(3) == 0;
    p.envAttackMs = logUniform(n, 1.0, 250.0);
    p.envReleaseMs = logUniform(n, 10.0, 2000.0);
    p.envDepth = n.nextInt(4) == 0 ? 0.0 : n.uniform(-1.0, 1.0);
    p.envTarget = static_cast<int32_t>(n.nextInt(6));
    p.lfoRateHz = logUniform(n, 0.05, 20.0);
    p.lfoShape = static_cast<int32_t>(n.nextInt(5));
    p.lfoDepth = n.nextInt(4) == 0 ? 0.0 : n.uniform(-1.0, 1.0);
    p.lfoTarget = static_cast<int32_t>(n.nextInt(6));
    p.preDelayMs = n.nextInt(3) == 0 ? 0.0 : n.uniform(0.0, 250.0);
    p.preDelaySyncDiv = n.nextInt(5) == 0 ? static_cast<int32_t>(1 + n.nextInt(8)) : 0;
    p.stereoWidth = n.nextInt(4) == 0 ? 1.0 : n.uniform(0.0, 1.6);
    p.magneticFreeze = false;
    p.hfDampingTilt = n.uniform(-1.0, 1.0);
    p.outputTrimDb = n.uniform(-12.0, 6.0);
    return p;
}

// Moves a few continuous values of the record without a jump, so that the
// smoothers and the modulation carry the change.
void nudge(Noise& n, VarnholtParams& p) {
    const int count = 3 + static_cast<int>(n.nextInt(4));
    for (int k = 0; k < count; ++k) {
        switch (n.nextInt(12)) {
            case 0: p.nonLinearTension = n.uniform(0.0, 120.0); break;
            case 1: p.lfoRateHz = logUniform(n, 0.05, 20.0); break;
            case 2: p.filterCutoffHz = logUniform(n, 80.0, 20000.0); break;
            case 3: p.feedbackAmount = n.uniform(0.0, 1.5); break;
            case 4: p.tubeDriveDb = n.uniform(0.0, 30.0); break;
            case 5: p.filterMorph = n.uniform(0.0, 1.0); break;
            case 6: p.stereoWidth = n.uniform(0.0, 1.6); break;
            case 7: p.lowCutHz = logUniform(n, 20.0, 600.0); break;
            case 8: p.dryWetMix = n.uniform(0.2, 1.0); break;
            case 9: p.magneticFreeze = !p.magneticFreeze; break;
            case 10: p.lfoDepth = n.uniform(-1.0, 1.0); break;
            default: p.envDepth = n.uniform(-1.0, 1.0); break;
        }
    }
}

// Music-like material with loud hits, so that the tank's tension cascade and
// the saturating stages leave their linear range.
test::StereoSignal material(int n, double rate, uint32_t seed) {
    test::StereoSignal s = test::musicLike(n, rate, 0.35f, seed);
    Noise noise{seed * 7919u + 3u};
    const int period = static_cast<int>(rate * 0.23);
    for (int i = 0; i < n; ++i) {
        const int t = i % period;
        if (t < 400) {
            const float burst = 0.9f * std::exp(-t / 60.0f);
            s.left[static_cast<size_t>(i)] += burst * noise.next();
            s.right[static_cast<size_t>(i)] += 0.6f * burst * noise.next();
        }
    }
    return s;
}

struct FlowCase {
    const char* name;
    double rate;
    int maxBlock;
    uint32_t seed;
    int topologies[4];  // one tank or circuit segment each
    double segmentSeconds;
};

void PrintTo(const FlowCase& c, std::ostream* os) { *os << c.name; }

class EngineAgainstReference : public ::testing::TestWithParam<FlowCase> {};

// Tolerance: a float/SIMD reordering inside a stage gives differences near
// float resolution, a wiring fault gives differences of the signal's order.
bool close(float a, float b) { return std::fabs(a - b) <= 2e-5f + 2e-4f * std::fabs(b); }

TEST_P(EngineAgainstReference, MatchesSampleBySample) {
    const FlowCase c = GetParam();
    auto engine = test::makeEngine(c.rate);
    auto ref = std::make_unique<ReferenceEngine>(c.rate);
    ASSERT_EQ(engine->getLatencySamples(), ref->latencySamples());

    Noise n{c.seed};
    const int perSegment = static_cast<int>(c.segmentSeconds * c.rate);
    const int total = 4 * perSegment;
    const test::StereoSignal in = material(total, c.rate, c.seed);
    std::vector<float> eL(static_cast<size_t>(c.maxBlock)), eR(eL.size()), rL(eL.size()), rR(eL.size());

    VarnholtParams p = randomRecord(n, c.topologies[0]);
    engine->applyParams(p, true);
    ref->applyParams(p, true);

    int pos = 0;
    double wetEnergy = 0.0;
    for (int seg = 0; seg < 4; ++seg) {
        const int segEnd = pos + perSegment;
        if (seg > 0) {
            // A jump on every other segment; the others move through the smoothers.
            const bool jump = seg == 2;
            p = randomRecord(n, c.topologies[seg]);
            engine->applyParams(p, jump);
            ref->applyParams(p, jump);
        }
        int nextNudge = pos + static_cast<int>(n.uniform(0.1, 0.4) * perSegment);
        while (pos < segEnd) {
            if (pos >= nextNudge) {
                nudge(n, p);
                engine->applyParams(p, false);
                ref->applyParams(p, false);
                nextNudge = pos + static_cast<int>(n.uniform(0.15, 0.35) * perSegment);
            } else {
                engine->applyParams(p, false);
                ref->applyParams(p, false);
            }
            const int len = std::min(segEnd - pos, 1 + static_cast<int>(n.nextInt(static_cast<uint32_t>(c.maxBlock))));
            const float* inL = in.left.data() + pos;
            const float* inR = in.right.data() + pos;
            engine->processBlock(inL, inR, eL.data(), eR.data(), len);
            ref->processBlock(inL, inR, rL.data(), rR.data(), len);
            for (int i = 0; i < len; ++i) {
                const size_t k = static_cast<size_t>(i);
                if (!close(eL[k], rL[k]) || !close(eR[k], rR[k])) {
                    std::ostringstream where;
                    where << "sample " << pos + i << " (segment " << seg << ", topology "
                          << p.topology << ", circuit " << p.driveCircuit << "): engine (" << eL[k]
                          << ", " << eR[k] << ") reference (" << rL[k] << ", " << rR[k] << ")";
                    FAIL() << where.str();
                }
                wetEnergy += static_cast<double>(rL[k]) * rL[k] + static_cast<double>(rR[k]) * rR[k];
            }
            pos += len;
            // Inner values whose effect on the output can be small: the
            // tension the tank last took and the feedback tap.
            const double te = engine->tank.cachedTension, tr = ref->tankModel().cachedTension;
            ASSERT_NEAR(te, tr, 1e-6 * std::fmax(1.0, std::fabs(tr))) << "tank tension at sample " << pos;
            ASSERT_NEAR(engine->feedbackStateL, ref->feedbackTapL(), 1e-4 + 1e-3 * std::fabs(ref->feedbackTapL()))
                << "feedback tap at sample " << pos;
            ASSERT_NEAR(engine->feedbackStateR, ref->feedbackTapR(), 1e-4 + 1e-3 * std::fabs(ref->feedbackTapR()))
                << "feedback tap at sample " << pos;
        }
    }
    // The comparison only means something on a sounding output.
    EXPECT_GT(wetEnergy / total, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(
    Records, EngineAgainstReference,
    ::testing::Values(FlowCase{"Spring48k", 48000.0, 700, 11u, {1, 1, 2, 1}, 0.3},
                      FlowCase{"Plate44k", 44100.0, 2048, 23u, {2, 2, 1, 2}, 0.3},
                      FlowCase{"Circuit48k", 48000.0, 64, 37u, {0, 1, 0, 2}, 0.25},
                      FlowCase{"Mixed96k", 96000.0, 512, 41u, {1, 0, 2, 1}, 0.2},
                      FlowCase{"Mixed192k", 192000.0, 1024, 53u, {2, 1, 0, 2}, 0.1},
                      FlowCase{"Spring32k", 32000.0, 97, 67u, {1, 2, 1, 0}, 0.35}),
    [](const ::testing::TestParamInfo<FlowCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace varnholt::dsp
