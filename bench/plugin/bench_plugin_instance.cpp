// Cost of the instance's own work around the engine: the audio entry while
// processing and while bypassed, the per-call record build, the state blob and
// the gesture drain.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "plugin/varnholt_plugin_instance.h"

namespace {

using varnholt::plugin::VarnholtPluginInstance;

// Times single entry points of a plugin instance, each benchmark working on its own instance from
// prepared(). That helper stores the bypass value before calling prepare, so the instance is
// prepared with the choice already in place. Construction and input generation stay outside the
// timed loops, and the instance keeps its state from one iteration to the next.
std::unique_ptr<VarnholtPluginInstance> prepared(bool bypassed) {
    auto inst = std::make_unique<VarnholtPluginInstance>();
    inst->storePlainValue(varnholt::plugin::kParamMasterBypass, bypassed ? 1.0 : 0.0);
    inst->prepare(48000.0);
    return inst;
}

// The fixed seed yields the same samples in every run, so timings are compared on equal input.
std::vector<float> noise(size_t n) {
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> d(-0.5f, 0.5f);
    std::vector<float> v(n);
    for (float& s : v) s = d(rng);
    return v;
}

void BM_ProcessAudio32(benchmark::State& state) {
    const bool bypassed = state.range(1) != 0;
    auto inst = prepared(bypassed);
    const int n = static_cast<int>(state.range(0));
    auto in = noise(static_cast<size_t>(n));
    std::vector<float> l(in.size()), r(in.size());
    for (auto _ : state) {
        // Both input channels share one buffer; the outputs have their own, so the input stays the
        // same for each iteration.
        inst->processAudio32(in.data(), in.data(), l.data(), r.data(), 2, 2, n);
        benchmark::DoNotOptimize(l.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
    // Audio seconds produced per second of run time: 256 frames are 5.33 ms, so an iteration
    // taking 53.3 microseconds shows about 100.
    state.counters["realtime_x"] = benchmark::Counter(static_cast<double>(state.iterations()) * n / 48000.0,
                                                      benchmark::Counter::kIsRate);
}
// Each pair is the block length, then the bypass flag.
BENCHMARK(BM_ProcessAudio32)->Args({256, 0})->Args({2048, 0})->Args({256, 1})->Args({2048, 1})
    ->Unit(benchmark::kMicrosecond);

void BM_BuildEngineParams(benchmark::State& state) {
    auto inst = prepared(false);
    for (auto _ : state) benchmark::DoNotOptimize(inst->buildEngineParams());
}
BENCHMARK(BM_BuildEngineParams);

void BM_SaveLoadState(benchmark::State& state) {
    auto inst = prepared(false);
    uint8_t blob[VarnholtPluginInstance::kStateBlobSize];
    for (auto _ : state) {
        // Saving first fills the blob that loadState reads, so the load gets this instance's own
        // state and the figure covers the round trip.
        inst->saveState(blob, sizeof blob);
        benchmark::DoNotOptimize(inst->loadState(blob, sizeof blob));
    }
}
BENCHMARK(BM_SaveLoadState)->Unit(benchmark::kMicrosecond);

void BM_DrainPluck(benchmark::State& state) {
    auto inst = prepared(false);
    for (auto _ : state) {
        // One gesture is posted per iteration so the drain has something to take; the time
        // therefore includes the post as well.
        inst->postPluck(0.4, 0.6, 1.0);
        inst->drainLockFreeUiGesturesOnAudioThread();
    }
}
BENCHMARK(BM_DrainPluck)->Unit(benchmark::kMicrosecond);

// Nothing is posted here, which leaves the cost of a drain call without a new gesture.
void BM_DrainIdle(benchmark::State& state) {
    auto inst = prepared(false);
    for (auto _ : state) inst->drainLockFreeUiGesturesOnAudioThread();
}
BENCHMARK(BM_DrainIdle);

}  // namespace
