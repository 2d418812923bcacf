// Cost of the resonator tank per host sample at 48 kHz, for the plate and the
// spring, idle, excited, excited with a repeating strike and a moving bow, and
// excited with a tension that moves every sample,
// on the AVX2/FMA kernels and on the baseline kernels; the spring's chirp
// chain on its own; and the 4 x 4 solve of the cascade on its own, the
// fitter's Cholesky solve against the tank's block solve, each waiting on the
// one before as it does in the tank.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "dsp/models/tank/ir_spectrum_auto_fitter.h"
#include "dsp/models/tank/mechanical_resonator_tank.h"

namespace {

using varnholt::dsp::MechanicalResonatorTankT;
using varnholt::dsp::TankKernelIsa;
using varnholt::dsp::TankTopology;
using Tank = MechanicalResonatorTankT<float>;

// kMovingTension: excited, with the tension modulated so that it moves past
// the rebuild threshold every sample.
enum Scenario : int { kIdle = 0, kExcited = 1, kStrikeBow = 2, kMovingTension = 3 };

void fillCrashTable(Tank& t) {
    constexpr double kPi = 3.141592653589793;
    auto s = [&](double a, int32_t i) { return std::sin(a * i * kPi); };
    for (int k = 0; k < Tank::kModes; ++k) {
        const int32_t m = t.modeM[k];
        const int32_t n = t.modeN[k];
        const double f = t.modeOmega[k] / (2.0 * kPi);
        t.strikeShape[k] = static_cast<float>(
            0.25 * (s(0.19, m) * s(0.27, n) - 0.82 * s(0.73, m) * s(0.41, n) + 0.65 * s(0.44, m) * s(0.83, n)) /
            (1.0 + std::pow(f / 2800.0, 1.45)));
    }
    t.strikeStep = 1.0 / (0.0068 * t.sampleRate);
    t.strikeAmp = 960.0;
}

void runTank(benchmark::State& state, TankTopology topology, TankKernelIsa isa) {
    const auto scenario = static_cast<Scenario>(state.range(0));
    auto tank = std::make_unique<Tank>(48000.0);
    if (!tank->selectKernelIsa(isa)) {
        state.SkipWithError("kernel not available on this processor");
        return;
    }
    tank->configureTopology(topology, 2.8, false);
    tank->updateDecayAndTilt(2.8, 0.0);
    if (scenario == kStrikeBow) fillCrashTable(*tank);

    constexpr int kBlock = 480;
    uint32_t seed = 1u;
    int64_t n = 0;
    double sink = 0.0;
    const int32_t builds = tank->modeTableBuilds();
    for (auto _ : state) {
        for (int i = 0; i < kBlock; ++i, ++n) {
            double mid = 0.0, side = 0.0;
            if (scenario != kIdle) {
                seed = seed * 1664525u + 1013904223u;
                mid = 0.2 * ((seed >> 8) / 8388608.0 - 1.0);
                side = 0.3 * mid;
            }
            if (scenario == kStrikeBow) {
                if (n % 1024 == 0) tank->strikePhase = 0.0;  // about 330 of every 1024 samples struck
                if (n % 2400 == 0) {
                    // Keep the bow gliding so its shape is recomputed every sample.
                    const bool even = (n / 2400) % 2 == 0;
                    if (!tank->bowActive) {
                        tank->bowActive = true;
                        tank->bowPos[0] = tank->bowPos[1] = 0.3;
                    }
                    tank->bowTarget[0] = even ? 0.7 : 0.3;
                    tank->bowTarget[1] = even ? 0.6 : 0.35;
                }
            }
            const double tension = scenario == kMovingTension ? 18.0 + 10.0 * std::sin(1e-3 * static_cast<double>(n)) : 18.0;
            double l = 0.0, r = 0.0;
            tank->processSampleMidSide(mid, side, tension, l, r);
            sink += l + r;
        }
        benchmark::DoNotOptimize(sink);
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
    // Mode tables are built when the rate is set, never while processing.
    state.counters["table_builds"] = static_cast<double>(tank->modeTableBuilds() - builds);
    // Seconds per host sample (shown with an SI prefix, e.g. 950n = 950 ns).
    state.counters["per_sample"] = benchmark::Counter(static_cast<double>(state.iterations() * kBlock),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The spring's chirp chain alone, per host sample: with fresh input every
// sample (throughput) and with each input taken from the previous output, so
// every sample waits for the one before (the serial cost of the chain).
void runChirp(benchmark::State& state, int variant, bool serial) {
    using varnholt::dsp::QuadDispersiveChirpChain160;
    auto chain = std::make_unique<QuadDispersiveChirpChain160>();
    const double chirp[4] = {-0.85, -0.74, -0.58, -0.36};
    chain->configureSections(chirp);
    const varnholt::dsp::TankChirpArgs args{&chain->sectionC1[0][0], &chain->sectionC2[0][0],
                                            &chain->groupC1[0][0][0], &chain->stateS1[0][0],
                                            &chain->stateS2[0][0]};
    const auto isa = variant == 3   ? TankKernelIsa::Avx512
                     : variant == 2 ? TankKernelIsa::Avx2Fma
                                    : TankKernelIsa::Baseline;
    if ((variant == 2 && !varnholt::dsp::cpuSupportsAvx2Fma()) ||
        (variant == 3 && !(varnholt::dsp::cpuSupportsAvx512() && varnholt::dsp::tank_kernels_avx512::kAvailable))) {
        state.SkipWithError("kernel not available on this processor");
        return;
    }
    const auto& kernels = varnholt::dsp::tankModeKernels(isa);
    constexpr int kBlock = 480;
    uint32_t seed = 1u;
    float lanes[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (auto _ : state) {
        for (int i = 0; i < kBlock; ++i) {
            seed = seed * 1664525u + 1013904223u;
            const float in = 1e-3f * static_cast<float>((seed >> 8) / 8388608.0 - 1.0);
            for (float& l : lanes) l = serial ? 0.5f * l + in : in;
            if (variant == 0)
                chain->processLanes(lanes);
            else
                kernels.chirp(args, lanes);
        }
        benchmark::DoNotOptimize(lanes);
    }
    state.counters["per_sample"] = benchmark::Counter(static_cast<double>(state.iterations() * kBlock),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The cascade's system as the tank forms it (the identity plus outer
// products), its right-hand side taken from the solution before.
void runSolve(benchmark::State& state, int variant) {
    using varnholt::dsp::IrSpectrumAutoFitter;
    if (variant == 2 && !varnholt::dsp::cpuSupportsAvx2Fma()) {
        state.SkipWithError("kernel not available on this processor");
        return;
    }
    const auto& kernels =
        varnholt::dsp::tankModeKernels(variant == 2 ? TankKernelIsa::Avx2Fma : TankKernelIsa::Baseline);
    const double g[4] = {0.03, 0.11, -0.04, 0.02};
    const double h[4] = {0.005, -0.02, 0.07, 0.13};
    double m[4][4];
    double lower[10];
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) m[r][c] = (r == c ? 1.0 : 0.0) + g[r] * g[c] + h[r] * h[c];
        for (int c = 0; c <= r; ++c) lower[r * (r + 1) / 2 + c] = m[r][c];
    }
    double y[4] = {0.1, 0.2, 0.3, 0.4};
    constexpr int kBlock = 480;
    for (auto _ : state) {
        for (int i = 0; i < kBlock; ++i) {
            const double rhs[4] = {y[0] + 1e-3, y[1], y[2], y[3]};
            if (variant == 0)
                IrSpectrumAutoFitter::solveSpd4x4(m, rhs, y);
            else
                kernels.solve(lower, rhs, y);
        }
        benchmark::DoNotOptimize(y);
    }
    state.counters["per_sample"] = benchmark::Counter(static_cast<double>(state.iterations() * kBlock),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void solveCholesky(benchmark::State& s) { runSolve(s, 0); }
void solveBlockBaseline(benchmark::State& s) { runSolve(s, 1); }
void solveBlockAvx2(benchmark::State& s) { runSolve(s, 2); }

void chirpScalarPairs(benchmark::State& s) { runChirp(s, 0, s.range(0) != 0); }
void chirpKernelBaseline(benchmark::State& s) { runChirp(s, 1, s.range(0) != 0); }
void chirpKernelAvx2(benchmark::State& s) { runChirp(s, 2, s.range(0) != 0); }
void chirpKernelAvx512(benchmark::State& s) { runChirp(s, 3, s.range(0) != 0); }

void plateAvx512(benchmark::State& s) { runTank(s, TankTopology::SteelPlate, TankKernelIsa::Avx512); }
void plateAvx2(benchmark::State& s) { runTank(s, TankTopology::SteelPlate, TankKernelIsa::Avx2Fma); }
void plateBaseline(benchmark::State& s) { runTank(s, TankTopology::SteelPlate, TankKernelIsa::Baseline); }
void springAvx512(benchmark::State& s) { runTank(s, TankTopology::HelicalSpring, TankKernelIsa::Avx512); }
void springAvx2(benchmark::State& s) { runTank(s, TankTopology::HelicalSpring, TankKernelIsa::Avx2Fma); }
void springBaseline(benchmark::State& s) { runTank(s, TankTopology::HelicalSpring, TankKernelIsa::Baseline); }

// On a shared machine the fastest repetition is the least disturbed one, so
// a minimum is reported next to mean and median (with --benchmark_repetitions).
void scenarios(benchmark::internal::Benchmark* b) {
    b->ArgName("scenario")->Arg(kIdle)->Arg(kExcited)->Arg(kStrikeBow)->Arg(kMovingTension)->Unit(benchmark::kMicrosecond);
    b->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}

void chirpModes(benchmark::internal::Benchmark* b) {
    b->ArgName("serial")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
    b->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}

void solveRows(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMicrosecond);
    b->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}

BENCHMARK(solveCholesky)->Apply(solveRows);
BENCHMARK(solveBlockBaseline)->Apply(solveRows);
BENCHMARK(solveBlockAvx2)->Apply(solveRows);
BENCHMARK(chirpScalarPairs)->Apply(chirpModes);
BENCHMARK(chirpKernelBaseline)->Apply(chirpModes);
BENCHMARK(chirpKernelAvx2)->Apply(chirpModes);
BENCHMARK(chirpKernelAvx512)->Apply(chirpModes);
BENCHMARK(plateAvx512)->Apply(scenarios);
BENCHMARK(plateAvx2)->Apply(scenarios);
BENCHMARK(plateBaseline)->Apply(scenarios);
BENCHMARK(springAvx512)->Apply(scenarios);
BENCHMARK(springAvx2)->Apply(scenarios);
BENCHMARK(springBaseline)->Apply(scenarios);

}  // namespace
