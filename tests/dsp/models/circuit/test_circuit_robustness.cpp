// Long hostile input streams through every circuit and the whole channel:
// nothing may become non-finite or leave the ranges the models guarantee.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "dsp/models/circuit/magnetic_core_alloy_spec.h"
#include "dsp/models/circuit/multi_topology_drive_channel.h"
#include "tests/dsp/models/circuit/circuit_test_signals.h"

namespace varnholt::dsp {
namespace {

// The order matters: next() casts the phases 0 to 4 straight to this type, so the five plain
// streams must stay first, with Mixed after them.
enum class Stream { Random, Huge, Tiny, Denormal, Silent, Mixed };

const char* streamName(Stream s) {
    switch (s) {
        case Stream::Random: return "Random";
        case Stream::Huge: return "Huge";
        case Stream::Tiny: return "Tiny";
        case Stream::Denormal: return "Denormal";
        case Stream::Silent: return "Silent";
        case Stream::Mixed: return "Mixed";
    }
    return "?";
}

// Deterministic input: the same kind and seed give the same stream, so a failing sample index can
// be reached again.
class InputSource {
   public:
    InputSource(Stream kind, unsigned seed) : kind_(kind), rng_(seed) {}

    double next() {
        std::uniform_real_distribution<double> unit(-1.0, 1.0);
        switch (kind_) {
            case Stream::Random: return 40.0 * unit(rng_);
            // One draw picks the sign, another an exponent from 3 to 303, which stays below the
            // double limit near 1.8e308. A draw of 0.5 both times gives 1e153.
            case Stream::Huge: return (unit(rng_) > 0 ? 1.0 : -1.0) * std::pow(10.0, 3.0 + 300.0 * std::fabs(unit(rng_)));
            case Stream::Tiny: return 1e-9 * unit(rng_);
            // Whole multiples of the smallest subnormal, up to a million of them: about 5e-318,
            // still far below the smallest normal double.
            case Stream::Denormal: return std::numeric_limits<double>::denorm_min() * std::floor(1e6 * unit(rng_));
            case Stream::Silent: return 0.0;
            case Stream::Mixed: break;
        }
        // Bursts of each of the others, with full-scale square waves between.
        const long phase = (count_++ / 3000) % 6;
        // Each phase lasts 3000 samples, so a full cycle takes 18000. The square flips sign every
        // 40 samples, which is 1200 Hz at 96 kHz.
        if (phase == 5) return (count_ / 40) % 2 ? 80.0 : -80.0;
        // The temporary borrows the generator and hands back its advanced state. Without the copy
        // back, a burst would repeat one value; without the copy in, it would restart from seed 0
        // on each sample.
        InputSource other(static_cast<Stream>(phase), 0);
        other.rng_ = rng_;
        const double v = other.next();
        rng_ = other.rng_;
        return v;
    }

   private:
    Stream kind_;
    std::mt19937_64 rng_;
    long count_ = 0;
};

// Even the short run covers one full cycle of the Mixed stream, 18000 samples, and part of a
// second.
long streamLength() { return test::runningInCi() ? 30000 : 600000; }

// The output is a chain of linear sections after the core, whose output is
// bounded by (M + 4 H) / Ms with |M| <= Ms and |H| <= 50000, times the gain.
// Each section amplifies a bounded input by at most the L1 norm of its
// impulse response, so the product of those norms bounds the output.
double sectionL1(double b0, double b1, double a1) {
    // The impulse response is b0, then b1 - a1 b0 shrinking by |a1| per sample, so its tail is a
    // geometric series. With b0 = 1, b1 = 0, a1 = -0.5 it runs 1, 0.5, 0.25 and so on, and the
    // norm is 2. This needs |a1| < 1.
    return std::fabs(b0) + std::fabs(b1 - a1 * b0) / (1.0 - std::fabs(a1));
}

// Call it after prepare(), as it reads the channel's rate and filter coefficients.
double outputBound(const MultiTopologyDriveChannel& ch) {
    double chain = 2.0 * ch.dcBlockR;
    for (const FirstOrderSection* s : {&ch.ultrasonicLift1, &ch.ultrasonicLift2, &ch.ultrasonicLift3, &ch.lowShelf,
                                       &ch.deEmphasis})
        chain *= sectionL1(s->b0, s->b1, s->a1);
    double worstPost = 0.0;
    double worstCore = 0.0;
    // The worst shelf and the worst core gain are kept separately, perhaps from different alloys;
    // their product is at least as large as that of any single alloy, so one bound serves all
    // circuits.
    for (const MagneticCoreAlloySpec& a : {kAlloyNickel78, kAlloySiliconSteelM6, kAlloyMnZnFerrite}) {
        FaradayTransformerStage t;
        t.sampleRate = ch.sampleRate;
        t.configureAlloy(a);
        worstPost = std::max(worstPost, sectionL1(t.postB0, t.postB1, t.postA1));
        // This is the core bound with M at Ms: a saturation of 400000 would give 1 + 0.5, so 1.5
        // times the gain.
        worstCore = std::max(worstCore, (1.0 + 4.0 * 50000.0 / a.saturation) * t.outputGain);
    }
    return chain * worstPost * worstCore;
}

// Checks every stage, whichever circuit is selected. A NaN fails each range check because its
// comparisons are false; the currents have no range here and need isfinite.
void expectStagesInRange(const MultiTopologyDriveChannel& ch, long i) {
    const PentodeStageEF86& p = ch.pentode;
    ASSERT_TRUE(p.plateVolts >= 0.3 && p.plateVolts <= 270.0) << i;
    ASSERT_TRUE(p.screenVolts >= 5.0 && p.screenVolts <= 260.0) << i;
    ASSERT_TRUE(p.cathodeVolts >= 0.0 && p.cathodeVolts <= 55.0) << i;
    ASSERT_TRUE(std::isfinite(p.plateCurrent) && std::isfinite(p.screenCurrent)) << i;
    const TubeStage12AX7& t = ch.triode;
    ASSERT_TRUE(t.gridVolts >= -100.0 && t.gridVolts <= 100.0) << i;
    ASSERT_TRUE(t.plateVolts >= 0.2 && t.plateVolts <= 280.0) << i;
    ASSERT_TRUE(t.cathodeVolts >= 0.0 && t.cathodeVolts <= 60.0) << i;
    ASSERT_TRUE(t.supplyNodeVolts >= 50.0 && t.supplyNodeVolts <= 260.0) << i;
    ASSERT_TRUE(std::isfinite(t.plateCurrent) && std::isfinite(t.gridCurrent)) << i;
    const DiodeBridgeStage1975& d = ch.diodeBridge;
    ASSERT_TRUE(std::fabs(d.nodeVolts) <= 3.5) << i;
    ASSERT_TRUE(std::fabs(d.chaosPosition) <= 1.8 && std::fabs(d.chaosVelocity) <= 18.0) << i;
    const JilesAthertonCore& c = ch.transformer.core;
    ASSERT_TRUE(std::fabs(c.magnetization) <= c.ms) << i;
    ASSERT_TRUE(std::fabs(c.lastField) <= 50000.0) << i;
    ASSERT_TRUE(std::fabs(c.displayH) <= 1.2f && std::fabs(c.displayB) <= 1.2f) << i;
}

struct RobustCase {
    Stream stream;
    int32_t circuit;  // -1: switch circuits while running
    double rate;
};

class CircuitRobustness : public ::testing::TestWithParam<RobustCase> {};

TEST_P(CircuitRobustness, OutputStaysFiniteAndBounded) {
    const RobustCase c = GetParam();
    MultiTopologyDriveChannel ch;
    ch.selectCircuit(c.circuit < 0 ? 0 : c.circuit);
    ch.prepare(c.rate);
    const bool switching = c.circuit < 0;
    // Alloy switches make the post shelf time-varying for a sample; allow
    // for the transient they add.
    const double bound = outputBound(ch) * (switching ? 2.0 : 1.0);
    // Adding 1 maps the switching case's -1 to 0, so the four circuit settings get seeds 1234 to
    // 1237.
    InputSource input(c.stream, 1234u + static_cast<unsigned>(c.circuit + 1));
    std::mt19937 rng(99);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    double ironField = 700.0;
    const long n = streamLength();
    for (long i = 0; i < n; ++i) {
        // Truncation gives 0, 1 or 2 five times in sixteen each and 3 once in sixteen, for draws
        // from 0.9375 up. 1777 shares no factor with the 3000-sample bursts, so switches land at
        // shifting points within them.
        if (switching && i % 1777 == 0) ch.selectCircuit(static_cast<int32_t>(unit(rng) * 3.2));  // 3 now and then
        if (i % 911 == 0) {
            // Mostly the engine's range, sometimes values it never sends.
            const double pick = unit(rng);
            // The thresholds are cumulative: 5% zero, 3% 1e300, 2% negative, otherwise 260 to
            // 1410. A pick of 0.06 gives 1e300, held for 911 samples.
            ironField = pick < 0.05 ? 0.0 : pick < 0.08 ? 1e300 : pick < 0.1 ? -5.0 : 260.0 + 1150.0 * unit(rng);
        }
        const double y = ch.processOversampledSample(input.next(), ironField);
        ASSERT_TRUE(std::isfinite(y)) << i;
        ASSERT_LE(std::fabs(y), bound) << i;
        // Reads the channel's current circuit, not the case's, because switching runs change it.
        // At 192 kHz every fourth sample matches the 48 kHz step passed in. The feedback is only
        // checked, never added to the input.
        if (ch.circuit == 2 && i % 4 == 0) {
            const double fb = ch.diodeBridge.stepChaosFeedback(y, 2.0 * unit(rng), 1.0 / 48000.0);
            ASSERT_TRUE(std::isfinite(fb)) << i;
        }
        if (i % 64 == 0) expectStagesInRange(ch, i);
    }
    // The loop's last check falls short of the end, at sample 29952 of 30000, so the final state
    // is checked here.
    expectStagesInRange(ch, n);
}

std::vector<RobustCase> robustCases() {
    std::vector<RobustCase> cases;
    for (Stream s : {Stream::Random, Stream::Huge, Stream::Tiny, Stream::Denormal, Stream::Silent, Stream::Mixed})
        for (int32_t circuit : {0, 1, 2, -1}) cases.push_back({s, circuit, s == Stream::Mixed ? 96000.0 : 192000.0});
    cases.push_back({Stream::Mixed, -1, 44100.0});
    return cases;
}

// Names may hold no minus sign, hence "Switching" for -1. The rate keeps the two Mixed switching
// cases apart, as in MixedSwitchingAt44100.
INSTANTIATE_TEST_SUITE_P(Streams, CircuitRobustness, ::testing::ValuesIn(robustCases()), [](const auto& info) {
    const RobustCase& c = info.param;
    return std::string(streamName(c.stream)) + (c.circuit < 0 ? "Switching" : "Circuit" + std::to_string(c.circuit)) +
           "At" + std::to_string(static_cast<int>(c.rate));
});

}  // namespace
}  // namespace varnholt::dsp
