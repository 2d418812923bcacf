/*
 * Drives two families of 2x and 4x oversamplers, linear phase and zero latency, along with the
 * half-band stages and the window function they rest on. Most checks send a sine, an impulse or
 * noise through a chain and compare the result with a reference, either a spectral bin, a sum
 * written out by hand or a second instance. The chains remember past samples, so a comparison
 * needs separate instances that are fed in step from a fresh or reset state. Spectral checks first
 * discard a warm-up stretch and then measure whole cycles.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "dsp/engine/half_band_2x_stage.h"
#include "dsp/engine/iir_halfband_stage.h"
#include "dsp/engine/oversampler_4x.h"
#include "dsp/engine/zero_latency_oversampler_4x.h"

using namespace varnholt::dsp;

namespace {

constexpr double kPi = 3.14159265358979323846;

enum class Chain { Linear4x, Linear2x, ZeroLatency4x, ZeroLatency2x };

const char* chainName(Chain c) {
    switch (c) {
        case Chain::Linear4x: return "Linear4x";
        case Chain::Linear2x: return "Linear2x";
        case Chain::ZeroLatency4x: return "ZeroLatency4x";
        case Chain::ZeroLatency2x: return "ZeroLatency2x";
    }
    return "?";
}

// Both families behind one call, with a caller's per-sample function.
struct AnyOversampler {
    explicit AnyOversampler(Chain c) : chain(c) {}
    template <class F>
    double run(double x, F&& f) {
        // Both families are members, but the chosen chain decides which one is touched, so one
        // instance is good for one chain from start to finish.
        switch (chain) {
            case Chain::Linear4x: return lin.process(x, f);
            case Chain::Linear2x: return lin.process2x(x, f);
            case Chain::ZeroLatency4x: return zl.process(x, f);
            case Chain::ZeroLatency2x: return zl.process2x(x, f);
        }
        return 0.0;
    }
    double run(double x) {
        return run(x, [](double v) { return v; });
    }
    // The same through the split form: all oversampled inputs first, then f on each.
    template <class F>
    double runSplit(double x, F&& f) {
        // The 2x chains fill two of the four slots, and the loop and the downsampler below use the
        // same count.
        double u[4] = {};
        const bool four = chain == Chain::Linear4x || chain == Chain::ZeroLatency4x;
        const bool linear = chain == Chain::Linear4x || chain == Chain::Linear2x;
        if (linear) {
            four ? lin.upsample4(x, u) : lin.upsample2(x, u);
        } else {
            four ? zl.upsample4(x, u) : zl.upsample2(x, u);
        }
        // The function is applied from the oldest oversampled value to the newest. One with memory
        // would give different results in any other order.
        for (int k = 0; k < (four ? 4 : 2); ++k) u[k] = f(u[k]);
        if (linear) return four ? lin.downsample4(u) : lin.downsample2(u);
        return four ? zl.downsample4(u) : zl.downsample2(u);
    }
    void reset() {
        lin.reset();
        zl.reset();
    }
    Chain chain;
    Oversampler4x lin;
    ZeroLatencyOversampler4x zl;
};

// Power of y at the given normalised frequency (cycles per sample), as amplitude^2 / 4.
double bandPower(const std::vector<double>& y, double f) {
    double re = 0.0, im = 0.0;
    for (size_t i = 0; i < y.size(); ++i) {
        re += y[i] * std::cos(2.0 * kPi * f * static_cast<double>(i));
        im += y[i] * std::sin(2.0 * kPi * f * static_cast<double>(i));
    }
    const double n = static_cast<double>(y.size());
    return (re * re + im * im) / (n * n);
}

// Continues from whatever state the oversampler holds, so a true impulse response needs one that
// is new or has been reset.
std::vector<double> impulseResponse(AnyOversampler& os, int length) {
    std::vector<double> y;
    for (int i = 0; i < length; ++i) y.push_back(os.run(i == 0 ? 1.0 : 0.0));
    return y;
}

}  // namespace

TEST(BesselI0, MatchesLibraryFunction) {
    // The series stops at j = 28, ample for the window parameters in use.
    for (double x : {0.0, 0.5, 1.0, 4.0, 12.6, 13.4}) {
        const double ref = std::cyl_bessel_i(0.0, x);
        EXPECT_NEAR(detail::bessel_i0(x), ref, 1e-13 * ref) << "x=" << x;
    }
}

TEST(HalfBand2xStage, TapsFormNormalisedAlternatingHalfBand) {
    const HalfBand2xStage<48> a(13.4);
    const HalfBand2xStage<20> b(12.6);
    // Index 0 is the tap next to the centre. Both the sinc and the window shrink outwards, so
    // sizes must fall strictly, which also exposes swapped or repeated taps.
    auto check = [](const auto& taps) {
        double sum = 0.0;
        for (size_t k = 0; k < taps.size(); ++k) {
            ASSERT_TRUE(std::isfinite(taps[k]));
            EXPECT_EQ(taps[k] > 0.0, k % 2 == 0) << "tap " << k;  // sinc sign alternates
            if (k > 0) {
                EXPECT_LT(std::fabs(taps[k]), std::fabs(taps[k - 1]));
            }
            sum += taps[k];
        }
        EXPECT_NEAR(sum, 0.25, 1e-15);  // both sides 0.5, plus the centre 0.5: unity DC
    };
    check(a.taps);
    check(b.taps);
}

// Image rejection of each upsampler: a sine at f (of the lower rate) and its
// image at 1 - f must differ by at least the stop-band figure.
// Every output of a stage against the symmetric FIR written out from the taps,
// in each inner-product form the processor can run (the lane counts and the
// remainders differ between them and between the two lengths).
template <int N>
void expectStageMatchesDirectSum(double beta, const char* name) {
    HalfBand2xStage<N> st(beta);
    std::mt19937 rng(7u + N);
    std::uniform_real_distribution<double> d(-1.0, 1.0);
    // Six times N is three full filter lengths, which covers the empty history at the start as
    // well as the steady state.
    const int len = 6 * N;
    std::vector<double> x, f, s;
    auto sum = [&](const std::vector<double>& h, int n) {
        double acc = 0.0;
        for (int k = 0; k < N; ++k) {
            // Each tap serves two samples placed evenly about the centre. With N = 5, tap 0 pairs
            // delays 4 and 5, and tap 4 pairs delays 0 and 9. Samples before the start count as
            // zero.
            const int a = n - (N - 1 - k), b = n - (N + k);
            acc += st.taps[static_cast<size_t>(k)] * ((a >= 0 ? h[static_cast<size_t>(a)] : 0.0) +
                                                      (b >= 0 ? h[static_cast<size_t>(b)] : 0.0));
        }
        return acc;
    };
    auto at = [](const std::vector<double>& h, int i) { return i >= 0 ? h[static_cast<size_t>(i)] : 0.0; };
    for (int n = 0; n < len; ++n) {
        x.push_back(d(rng));
        f.push_back(d(rng));
        s.push_back(d(rng));
        double first = 0.0, second = 0.0;
        st.upsample(x.back(), first, second);
        // The taps of both sides sum to 0.5, so the factor 2 brings the interpolated output to
        // unity gain. The other output is the input delayed by N - 1 samples and must match
        // exactly.
        ASSERT_NEAR(first, 2.0 * sum(x, n), 1e-14) << name << " up, sample " << n;
        ASSERT_EQ(second, at(x, n - (N - 1))) << name << " up, sample " << n;
        const bool even = n % 2 == 0;  // the two down forms share one history
        const double y = even ? st.downsampleEven(f.back(), s.back()) : st.downsampleOdd(f.back(), s.back());
        // The half-band centre tap of 0.5 falls on one of the two inputs and the FIR runs over the
        // other; the odd form swaps their roles and takes the centre one sample earlier.
        // Alternating the forms shows that each keeps the history right for the other.
        const double want = even ? 0.5 * at(s, n - N) + sum(f, n) : 0.5 * at(f, n - (N - 1)) + sum(s, n);
        ASSERT_NEAR(y, want, 1e-14) << name << (even ? " down even" : " down odd") << ", sample " << n;
    }
}

TEST(HalfBand2xStage, EveryFormMatchesTheDirectSum) {
    using circuit_isa::KernelIsa;
    // The choice of kernel outlasts this test, so it is noted here and put back at the end. A
    // failed ASSERT leaves just the helper, so the last line still runs.
    const KernelIsa active = circuit_isa::activeKernelIsa();
    for (const KernelIsa isa : {KernelIsa::Baseline, KernelIsa::Avx2Fma}) {
        // The selector returns the form it actually set, which differs from the request when the
        // processor lacks it.
        if (circuit_isa::selectKernelIsa(isa) != isa) continue;  // not on this processor
        expectStageMatchesDirectSum<48>(13.4, isa == KernelIsa::Baseline ? "fir48 baseline" : "fir48 avx2");
        expectStageMatchesDirectSum<20>(12.6, isa == KernelIsa::Baseline ? "fir20 baseline" : "fir20 avx2");
        expectStageMatchesDirectSum<5>(8.0, isa == KernelIsa::Baseline ? "fir5 baseline" : "fir5 avx2");
    }
    circuit_isa::selectKernelIsa(active);
}

TEST(HalfBandStages, UpsamplerImageRejection) {
    using Upsampler = std::function<void(double, double&, double&)>;
    struct Case {
        const char* name;
        std::function<Upsampler()> make;  // a fresh stage per frequency
        double maxFreq;                   // highest tested input frequency, fraction of the lower rate
        double minRejectDb;
    };
    auto wrap = [](auto stage) -> Upsampler {
        // The stage is copied into the closure, which must be mutable because every call advances
        // the filter history.
        return [stage](double x, double& a, double& b) mutable { stage.upsample(x, a, b); };
    };
    const Case cases[] = {
        {"fir48", [&] { return wrap(HalfBand2xStage<48>(13.4)); }, 0.45, 125.0},
        {"fir20", [&] { return wrap(HalfBand2xStage<20>(12.6)); }, 0.30, 120.0},
        {"iir12", [&] { return wrap(IirHalfbandStage<12>()); }, 0.45, 100.0},
        {"iir6", [&] { return wrap(IirHalfbandStage<6>()); }, 0.45, 33.0},
    };
    for (const Case& c : cases) {
        // Repeated addition of 0.05 can overshoot by a rounding error, and the small margin keeps
        // the highest frequency in the loop.
        for (double f = 0.05; f <= c.maxFreq + 1e-9; f += 0.05) {
            Upsampler up = c.make();
            std::vector<double> y;
            // At f = 0.05 the 4000 samples hold 200 cycles. The warm-up lets the filters settle,
            // as their onset would spread over all bins.
            const int warm = 2000, n = 4000;  // f * n is an integer: exact bins
            for (int i = 0; i < warm + n; ++i) {
                double p = 0.0, q = 0.0;
                up(std::sin(2.0 * kPi * f * i), p, q);
                if (i >= warm) {
                    y.push_back(p);
                    y.push_back(q);
                }
            }
            const double wanted = bandPower(y, f / 2.0);
            // The output has twice the rate, so f appears at f / 2 and its image, 1 - f, at 0.5 -
            // f / 2. An input at 0.3 gives 0.15 and 0.35.
            const double image = bandPower(y, 0.5 - f / 2.0);
            EXPECT_NEAR(wanted, 0.25, 0.25 * 0.01) << c.name << " f=" << f;
            // An image of exactly zero gives minus infinity here, which still passes.
            EXPECT_LT(10.0 * std::log10(image / wanted), -c.minRejectDb) << c.name << " f=" << f;
        }
    }
}

TEST(Oversampler4x, ImpulsePeaksAtReportedLatency) {
    struct Case {
        Chain chain;
        int latency;
    };
    for (const Case c : {Case{Chain::Linear4x, Oversampler4x::kLatency4x},
                         Case{Chain::Linear2x, Oversampler4x::kLatency2x}}) {
        AnyOversampler os(c.chain);
        const std::vector<double> y = impulseResponse(os, 400);
        int peak = 0;
        // The strict comparison keeps the first of equal peaks, so a tie cannot push the measured
        // latency later.
        for (int i = 1; i < static_cast<int>(y.size()); ++i)
            if (std::fabs(y[static_cast<size_t>(i)]) > std::fabs(y[static_cast<size_t>(peak)])) peak = i;
        EXPECT_EQ(peak, c.latency) << chainName(c.chain);
        EXPECT_GT(y[static_cast<size_t>(peak)], 0.9) << chainName(c.chain);
        // Linear phase: the pulse is symmetric about its peak.
        for (int j = 1; j < 40; ++j)
            EXPECT_NEAR(y[static_cast<size_t>(peak - j)], y[static_cast<size_t>(peak + j)], 1e-9)
                << chainName(c.chain) << " j=" << j;
    }
    // The loop above only compares the chains with their own constants. The literals make sure
    // that a change of latency is noticed even when both move together.
    EXPECT_EQ(Oversampler4x::kLatency4x, 114);
    EXPECT_EQ(Oversampler4x::kLatency2x, 95);
}

TEST(Oversamplers, DcSettlesAtUnity) {
    for (Chain c : {Chain::Linear4x, Chain::Linear2x, Chain::ZeroLatency4x, Chain::ZeroLatency2x}) {
        AnyOversampler os(c);
        double y = 0.0;
        // The input is a step, so 3000 samples are allowed for the transient to die away to below
        // 1e-12.
        for (int i = 0; i < 3000; ++i) y = os.run(1.0);
        EXPECT_NEAR(y, 1.0, 1e-12) << chainName(c);
    }
}

TEST(Oversamplers, PassbandIsFlatUpTo20kHzAt48k) {
    struct Case {
        Chain chain;
        double toleranceDb;
    };
    for (const Case c : {Case{Chain::Linear4x, 0.001}, Case{Chain::Linear2x, 0.001},
                         Case{Chain::ZeroLatency4x, 0.01}, Case{Chain::ZeroLatency2x, 0.01}}) {
        for (double hz : {100.0, 1000.0, 10000.0, 18000.0, 20000.0}) {
            AnyOversampler os(c.chain);
            std::vector<double> y;
            // Every tested frequency is a multiple of 10 Hz and so fits whole cycles into the
            // window: 100 Hz makes 10, 20 kHz makes 2000.
            const int warm = 3000, n = 4800;  // bins of 10 Hz
            for (int i = 0; i < warm + n; ++i) {
                const double v = os.run(std::sin(2.0 * kPi * hz * i / 48000.0));
                if (i >= warm) y.push_back(v);
            }
            // The value 0.25 is what a unit sine measures, so a chain without loss reads 0 dB.
            const double db = 10.0 * std::log10(bandPower(y, hz / 48000.0) / 0.25);
            EXPECT_NEAR(db, 0.0, c.toleranceDb) << chainName(c.chain) << " " << hz << " Hz";
        }
    }
}

TEST(Oversamplers, FunctionCalledInTimeOrderAndCountPerSample) {
    struct Case {
        Chain chain;
        int callsPerSample;
    };
    for (const Case c : {Case{Chain::Linear4x, 4}, Case{Chain::Linear2x, 2},
                         Case{Chain::ZeroLatency4x, 4}, Case{Chain::ZeroLatency2x, 2}}) {
        AnyOversampler os(c.chain);
        std::vector<double> seen;
        auto record = [&seen](double v) {
            seen.push_back(v);
            return 0.0;  // result discarded: the calls must still happen
        };
        // The first 300 samples are left out of the order check below, because the filters still
        // react to the start of the ramp there. After that, consecutive calls rise by about
        // 0.00025 at 4x, and two swapped calls would show as a fall.
        const int samples = 600;
        for (int i = 0; i < samples; ++i) os.run(0.001 * i, record);
        ASSERT_EQ(seen.size(), static_cast<size_t>(samples * c.callsPerSample)) << chainName(c.chain);
        // A slow ramp stays a rising ramp only if the oversampled values arrive in time order.
        for (size_t i = 300 * static_cast<size_t>(c.callsPerSample) + 1; i < seen.size(); ++i)
            EXPECT_GT(seen[i], seen[i - 1]) << chainName(c.chain) << " call " << i;
    }
}

// The split form serves callers that run both channels' oversampled samples
// at once; it must be process() exactly, memory for memory.
TEST(Oversamplers, SplitFormIsProcessBitForBit) {
    for (Chain c : {Chain::Linear4x, Chain::Linear2x, Chain::ZeroLatency4x, Chain::ZeroLatency2x}) {
        AnyOversampler whole(c);
        AnyOversampler split(c);
        // A stateful nonlinearity, so a call out of order or a missing one shows.
        double stateWhole = 0.0, stateSplit = 0.0;
        // Builds a new function for each sample but lets it refer to the caller's variable, so the
        // memory runs on from sample to sample and stays separate for the two forms.
        auto stage = [](double& z) {
            return [&z](double v) {
                z = 0.7 * z + 0.3 * std::tanh(3.0 * v);
                return z + 0.1 * v;
            };
        };
        std::mt19937 rng(3);
        std::uniform_real_distribution<double> noise(-1.0, 1.0);
        for (int i = 0; i < 3000; ++i) {
            const double x = 0.8 * std::sin(0.05 * i) + 0.2 * noise(rng);
            // Exact equality is meant: the split form has to do the same operations on the same
            // history, not merely come close.
            ASSERT_EQ(whole.run(x, stage(stateWhole)), split.runSplit(x, stage(stateSplit))) << chainName(c) << " " << i;
        }
    }
}

TEST(ZeroLatencyOversampler4x, NoPureDelayAndPhaseAlignMatchesIdentity) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    std::vector<double> input(50, 0.0);
    // The ten zeros before the impulse show that nothing comes out early. The 39 after it leave
    // room for the response before the noise begins.
    input[10] = 1.0;
    for (int i = 0; i < 2000; ++i) input.push_back(noise(rng));

    // Each path gets its own instance, since sharing one would feed its history twice per sample.
    ZeroLatencyOversampler4x with4x, align4x, with2x, align2x;
    double peak4 = 0.0, peak2 = 0.0;
    auto identity = [](double v) { return v; };
    for (size_t i = 0; i < input.size(); ++i) {
        const double y4 = with4x.process(input[i], identity);
        const double y2 = with2x.process2x(input[i], identity);
        // The phase-align calls must equal the full chain around a function that changes nothing,
        // so a path that skips the nonlinearity keeps the same phase as one that runs it.
        ASSERT_EQ(y4, align4x.processPhaseAlign4x(input[i])) << i;
        ASSERT_EQ(y2, align2x.processPhaseAlign2x(input[i])) << i;
        if (i < 10) {
            EXPECT_EQ(y4, 0.0);
            EXPECT_EQ(y2, 0.0);
        }
        if (i == 10) {  // the impulse shows up on its own sample
            EXPECT_NE(y4, 0.0);
            EXPECT_NE(y2, 0.0);
        }
        if (i >= 10 && i < 16) {  // and its main lobe within a few samples (minimum phase)
            peak4 = std::max(peak4, std::fabs(y4));
            peak2 = std::max(peak2, std::fabs(y2));
        }
    }
    EXPECT_GT(peak4, 0.5);
    EXPECT_GT(peak2, 0.5);
}

// The stereo form of the IIR half-band must give each channel exactly what
// its own stage gives, for both coefficient sets.
template <int K>
void expectPairMatchesTwoStages() {
    // The first two stages are used by the pair form alone and the other two by the single form,
    // all starting from zero state.
    IirHalfbandStage<K> l, r, lRef, rRef;
    std::mt19937 rng(K);
    std::uniform_real_distribution<double> u(-1.5, 1.5);
    for (int i = 0; i < 3000; ++i) {
        // The right channel gets different values and a regular zero, so lanes that are swapped or
        // mixed cannot go unnoticed.
        const double xl = u(rng), xr = i % 7 == 0 ? 0.0 : u(rng);
        lanes::Pair a, b;
        IirHalfbandStage<K>::upsamplePair(l, r, lanes::Pair{xl, xr}, a, b);
        double al, bl, ar, br;
        lRef.upsample(xl, al, bl);
        rRef.upsample(xr, ar, br);
        ASSERT_EQ(a[0], al) << K << " " << i;
        ASSERT_EQ(b[0], bl) << K << " " << i;
        ASSERT_EQ(a[1], ar) << K << " " << i;
        ASSERT_EQ(b[1], br) << K << " " << i;
        // Feed the downsamplers something other than the upsampled pair.
        const lanes::Pair y = IirHalfbandStage<K>::downsamplePair(l, r, a * 0.7, b + 0.1);
        ASSERT_EQ(y[0], lRef.downsample(al * 0.7, bl + 0.1)) << K << " " << i;
        ASSERT_EQ(y[1], rRef.downsample(ar * 0.7, br + 0.1)) << K << " " << i;
    }
}

TEST(IirHalfbandStage, PairFormIsTwoStagesBitForBit) {
    expectPairMatchesTwoStages<6>();
    expectPairMatchesTwoStages<12>();
}

TEST(ZeroLatencyOversampler4x, PairFormsAreTwoOversamplersBitForBit) {
    using Z = ZeroLatencyOversampler4x;
    for (const int n : {4, 2}) {
        // Four instances carry the up and down path and four more the phase-align path. The two
        // paths are fed the same input but must not share filter memory.
        Z l, r, lRef, rRef, alignL, alignR, alignLRef, alignRRef;
        std::mt19937 rng(static_cast<uint32_t>(n));
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        for (int i = 0; i < 2000; ++i) {
            const double xl = u(rng), xr = 0.3 * u(rng);
            // The 2x form fills the first two entries and the loop over n leaves the others alone.
            lanes::Pair up[4];
            double ul[4], ur[4];
            if (n == 4) {
                Z::upsample4Pair(l, r, lanes::Pair{xl, xr}, up);
                lRef.upsample4(xl, ul);
                rRef.upsample4(xr, ur);
            } else {
                Z::upsample2Pair(l, r, lanes::Pair{xl, xr}, up);
                lRef.upsample2(xl, ul);
                rRef.upsample2(xr, ur);
            }
            for (int k = 0; k < n; ++k) {
                ASSERT_EQ(up[k][0], ul[k]) << n << " " << i;
                ASSERT_EQ(up[k][1], ur[k]) << n << " " << i;
                // A stage in between, different per channel.
                up[k] = lanes::Pair{std::tanh(2.0 * ul[k]), ur[k] * ur[k]};
                ul[k] = std::tanh(2.0 * ul[k]);
                ur[k] = ur[k] * ur[k];
            }
            const lanes::Pair y = n == 4 ? Z::downsample4Pair(l, r, up) : Z::downsample2Pair(l, r, up);
            ASSERT_EQ(y[0], n == 4 ? lRef.downsample4(ul) : lRef.downsample2(ul)) << n << " " << i;
            ASSERT_EQ(y[1], n == 4 ? rRef.downsample4(ur) : rRef.downsample2(ur)) << n << " " << i;

            const lanes::Pair a = n == 4 ? Z::phaseAlign4xPair(alignL, alignR, lanes::Pair{xl, xr})
                                         : Z::phaseAlign2xPair(alignL, alignR, lanes::Pair{xl, xr});
            ASSERT_EQ(a[0], n == 4 ? alignLRef.processPhaseAlign4x(xl) : alignLRef.processPhaseAlign2x(xl)) << i;
            ASSERT_EQ(a[1], n == 4 ? alignRRef.processPhaseAlign4x(xr) : alignRRef.processPhaseAlign2x(xr)) << i;
        }
    }
}

TEST(Oversamplers, ResetRestoresFreshState) {
    for (Chain c : {Chain::Linear4x, Chain::Linear2x, Chain::ZeroLatency4x, Chain::ZeroLatency2x}) {
        AnyOversampler used(c), fresh(c);
        std::mt19937 rng(3);
        std::uniform_real_distribution<double> noise(-1.0, 1.0);
        // Noise fills the filter memories with values that would show up in the impulse response
        // if reset missed one.
        for (int i = 0; i < 777; ++i) used.run(noise(rng));
        used.reset();
        const std::vector<double> a = impulseResponse(used, 300);
        const std::vector<double> b = impulseResponse(fresh, 300);
        // A reset that leaves even a tiny remainder fails, as the two responses must agree
        // exactly.
        for (size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], b[i]) << chainName(c) << " " << i;
    }
}

// A hard clipper run inside each oversampler on a 5 kHz sine at 48 kHz.
// Every component of the periodic output lies on a multiple of 1 kHz: the odd
// harmonics 5 and 15 kHz are wanted, everything else in 0..24 kHz is alias.
TEST(Oversamplers, HardClipperAliasRejection) {
    // Clipping at half the sine's peak is symmetric and so makes odd harmonics, many of them above
    // 24 kHz where they fold back.
    auto clip = [](double v) { return v > 0.5 ? 0.5 : (v < -0.5 ? -0.5 : v); };
    auto aliasDb = [&](const std::function<double(double)>& run) {
        std::vector<double> y;
        // The window holds 500 cycles of the 5 kHz sine, and each multiple of 1 kHz fits it in
        // whole cycles as well.
        const int warm = 3000, n = 4800;
        for (int i = 0; i < warm + n; ++i) {
            const double v = run(std::sin(2.0 * kPi * 5000.0 * i / 48000.0));
            if (i >= warm) y.push_back(v);
        }
        double wanted = 0.0, alias = 0.0;
        for (int k = 0; k <= 24; ++k) {
            // Dividing by 48 turns kHz into cycles per sample. Without oversampling the harmonic
            // at 25 kHz lands on 23 kHz and the one at 35 kHz on 13 kHz, both counted as alias.
            const double p = bandPower(y, k / 48.0);
            (k == 5 || k == 15 ? wanted : alias) += p;
        }
        return 10.0 * std::log10(alias / wanted);
    };
    // The clipper alone, at the base rate, gives the figure that the four chains have to improve
    // on.
    const double plain = aliasDb(clip);
    EXPECT_GT(plain, -28.0);  // the measurement does see aliasing when there is some
    struct Case {
        Chain chain;
        double maxAliasDb;
    };
    std::string report = "alias/signal: 1x " + std::to_string(plain) + " dB";
    for (const Case c : {Case{Chain::Linear4x, -47.0}, Case{Chain::Linear2x, -36.0},
                         Case{Chain::ZeroLatency4x, -50.0}, Case{Chain::ZeroLatency2x, -37.0}}) {
        AnyOversampler os(c.chain);
        // Passing a reference to one oversampler keeps its history across the whole run, warm-up
        // included, while the clipper runs at the raised rate inside it.
        const double db = aliasDb([&](double x) { return os.run(x, clip); });
        EXPECT_LT(db, c.maxAliasDb) << chainName(c.chain);
        report += std::string(", ") + chainName(c.chain) + " " + std::to_string(db) + " dB";
    }
    std::printf("%s\n", report.c_str());
    // The measured figures are stored with the test result, so a slow loss of rejection can be
    // seen before a limit is crossed.
    RecordProperty("alias_rejection", report);
}
