// Cost of one oversampled sample through the drive channel for each circuit,
// at 192 kHz, for a music-like signal and a hard-driven one.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

#include "dsp/models/circuit/multi_topology_drive_channel.h"

namespace {

constexpr double kRate = 192000.0;
constexpr std::size_t kLength = 1 << 16;

// A few partials with a slow envelope and a little noise, peaking near 1 V.
std::vector<double> musicLike() {
    std::vector<double> x(kLength);
    std::mt19937 rng(5);
    std::normal_distribution<double> noise(0.0, 0.02);
    const double w = 2.0 * std::numbers::pi / kRate;
    for (std::size_t i = 0; i < kLength; ++i) {
        const double t = static_cast<double>(i);
        const double env = 0.5 + 0.5 * std::sin(w * 3.0 * t);
        x[i] = env * (0.5 * std::sin(w * 220.0 * t) + 0.25 * std::sin(w * 661.0 * t) +
                      0.12 * std::sin(w * 1870.0 * t) + 0.05 * std::sin(w * 5230.0 * t)) +
               noise(rng);
    }
    return x;
}

// Heavy overdrive: a 30 V low note with bright content on top.
std::vector<double> hardDriven() {
    std::vector<double> x(kLength);
    const double w = 2.0 * std::numbers::pi / kRate;
    for (std::size_t i = 0; i < kLength; ++i) {
        const double t = static_cast<double>(i);
        x[i] = 30.0 * std::sin(w * 110.0 * t) + 6.0 * std::sin(w * 2500.0 * t);
    }
    return x;
}

void runChannel(benchmark::State& state, const std::vector<double>& input, double ironField) {
    varnholt::dsp::MultiTopologyDriveChannel ch;
    ch.selectCircuit(static_cast<int32_t>(state.range(0)));
    ch.prepare(kRate);
    // Warm up so sag and coupling filters are in their running state.
    for (double x : input) benchmark::DoNotOptimize(ch.processOversampledSample(x, ironField));
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ch.processOversampledSample(input[i], ironField));
        i = (i + 1) & (kLength - 1);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_DriveChannelMusicLike(benchmark::State& state) {
    static const std::vector<double> input = musicLike();
    runChannel(state, input, 700.0);
}

void BM_DriveChannelHardDriven(benchmark::State& state) {
    static const std::vector<double> input = hardDriven();
    runChannel(state, input, 1410.0);
}

// Argument: circuit 0 (pentode), 1 (dual triode), 2 (diode bridge).
BENCHMARK(BM_DriveChannelMusicLike)->DenseRange(0, 2)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_DriveChannelHardDriven)->DenseRange(0, 2)->Unit(benchmark::kNanosecond);

}  // namespace
