// Loudness tracking and matching per stereo sample.
#include "bench/engine_blocks/bench_engine_common.h"
#include "dsp/engine/auto_gain_matcher.h"
#include "dsp/engine/k_weighted_loudness_tracker.h"

using namespace varnholt::dsp;

namespace {

// Pushes the shared test block through a prepared tracker or matcher once per iteration, with
// setup kept outside the timed loop. The object lives on across iterations, and perSample is right
// only while one iteration consumes exactly kBlock frames.
void BM_KWeightedTracker(benchmark::State& state) {
    KWeightedLoudnessTracker t;
    t.prepare(48000.0);
    const std::vector<double> x = bench::testSignal();
    for (auto _ : state) {
        for (double v : x) t.pushStereo(v, -0.5 * v);
        benchmark::DoNotOptimize(t.meanSquare);
    }
    bench::perSample(state);
}

void BM_AutoGainMatcher(benchmark::State& state) {
    AutoGainMatcher m;
    m.prepare(48000.0);
    const std::vector<double> x = bench::testSignal();
    for (auto _ : state) {
        double acc = 0.0;
        for (double v : x) {
            // Set anew for every sample, so the pair enters at 1.4 times the reference even if
            // process rewrites it.
            double l = 1.4 * v, r = -1.4 * v;
            m.process(v, -v, l, r);
            acc += l + r;
        }
        benchmark::DoNotOptimize(acc);
    }
    bench::perSample(state);
}

}  // namespace

BENCHMARK(BM_KWeightedTracker);
BENCHMARK(BM_AutoGainMatcher);
