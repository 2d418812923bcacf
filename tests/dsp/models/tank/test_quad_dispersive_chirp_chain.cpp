/*
 * Tests a dispersive filter chain that delays low frequencies more than high ones while leaving
 * their level alone. processLanes overwrites its four samples in place and moves the filter state
 * on by one step, so a caller feeds one sample per lane and reads the same array back. Every chain
 * is configured before use, with coefficients from fixed sets or from the spring fit. Some tests
 * listen to the output, others look straight at the stored coefficients and state.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "dsp/models/tank/ir_spectrum_auto_fitter.h"
#include "dsp/models/tank/quad_dispersive_chirp_chain_160.h"

namespace varnholt::dsp {
namespace {

constexpr double kPi = 3.141592653589793;

struct CoeffCase {
    const char* name;
    double chirp[4];
};

const CoeffCase kCoeffCases[] = {
    {"fitted_48k", {-0.8681, -0.8459, -0.8225, -0.6269}},
    {"initial", {-0.62, -0.48, -0.34, -0.19}},
    {"positive_and_extreme", {0.9, -0.2, 0.5, -0.95}},
};

class ChirpChainAllPass : public ::testing::TestWithParam<CoeffCase> {};

// Steady-state gain of a sine through every lane is 1 at every frequency.
TEST_P(ChirpChainAllPass, UnitGainAtEveryFrequency) {
    const double freqs[] = {300.0, 1000.0, 3000.0, 7000.0, 12000.0, 20000.0};
    for (double f : freqs) {
        QuadDispersiveChirpChain160 chain;
        chain.configureSections(GetParam().chirp);
        const double w = 2.0 * kPi * f / 48000.0;
        // A steady gain can be read only after the transient has died away; 40000 samples are 0.83
        // s, which leaves time for coefficients near -1 that ring long.
        const int warm = 40000;
        const int measure = 4800;  // whole number of periods of every frequency above
        double inE = 0.0;
        double outE[4] = {};
        for (int n = 0; n < warm + measure; ++n) {
            const float x = static_cast<float>(std::sin(w * n));
            float lanes[4] = {x, x, x, x};
            chain.processLanes(lanes);
            if (n >= warm) {
                inE += static_cast<double>(x) * x;
                for (int l = 0; l < 4; ++l) outE[l] += static_cast<double>(lanes[l]) * lanes[l];
            }
        }
        for (int l = 0; l < 4; ++l) {
            EXPECT_NEAR(std::sqrt(outE[l] / inE), 1.0, 2e-3) << "f=" << f << " lane " << l;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Coefficients, ChirpChainAllPass, ::testing::ValuesIn(kCoeffCases),
                         [](const ::testing::TestParamInfo<CoeffCase>& i) { return std::string(i.param.name); });

// Energy centroid (in samples) of the output for a Hann-windowed tone burst.
double burstCentroid(const double chirp[4], double freqHz, int burstLen) {
    QuadDispersiveChirpChain160 chain;
    chain.configureSections(chirp);
    double sumE = 0.0;
    double sumTE = 0.0;
    for (int n = 0; n < 30000; ++n) {
        float x = 0.0f;
        if (n < burstLen) {
            const double win = 0.5 - 0.5 * std::cos(2.0 * kPi * n / burstLen);
            x = static_cast<float>(win * std::sin(2.0 * kPi * freqHz * n / 48000.0));
        }
        float lanes[4] = {x, 0.0f, 0.0f, 0.0f};
        chain.processLanes(lanes);
        const double e = static_cast<double>(lanes[0]) * lanes[0];
        sumE += e;
        sumTE += e * n;
    }
    // The centroid of an unfiltered burst is the centre of its window, so taking away burstLen / 2
    // leaves the delay added by the chain. The 30000 samples of the loop, 625 ms, must hold
    // practically the whole tail.
    return sumTE / sumE - burstLen / 2.0;
}

TEST(ChirpChain, HighFrequenciesLeaveFirst) {
    const FittedAcousticProfile p = IrSpectrumAutoFitter::fitHelicalSpringReference(48000.0);
    // Lower tones get longer bursts to stay narrow in frequency: 90 cycles at 9 kHz, 50 at 2.5 kHz
    // and 16 at 400 Hz.
    const double high = burstCentroid(p.chirp, 9000.0, 480);
    const double mid = burstCentroid(p.chirp, 2500.0, 960);
    const double low = burstCentroid(p.chirp, 400.0, 1920);
    EXPECT_LT(high, mid - 20.0);
    EXPECT_LT(mid, low - 100.0);
    // The chain's part of the fitted delay curve: the full chain delays 400 Hz by
    // roughly 62 - 28 ms and 9 kHz by only a few ms.
    EXPECT_NEAR(low / 48.0, 62.0 - 28.1, 6.0);
    // Dividing by 48 turns samples at 48 kHz into milliseconds, so this limit is 240 samples.
    EXPECT_LT(high / 48.0, 5.0);
}

TEST(ChirpChain, ImpulseIsADownwardChirp) {
    const FittedAcousticProfile p = IrSpectrumAutoFitter::fitHelicalSpringReference(48000.0);
    QuadDispersiveChirpChain160 chain;
    chain.configureSections(p.chirp);
    std::vector<float> y(8192);
    for (int n = 0; n < 8192; ++n) {
        float lanes[4] = {n == 0 ? 1.0f : 0.0f, 0.0f, 0.0f, 0.0f};
        chain.processLanes(lanes);
        y[n] = lanes[0];
    }
    // Zero crossings get sparser with time: the instantaneous frequency falls.
    auto crossings = [&](int from, int to) {
        int c = 0;
        // A sample of exactly zero counts as non-negative, so touching zero from above is no
        // crossing.
        for (int n = from + 1; n < to; ++n) c += (y[n - 1] < 0.0f) != (y[n] < 0.0f);
        return c;
    };
    // Both windows are 600 samples long, so their counts compare directly as frequencies.
    const int early = crossings(0, 600);
    const int late = crossings(1000, 1600);
    EXPECT_GT(early, 2 * late);
    // Rules out an output that has simply died away, for which the line above could hold as well.
    EXPECT_GT(late, 0);
}

struct ClampCase {
    double given;
    double same;
};

class ChirpChainClamp : public ::testing::TestWithParam<ClampCase> {};

TEST_P(ChirpChainClamp, OutOfRangeCoefficientActsLikeItsLimit) {
    const ClampCase c = GetParam();
    QuadDispersiveChirpChain160 a;
    QuadDispersiveChirpChain160 b;
    // The tested value sits in two slots, next to ordinary ones, and the whole coefficient table
    // must come out the same to the bit.
    const double ca[4] = {c.given, -0.5, c.given, -0.3};
    const double cb[4] = {c.same, -0.5, c.same, -0.3};
    a.configureSections(ca);
    b.configureSections(cb);
    EXPECT_EQ(std::memcmp(a.sectionC1, b.sectionC1, sizeof(a.sectionC1)), 0);
    EXPECT_EQ(std::memcmp(a.sectionC2, b.sectionC2, sizeof(a.sectionC2)), 0);
}

INSTANTIATE_TEST_SUITE_P(Limits, ChirpChainClamp,
                         ::testing::Values(ClampCase{-1.0, -0.992}, ClampCase{-7.0, -0.992},
                                           ClampCase{0.99, 0.95}, ClampCase{3.0, 0.95}));

TEST(ChirpChain, SectionsStayStableAndLanesDiffer) {
    // The limits themselves bring the poles closest to the unit circle, which makes them the
    // hardest case for stability.
    const double chirp[4] = {-0.992, -0.992, 0.95, 0.95};
    QuadDispersiveChirpChain160 chain;
    chain.configureSections(chirp);
    for (int k = 0; k < QuadDispersiveChirpChain160::kSections; ++k) {
        for (int l = 0; l < 4; ++l) {
            // Both first-order poles inside the unit circle: |c1| < 1, |c2| < 1 + c1.
            EXPECT_LT(std::fabs(chain.sectionC1[k][l]), 1.0f);
            EXPECT_LT(std::fabs(chain.sectionC2[k][l]), 1.0f + chain.sectionC1[k][l]);
        }
    }
    // Away from the clamps every lane is detuned from the others.
    const double fitted[4] = {-0.8681, -0.8459, -0.8225, -0.6269};
    // At the limits detuned lanes could be clamped to one value, so the check for differing lanes
    // uses the fitted set.
    chain.configureSections(fitted);
    for (int k = 0; k < QuadDispersiveChirpChain160::kSections; ++k) {
        for (int l = 1; l < 4; ++l) EXPECT_NE(chain.sectionC2[k][0], chain.sectionC2[k][l]) << k;
    }
}

TEST(ChirpChain, ReconfiguringKeepsStateAndClearStateZeroes) {
    const double chirp[4] = {-0.8, -0.7, -0.6, -0.5};
    QuadDispersiveChirpChain160 chain;
    chain.configureSections(chirp);
    float lanes[4] = {1.0f, 0.5f, -0.25f, 2.0f};
    chain.processLanes(lanes);
    // The array has to match stateS1 in size, since sizeof(s1) decides how many bytes are copied
    // and compared.
    float s1[80][4];
    std::memcpy(s1, chain.stateS1, sizeof(s1));
    const double other[4] = {-0.3, -0.2, -0.1, 0.0};
    // New coefficients must take effect without wiping the delay memory, or a change during sound
    // would cut the tail; clearing is a separate call.
    chain.configureSections(other);
    EXPECT_EQ(std::memcmp(s1, chain.stateS1, sizeof(s1)), 0);
    chain.clearState();
    for (int k = 0; k < 80; ++k) {
        for (int l = 0; l < 4; ++l) {
            EXPECT_EQ(chain.stateS1[k][l], 0.0f);
            EXPECT_EQ(chain.stateS2[k][l], 0.0f);
        }
    }
}

}  // namespace
}  // namespace varnholt::dsp
