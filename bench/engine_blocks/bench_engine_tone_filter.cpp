// Tone filter per sample: steady coefficients (cache hits) and a moving cutoff.
#include "bench/engine_blocks/bench_engine_common.h"
#include "dsp/engine/non_linear_zdf_filter.h"

using namespace varnholt::dsp;

namespace {

// Calls the coefficient update before every filtered sample in both benchmarks, so the steady run
// still pays for the call and its check. The two also differ in resonance and drive arguments, so
// their gap is not purely the price of recomputing.
void BM_ZdfFilterSteady(benchmark::State& state) {
    NonLinearZdfFilter f;
    f.prepare(48000.0);
    const std::vector<double> x = bench::testSignal();
    for (auto _ : state) {
        double acc = 0.0;
        for (double v : x) {
            f.updateCoefficients(3600.0, 0.35);
            acc += f.processSamplePrecomputed(v, 0.3);
        }
        benchmark::DoNotOptimize(acc);
    }
    bench::perSample(state);
}

void BM_ZdfFilterSweeping(benchmark::State& state) {
    NonLinearZdfFilter f;
    f.prepare(48000.0);
    const std::vector<double> x = bench::testSignal();
    double fc = 500.0;
    for (auto _ : state) {
        double acc = 0.0;
        for (double v : x) {
            // Climbs from 500 to just above 15000 in about 6800 samples, some 13 blocks, then
            // restarts; fc lives outside the timed loop so the sweep continues across iterations.
            fc = fc > 15000.0 ? 500.0 : fc * 1.0005;  // recomputes every sample
            f.updateCoefficients(fc, 0.8);
            acc += f.processSamplePrecomputed(v, 0.7);
        }
        benchmark::DoNotOptimize(acc);
    }
    bench::perSample(state);
}

}  // namespace

BENCHMARK(BM_ZdfFilterSteady);
BENCHMARK(BM_ZdfFilterSweeping);
