// Cost of one oversampled sample through the drive channel for each circuit,
// at 192 kHz, for a music-like signal and a hard-driven one; and the same
// samples split into the circuit stage and the transformer, fed exactly the
// signals they see inside the channel; one channel in runs of four as the
// tank path drives its mid, and both channels of the engine as one pair, per
// oversampled sample. The last argument pins the kernel:
// 0 baseline x86-64, 1 AVX2/FMA (falls back to the baseline where the
// processor lacks it; the label says which ran).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

#include "dsp/models/circuit/circuit_kernel_isa.h"
#include "dsp/models/circuit/drive_channel_pair.h"
#include "dsp/models/circuit/multi_topology_drive_channel.h"

namespace {

using varnholt::dsp::MultiTopologyDriveChannel;

constexpr double kRate = 192000.0;
constexpr std::size_t kLength = 1 << 16;
constexpr double kMusicIron = 700.0;
constexpr double kHardIron = 1410.0;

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

const std::vector<double>& channelInput(bool hard) {
    static const std::vector<double> music = musicLike();
    static const std::vector<double> drive = hardDriven();
    return hard ? drive : music;
}

double ironFor(bool hard) { return hard ? kHardIron : kMusicIron; }

namespace isa = varnholt::dsp::circuit_isa;

void pinKernel(benchmark::State& state) {
    const isa::KernelIsa chosen = isa::selectKernelIsa(static_cast<isa::KernelIsa>(state.range(2)));
    state.SetLabel(chosen == isa::KernelIsa::Avx2Fma ? "avx2-fma" : "baseline");
}

MultiTopologyDriveChannel preparedChannel(int32_t circuit) {
    MultiTopologyDriveChannel ch;
    ch.selectCircuit(circuit);
    ch.prepare(kRate);
    return ch;
}

// What the channel hands the circuit stage (after its input low-pass and
// emphasis) and what it hands the transformer (after the stage and the
// post-stage low-pass), recorded from a second pass over the signal.
struct StageSignals {
    std::vector<double> stageInput;
    std::vector<double> transformerInput;
};

StageSignals recordStageSignals(int32_t circuit, bool hard) {
    MultiTopologyDriveChannel ch = preparedChannel(circuit);
    const std::vector<double>& x = channelInput(hard);
    StageSignals s{std::vector<double>(kLength), std::vector<double>(kLength)};
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t i = 0; i < kLength; ++i) {
            double u = ch.inputLowpass.process(x[i]);
            double d = 0.0;
            if (circuit == 0) {
                u = ch.preEmphasis.process(u);
                d = ch.pentode.processSample(u);
            } else if (circuit == 1) {
                u = ch.preEmphasis.processWith(u, ch.preEmphasisTriodeZ);
                // The triode path's soft clip and 45 ms high-pass, as the channel runs them.
                const double g = varnholt::dsp::tanhPade(0.42 * ch.triode.processSample(u));
                const double l = 2.05 * g + 0.06 * g * g;
                const double c = 0.045 * kRate / (1.0 + 0.045 * kRate);
                const double h = c * (l + ch.triodeHpY - ch.triodeHpX);
                ch.triodeHpY = h;
                ch.triodeHpX = l;
                d = 0.45 * h;
            } else {
                d = ch.diodeBridge.processSample(u);
            }
            s.stageInput[i] = u;
            s.transformerInput[i] = ch.postStageLowpass.process(d);
        }
    }
    return s;
}

const StageSignals& stageSignals(int32_t circuit, bool hard) {
    static const StageSignals table[3][2] = {
        {recordStageSignals(0, false), recordStageSignals(0, true)},
        {recordStageSignals(1, false), recordStageSignals(1, true)},
        {recordStageSignals(2, false), recordStageSignals(2, true)},
    };
    return table[circuit][hard ? 1 : 0];
}

// Arguments: circuit 0 (pentode), 1 (dual triode), 2 (diode bridge); signal 0 music-like, 1 hard-driven.
void BM_DriveChannel(benchmark::State& state) {
    pinKernel(state);
    const auto circuit = static_cast<int32_t>(state.range(0));
    const bool hard = state.range(1) != 0;
    const std::vector<double>& input = channelInput(hard);
    const double iron = ironFor(hard);
    MultiTopologyDriveChannel ch = preparedChannel(circuit);
    // Warm up so sag and coupling filters are in their running state.
    for (double x : input) benchmark::DoNotOptimize(ch.processOversampledSample(x, iron));
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ch.processOversampledSample(input[i], iron));
        i = (i + 1) & (kLength - 1);
    }
    state.SetItemsProcessed(state.iterations());
}

// Left and right channels as the engine runs them at 4x: blocks of four
// oversampled samples. The right channel reads the same signal a third of the
// table later, so the two lanes carry different material.
void BM_DriveChannelPair(benchmark::State& state) {
    pinKernel(state);
    const auto circuit = static_cast<int32_t>(state.range(0));
    const bool hard = state.range(1) != 0;
    const std::vector<double>& input = channelInput(hard);
    const double iron = ironFor(hard);
    MultiTopologyDriveChannel left = preparedChannel(circuit);
    MultiTopologyDriveChannel right = preparedChannel(circuit);
    constexpr int kBlock = 4;
    constexpr std::size_t kOffset = kLength / 3;
    double xL[kBlock], xR[kBlock], yL[kBlock], yR[kBlock];
    auto run = [&](std::size_t i) {
        for (int k = 0; k < kBlock; ++k) {
            xL[k] = input[(i + static_cast<std::size_t>(k)) & (kLength - 1)];
            xR[k] = input[(i + kOffset + static_cast<std::size_t>(k)) & (kLength - 1)];
        }
        varnholt::dsp::processDriveChannelPair(left, right, xL, xR, yL, yR, kBlock, iron);
        benchmark::DoNotOptimize(yL);
        benchmark::DoNotOptimize(yR);
    };
    for (std::size_t i = 0; i < kLength; i += kBlock) run(i);
    std::size_t i = 0;
    for (auto _ : state) {
        run(i);
        i = (i + kBlock) & (kLength - 1);
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
    // Seconds per oversampled sample of both channels (Time is per block of four).
    state.counters["per_sample"] = benchmark::Counter(static_cast<double>(state.iterations() * kBlock),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// One channel as the tank path runs its mid at 4x: runs of four oversampled
// samples, per oversampled sample.
void BM_DriveChannelRun(benchmark::State& state) {
    pinKernel(state);
    const auto circuit = static_cast<int32_t>(state.range(0));
    const bool hard = state.range(1) != 0;
    const std::vector<double>& input = channelInput(hard);
    const double iron = ironFor(hard);
    MultiTopologyDriveChannel ch = preparedChannel(circuit);
    constexpr int kBlock = 4;
    double y[kBlock];
    for (std::size_t i = 0; i < kLength; i += kBlock) ch.processOversampledRun(&input[i], y, kBlock, iron);
    std::size_t i = 0;
    for (auto _ : state) {
        ch.processOversampledRun(&input[i], y, kBlock, iron);
        benchmark::DoNotOptimize(y);
        i = (i + kBlock) & (kLength - 1);
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
    state.counters["per_sample"] = benchmark::Counter(static_cast<double>(state.iterations() * kBlock),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_CircuitStage(benchmark::State& state) {
    pinKernel(state);
    const auto circuit = static_cast<int32_t>(state.range(0));
    const bool hard = state.range(1) != 0;
    const std::vector<double>& input = stageSignals(circuit, hard).stageInput;
    MultiTopologyDriveChannel ch = preparedChannel(circuit);
    auto step = [&](double u) {
        return circuit == 0 ? ch.pentode.processSample(u)
                            : circuit == 1 ? ch.triode.processSample(u) : ch.diodeBridge.processSample(u);
    };
    for (double u : input) benchmark::DoNotOptimize(step(u));
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(step(input[i]));
        i = (i + 1) & (kLength - 1);
    }
}

void BM_Transformer(benchmark::State& state) {
    pinKernel(state);
    const auto circuit = static_cast<int32_t>(state.range(0));
    const bool hard = state.range(1) != 0;
    const std::vector<double>& input = stageSignals(circuit, hard).transformerInput;
    const double iron = ironFor(hard);
    MultiTopologyDriveChannel ch = preparedChannel(circuit);
    for (double v : input) benchmark::DoNotOptimize(ch.transformer.processSample(v, iron));
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ch.transformer.processSample(input[i], iron));
        i = (i + 1) & (kLength - 1);
    }
}

BENCHMARK(BM_DriveChannel)->ArgsProduct({{0, 1, 2}, {0, 1}, {0, 1}})->ArgNames({"circuit", "hard", "isa"});
BENCHMARK(BM_DriveChannelRun)->ArgsProduct({{0, 1, 2}, {0, 1}, {0, 1}})->ArgNames({"circuit", "hard", "isa"});
BENCHMARK(BM_DriveChannelPair)->ArgsProduct({{0, 1, 2}, {0, 1}, {0, 1}})->ArgNames({"circuit", "hard", "isa"});
BENCHMARK(BM_CircuitStage)->ArgsProduct({{0, 1, 2}, {0, 1}, {0, 1}})->ArgNames({"circuit", "hard", "isa"});
BENCHMARK(BM_Transformer)->ArgsProduct({{0, 1, 2}, {0, 1}, {0, 1}})->ArgNames({"circuit", "hard", "isa"});

}  // namespace
