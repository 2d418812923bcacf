// Cost of each oversampler per host sample, with a light non-linearity inside.
#include "bench/engine_blocks/bench_engine_common.h"
#include "dsp/common/numeric.h"
#include "dsp/engine/iir_halfband_stage.h"
#include "dsp/engine/oversampler_4x.h"
#include "dsp/engine/zero_latency_oversampler_4x.h"

using namespace varnholt::dsp;

namespace {

// Compares resampling structures by pushing each input sample through one of them and collecting a
// single output. The oversampler benchmarks hand runBlocks a lambda that refers to their own
// object, so its state survives from sample to sample and block to block; the shaper alone gives
// the cost to compare against.
double shaper(double v) noexcept { return tanhPade(1.5 * v); }

// Run is a template parameter rather than a std::function, so the compiler can inline the lambda
// and the loop adds little to the figures.
template <class Run>
void runBlocks(benchmark::State& state, Run run) {
    const std::vector<double> x = bench::testSignal();
    for (auto _ : state) {
        double acc = 0.0;
        for (double v : x) acc += run(v);
        benchmark::DoNotOptimize(acc);
    }
    bench::perSample(state);
}

void BM_Linear4x(benchmark::State& state) {
    Oversampler4x os;
    runBlocks(state, [&](double v) { return os.process(v, shaper); });
}
void BM_Linear2x(benchmark::State& state) {
    Oversampler4x os;
    runBlocks(state, [&](double v) { return os.process2x(v, shaper); });
}
void BM_ZeroLatency4x(benchmark::State& state) {
    ZeroLatencyOversampler4x os;
    runBlocks(state, [&](double v) { return os.process(v, shaper); });
}
void BM_ZeroLatency2x(benchmark::State& state) {
    ZeroLatencyOversampler4x os;
    runBlocks(state, [&](double v) { return os.process2x(v, shaper); });
}
// No shaper is passed in the two phase-align runs, so the baseline's cost should not be subtracted
// from them.
void BM_PhaseAlign4x(benchmark::State& state) {
    ZeroLatencyOversampler4x os;
    runBlocks(state, [&](double v) { return os.processPhaseAlign4x(v); });
}
void BM_PhaseAlign2x(benchmark::State& state) {
    ZeroLatencyOversampler4x os;
    runBlocks(state, [&](double v) { return os.processPhaseAlign2x(v); });
}
void BM_IirStage6Up2xDown(benchmark::State& state) {
    IirHalfbandStage<6> stage;
    runBlocks(state, [&](double v) {
        // One input becomes two samples, both are shaped, and the pair is folded back into one
        // output, so this time includes two shaper calls.
        double a = 0.0, b = 0.0;
        stage.upsample(v, a, b);
        return stage.downsample(shaper(a), shaper(b));
    });
}
void BM_ShaperAlone(benchmark::State& state) {  // baseline: the function without oversampling
    runBlocks(state, [](double v) { return shaper(v); });
}

}  // namespace

BENCHMARK(BM_Linear4x);
BENCHMARK(BM_Linear2x);
BENCHMARK(BM_ZeroLatency4x);
BENCHMARK(BM_ZeroLatency2x);
BENCHMARK(BM_PhaseAlign4x);
BENCHMARK(BM_PhaseAlign2x);
BENCHMARK(BM_IirStage6Up2xDown);
BENCHMARK(BM_ShaperAlone);
