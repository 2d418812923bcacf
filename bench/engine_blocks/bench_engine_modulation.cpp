// Modulation sources and the pre-delay per stereo sample.
#include "bench/engine_blocks/bench_engine_common.h"
#include "dsp/engine/envelope_follower.h"
#include "dsp/engine/modulation_matrix.h"
#include "dsp/engine/multi_shape_mod_lfo.h"
#include "dsp/engine/stereo_pre_delay.h"

using namespace varnholt::dsp;

namespace {

// Runs the shared block through envelope, LFO and matrix in turn, and separately through the
// pre-delay, summing outputs into a value the optimizer must keep. The objects persist across
// iterations, while range(0) selects the waveform or whether the delay target keeps moving.
void BM_EnvelopeLfoMatrix(benchmark::State& state) {
    const auto shape = static_cast<LfoWaveform>(state.range(0));
    EnvelopeFollower env;
    env.prepare(48000.0);
    MultiShapeModLfo lfo;
    lfo.prepare(48000.0);
    const std::vector<double> x = bench::testSignal();
    for (auto _ : state) {
        double acc = 0.0;
        for (double v : x) {
            ModulationSources src{0.5, env.process(v, -v), 0, 0.4, lfo.processSample(2.0, shape), 4};
            // Working values restart from the same base each sample, so changes made by the matrix
            // cannot pile up over the run.
            ModulationWorkingValues w{3600.0, 2.0, 18.0, 0.25, 0.2, 0.45};
            ModulationNetAmounts net{};
            applyModulationMatrix(src, 2, 20500.0, w, net);
            acc += w.cutoffHz + w.morph;
        }
        benchmark::DoNotOptimize(acc);
    }
    bench::perSample(state);
}

void BM_PreDelay(benchmark::State& state) {
    const bool crossfading = state.range(0) != 0;
    StereoPreDelay d;
    d.prepare(48000.0, 4800.3);
    const std::vector<double> x = bench::testSignal();
    double target = 9600.7;
    for (auto _ : state) {
        double acc = 0.0;
        for (double v : x) {
            double l = 0.0, r = 0.0;
            d.process(v, -v, l, r, [&] {
                // Each call flips the target: 9600.7 exceeds 9000, so it becomes 4800.3, and the
                // next call returns 9600.7.
                if (crossfading) target = target > 9000.0 ? 4800.3 : 9600.7;  // keep one running
                return target;
            });
            acc += l + r;
        }
        if (crossfading) d.retarget(target);
        benchmark::DoNotOptimize(acc);
    }
    bench::perSample(state);
}

}  // namespace

// DenseRange includes both ends, so this gives five runs, 0 to 4.
BENCHMARK(BM_EnvelopeLfoMatrix)->DenseRange(0, 4);
BENCHMARK(BM_PreDelay)->Arg(0)->Arg(1);
