// The module's process() through the VST 3 interfaces: one 512-sample stereo
// block of the default preset, with 0, 4 or 32 parameters changing inside the
// block (each point splits the block once more).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "tools/vuru/hosted_plugin.h"

namespace {

constexpr int kBlock = 512;

struct Loaded {
  std::unique_ptr<vuru::PluginModule> module;
  std::unique_ptr<vuru::HostedPlugin> plugin;
};

Loaded load(double rate) {
  Loaded l;
  std::string error;
  l.module = vuru::PluginModule::open(VURU_BENCH_BUNDLE, error);
  if (l.module) l.plugin = vuru::HostedPlugin::create(*l.module, error);
  if (!l.plugin || !l.plugin->configure(2, rate, kBlock, false, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    std::abort();
  }
  return l;
}

void BM_ProcessBlock(benchmark::State& state) {
  const int changing = static_cast<int>(state.range(0));
  Loaded l = load(48000.0);
  std::uint32_t seed = 1;
  for (int c = 0; c < 2; ++c) {
    for (int i = 0; i < kBlock; ++i) {
      seed = seed * 1664525u + 1013904223u;
      l.plugin->input32(c)[i] = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
    }
  }
  vuru::ParameterChanges changes(64, 8);
  long block = 0;
  for (auto _ : state) {
    changes.clear();
    // Parameters that change the sound but not the structure, at spread offsets.
    for (int q = 0; q < changing; ++q) {
      const Steinberg::Vst::ParamID id = static_cast<Steinberg::Vst::ParamID>(q % 2 == 0 ? 11 : 25);
      changes.addQueue(id)->appendRaw((q * 997) % kBlock, 0.3 + 0.4 * ((block + q) % 2));
    }
    l.plugin->process(kBlock, &changes);
    benchmark::DoNotOptimize(l.plugin->output32(0)[kBlock - 1]);
    ++block;
  }
  state.SetItemsProcessed(state.iterations() * kBlock);
  // Seconds of 48 kHz audio per second: the multiple of real time.
  state.counters["x_realtime"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kBlock / 48000.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ProcessBlock)->Arg(0)->Arg(4)->Arg(32)->Unit(benchmark::kMicrosecond);

}  // namespace
