// Real-time cost of VarnholtEngine::processBlock at 256-sample stereo blocks:
// every routing mode x circuit x oversampling mode at 44.1, 48 and 96 kHz on
// music-like input, and the silent tail after loud input (denormal check).
// Prints Google Benchmark's rows and then a summary matrix of % of one core
// (the cheapest of the runs; use --benchmark_repetitions=N on a busy machine),
// the total of ten default-preset instances sharing one core,
// and per configuration the worst 64-sample block right after each kind of
// switch as a ratio to a steady 64-sample block.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/engine/switch_cost_probe.h"
#include "dsp/engine/varnholt_engine.h"
#include "dsp/engine/wet_path_stages.h"

namespace {

using varnholt::dsp::VarnholtEngine;
using varnholt::dsp::VarnholtParams;

constexpr int kBlock = 256;
constexpr double kRates[] = {44100.0, 48000.0, 96000.0};
const char* const kModeNames[] = {"circuit", "spring", "plate"};
const char* const kCircuitNames[] = {"pentode", "triode", "diode"};

// The record of the first factory preset (plate, pentode, linear phase): the
// setting a fresh instance starts with.
VarnholtParams defaultPresetRecord() {
    VarnholtParams p;
    p.topology = 2;
    p.driveCircuit = 0;
    p.tubeDriveDb = 7.5;
    p.ironSaturation = 0.48;
    p.nonLinearTension = 22.0;
    p.decaySeconds = 3.2;
    p.filterCutoffHz = 5800.0;
    p.filterResonance = 0.2;
    p.feedbackAmount = 0.15;
    p.lowCutHz = 110.0;
    p.dryWetMix = 0.38;
    p.envAttackMs = 14.0;
    p.envReleaseMs = 240.0;
    p.lfoRateHz = 0.45;
    return p;
}

// Eight seconds of a chord with vibrato, a bass line, transients and noise.
const std::vector<float>& musicLike(double rate, int channel) {
    static std::map<std::pair<double, int>, std::vector<float>> cache;
    auto& v = cache[{rate, channel}];
    if (!v.empty()) return v;
    const int n = static_cast<int>(8.0 * rate);
    v.resize(static_cast<size_t>(n));
    uint32_t s = 0x12345u + static_cast<uint32_t>(channel);
    const double chord[4] = {261.63, 329.63, 392.0, 523.25};
    for (int i = 0; i < n; ++i) {
        const double t = i / rate;
        double x = 0.0;
        for (int k = 0; k < 4; ++k)
            x += 0.12 * std::sin(2.0 * M_PI * chord[k] * (1.0 + 0.003 * std::sin(2.0 * M_PI * 5.0 * t)) * t +
                                 channel * 0.5 * k);
        const double beat = std::fmod(t, 0.5);
        x += 0.3 * std::sin(2.0 * M_PI * 55.0 * t) * std::exp(-4.0 * beat);
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        const double noise = static_cast<double>(s >> 8) / 8388608.0 - 1.0;
        x += 0.25 * noise * std::exp(-60.0 * beat);  // a snare-like hit every half second
        v[static_cast<size_t>(i)] = static_cast<float>(0.7 * x);
    }
    return v;
}

struct Result {
    double corePercent = 0.0;
    bool hasSwitchCosts = false;
    bench_switch::SwitchCosts switches;
};
std::map<std::string, Result>& results() {
    static std::map<std::string, Result> r;
    return r;
}

std::string configName(double rate, int mode, int circuit, bool zeroLatency) {
    char buf[96];
    std::snprintf(buf, sizeof(buf), "%s/%s/%s/%.1fk", kModeNames[mode], kCircuitNames[circuit],
                  zeroLatency ? "zerolat" : "linear", rate / 1000.0);
    return buf;
}

void setCounters(benchmark::State& state, double rate) {
    const double blockSeconds = kBlock / rate;
    state.counters["core_pct"] = benchmark::Counter(
        blockSeconds / 100.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["x_realtime"] =
        benchmark::Counter(blockSeconds, benchmark::Counter::kIsIterationInvariantRate);
}

// Runs the timed loop and stores the measured cost under `key`.
void timedLoop(benchmark::State& state, VarnholtEngine& e, double rate, const std::string& key,
               bool silent) {
    const auto& l = musicLike(rate, 0);
    const auto& r = musicLike(rate, 1);
    const std::vector<float> zero(kBlock, 0.0f);
    std::vector<float> outL(kBlock), outR(kBlock);
    const size_t n = l.size() - kBlock;
    size_t pos = 0;
    long long blocks = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const float* inL = silent ? zero.data() : l.data() + pos;
        const float* inR = silent ? zero.data() : r.data() + pos;
        e.processBlock(inL, inR, outL.data(), outR.data(), kBlock);
        benchmark::DoNotOptimize(outL.data());
        pos += kBlock;
        if (pos >= n) pos = 0;
        ++blocks;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // Keep the cheapest run: on a shared machine the others only add noise.
    if (blocks >= 64) {
        const double pct = 100.0 * seconds / (blocks * (kBlock / rate));
        Result& r = results()[key];
        if (r.corePercent == 0.0 || pct < r.corePercent) r.corePercent = pct;
    }
    setCounters(state, rate);
}

void prime(VarnholtEngine& e, double rate, double seconds, bool silent) {
    const auto& l = musicLike(rate, 0);
    const auto& r = musicLike(rate, 1);
    const std::vector<float> zero(kBlock, 0.0f);
    std::vector<float> outL(kBlock), outR(kBlock);
    const long long blocks = static_cast<long long>(seconds * rate / kBlock);
    size_t pos = 0;
    for (long long b = 0; b < blocks; ++b) {
        e.processBlock(silent ? zero.data() : l.data() + pos, silent ? zero.data() : r.data() + pos,
                       outL.data(), outR.data(), kBlock);
        pos += kBlock;
        if (pos + kBlock >= l.size()) pos = 0;
    }
}

void benchConfiguration(benchmark::State& state, double rate, int mode, int circuit, bool zeroLatency) {
    auto e = std::make_unique<VarnholtEngine>(rate);
    VarnholtParams p = defaultPresetRecord();
    p.topology = mode;
    p.driveCircuit = circuit;
    p.zeroLatencyLiveMode = zeroLatency;
    e->applyParams(p, true);
    prime(*e, rate, 0.5, false);
    timedLoop(state, *e, rate, configName(rate, mode, circuit, zeroLatency), false);
}

void benchSwitches(benchmark::State& state, double rate, int mode, int circuit, bool zeroLatency) {
    auto e = std::make_unique<VarnholtEngine>(rate);
    VarnholtParams p = defaultPresetRecord();
    p.topology = mode;
    p.driveCircuit = circuit;
    p.zeroLatencyLiveMode = zeroLatency;
    bench_switch::SwitchCostProbe probe(*e, musicLike(rate, 0), musicLike(rate, 1));
    for (auto _ : state) {
        Result& r = results()[configName(rate, mode, circuit, zeroLatency)];
        r.switches = probe.measure(p);
        r.hasSwitchCosts = true;
    }
}

// The default preset at 48 kHz: loud input, then a long silence so that the
// tail decays through the denormal range, then the timed silent blocks.
void benchSilentTail(benchmark::State& state) {
    const double rate = 48000.0;
    auto e = std::make_unique<VarnholtEngine>(rate);
    VarnholtParams p = defaultPresetRecord();
    p.decaySeconds = 10.0;
    p.feedbackAmount = 0.6;
    e->applyParams(p, true);
    prime(*e, rate, 3.0, false);
    prime(*e, rate, static_cast<double>(state.range(0)), true);
    timedLoop(state, *e, rate, "tail/" + std::to_string(state.range(0)) + "s", true);
}

void benchDefaultLoud(benchmark::State& state) {
    const double rate = 48000.0;
    auto e = std::make_unique<VarnholtEngine>(rate);
    e->applyParams(defaultPresetRecord(), true);
    prime(*e, rate, 0.5, false);
    timedLoop(state, *e, rate, "default-preset/48.0k", false);
}

// Ten instances of the default preset at 48 kHz on one core, as a session
// with ten inserts runs them: each block goes through every engine in turn,
// each engine with its own music-like input (a different stretch of the
// material), so their caches compete as they would in a host. The figure is
// the total of the ten as a share of one core.
constexpr int kSessionInstances = 10;

void benchTenInstances(benchmark::State& state) {
    const double rate = 48000.0;
    const auto& l = musicLike(rate, 0);
    const auto& r = musicLike(rate, 1);
    std::vector<std::unique_ptr<VarnholtEngine>> engines;
    std::vector<size_t> pos;
    const size_t n = l.size() - kBlock;
    for (int k = 0; k < kSessionInstances; ++k) {
        engines.push_back(std::make_unique<VarnholtEngine>(rate));
        engines.back()->applyParams(defaultPresetRecord(), true);
        pos.push_back((n / kSessionInstances) * static_cast<size_t>(k) / kBlock * kBlock);
    }
    std::vector<float> outL(kBlock), outR(kBlock);
    auto session = [&] {
        for (int k = 0; k < kSessionInstances; ++k) {
            size_t& p = pos[static_cast<size_t>(k)];
            engines[static_cast<size_t>(k)]->processBlock(l.data() + p, r.data() + p, outL.data(),
                                                          outR.data(), kBlock);
            benchmark::DoNotOptimize(outL.data());
            p += kBlock;
            if (p >= n) p = 0;
        }
    };
    for (int b = 0; b < static_cast<int>(0.5 * rate / kBlock); ++b) session();
    long long blocks = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        session();
        ++blocks;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (blocks >= 64) {
        const double pct = 100.0 * seconds / (blocks * (kBlock / rate));
        Result& res = results()["session/10x-default/48.0k"];
        if (res.corePercent == 0.0 || pct < res.corePercent) res.corePercent = pct;
    }
    setCounters(state, rate);
}

// ---- Components on their own, to attribute the cost of a configuration ----

// One drive channel at the 4x rate of 48 kHz, per oversampled sample.
void benchDriveChannel(benchmark::State& state, int circuit) {
    varnholt::dsp::MultiTopologyDriveChannel ch;
    ch.prepare(192000.0);
    ch.selectCircuit(circuit);
    const auto& x = musicLike(192000.0 / 4.0, 0);  // any music-like sequence will do
    const double gain = std::pow(10.0, 7.5 / 20.0) * 1.228;
    size_t pos = 0;
    for (auto _ : state) {
        double acc = 0.0;
        for (int i = 0; i < kBlock; ++i) acc += ch.processOversampledSample(x[pos + static_cast<size_t>(i)] * gain, 812.0);
        benchmark::DoNotOptimize(acc);
        pos += kBlock;
        if (pos + kBlock >= x.size()) pos = 0;
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

// The tank at 48 kHz, per host sample.
void benchTank(benchmark::State& state, int topology) {
    auto tank = std::make_unique<varnholt::dsp::MechanicalResonatorTankT<float>>(48000.0);
    tank->configureTopology(static_cast<varnholt::dsp::TankTopology>(topology), 3.2, false);
    const auto& l = musicLike(48000.0, 0);
    const auto& r = musicLike(48000.0, 1);
    size_t pos = 0;
    for (auto _ : state) {
        double acc = 0.0;
        for (int i = 0; i < kBlock; ++i) {
            const size_t k = pos + static_cast<size_t>(i);
            double a = 0.0, b = 0.0;
            tank->processSampleMidSide(0.5 * (l[k] + r[k]), 0.5 * (l[k] - r[k]), 22.0, a, b);
            acc += a + b;
        }
        benchmark::DoNotOptimize(acc);
        pos += kBlock;
        if (pos + kBlock >= l.size()) pos = 0;
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

// The engine's own stages on the tank path's feedback loop, without the drive
// and the tank: feedback tap, 4x linear-phase up and down, tone filter pair and
// low cut, each host sample fed from the one before. The loop is one serial
// chain, so the figure is its latency per host sample, the share of the
// default preset's loop that these stages add.
void benchWetLoop(benchmark::State& state) {
    namespace d = varnholt::dsp;
    using P = varnholt::dsp::lanes::Pair;
    const double rate = 48000.0;
    d::Oversampler4x os;
    d::NonLinearZdfFilter toneL, toneR;
    toneL.prepare(rate);
    toneR.prepare(rate);
    d::OnePoleTrapezoidalLowpass cutL, cutR;
    cutL.prepare(rate);
    cutR.prepare(rate);
    const auto& x = musicLike(rate, 0);
    double fbL = 0.0, fbR = 0.0;
    size_t pos = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBlock; ++i) {
            const P fb = d::lanes::tanhPade(P{fbL, fbR} * 0.15);
            const double mid = x[pos + static_cast<size_t>(i)] + 0.07 * (fb[0] + fb[1]);
            double u[4];
            os.upsample4(mid, u);
            for (double& v : u) v *= 1.3;
            const double m = os.downsample4(u);
            toneL.updateCoefficients(5800.0, 0.2);
            toneR.copyCoefficientsFrom(toneL);
            const P t = d::processZdfPairPrecomputed(toneL, toneR, P{m, 0.8 * m}, 0.0);
            double l = t[0], r = t[1];
            d::applyWetLowCut(l, r, 110.0, cutL, cutR);
            fbL = l;
            fbR = r;
        }
        benchmark::DoNotOptimize(fbL);
        pos += kBlock;
        if (pos + kBlock >= x.size()) pos = 0;
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

// applyParams on the audio thread: a steady record (every block), a
// routing-mode switch (rebuilds the tank's mode tables), and the switches the
// switch probe times, alternating between the default preset and its partner.
// A state load moves the pickups as well, as the instance does before the record.
enum class ApplyKind { Steady, Routing, Preset, StateLoad };

void benchApplyParams(benchmark::State& state, ApplyKind kind) {
    auto e = std::make_unique<VarnholtEngine>(48000.0);
    const VarnholtParams base = defaultPresetRecord();
    VarnholtParams other = base;
    if (kind == ApplyKind::Routing) other = bench_switch::partnerFor(bench_switch::kRouting, base);
    if (kind == ApplyKind::Preset) other = bench_switch::partnerFor(bench_switch::kPreset, base);
    if (kind == ApplyKind::StateLoad) other = bench_switch::partnerFor(bench_switch::kStateLoad, base);
    const bool jump = kind == ApplyKind::Preset || kind == ApplyKind::StateLoad;
    e->applyParams(base, true);
    int k = 0;
    for (auto _ : state) {
        const bool away = (k++ & 1) == 0;
        if (kind == ApplyKind::StateLoad) {
            const float shift = away ? 0.21f : 0.0f;
            e->setPickupPositions(0.68f - shift, 0.34f + shift, 0.32f + shift, 0.71f - shift);
        }
        e->applyParams(away ? other : base, jump);
        benchmark::DoNotOptimize(e->appliedTopology);
    }
}

void registerAll() {
    benchmark::RegisterBenchmark("apply_params/steady", benchApplyParams, ApplyKind::Steady)->MinTime(0.2);
    benchmark::RegisterBenchmark("apply_params/routing_switch", benchApplyParams, ApplyKind::Routing)->MinTime(0.3);
    benchmark::RegisterBenchmark("apply_params/preset_switch", benchApplyParams, ApplyKind::Preset)->MinTime(0.3);
    benchmark::RegisterBenchmark("apply_params/state_load", benchApplyParams, ApplyKind::StateLoad)->MinTime(0.3);
    for (int c = 0; c < 3; ++c)
        benchmark::RegisterBenchmark((std::string("component/drive_channel_192k/") + kCircuitNames[c]).c_str(),
                                     benchDriveChannel, c)
            ->MinTime(0.3);
    benchmark::RegisterBenchmark("component/tank_48k/spring", benchTank, 1)->MinTime(0.3);
    benchmark::RegisterBenchmark("component/tank_48k/plate", benchTank, 2)->MinTime(0.3);
    benchmark::RegisterBenchmark("component/wet_loop_48k", benchWetLoop)->MinTime(0.3);
    benchmark::RegisterBenchmark("default_preset/48k", benchDefaultLoud)->MinTime(0.5);
    benchmark::RegisterBenchmark("session/10x_default_preset/48k", benchTenInstances)->MinTime(1.0);
    for (double rate : kRates)
        for (int mode = 0; mode < 3; ++mode)
            for (int circuit = 0; circuit < 3; ++circuit)
                for (bool zl : {false, true})
                    benchmark::RegisterBenchmark(("engine/" + configName(rate, mode, circuit, zl)).c_str(),
                                                 benchConfiguration, rate, mode, circuit, zl)
                        ->MinTime(0.3);
    for (double rate : kRates)
        for (int mode = 0; mode < 3; ++mode)
            for (int circuit = 0; circuit < 3; ++circuit)
                for (bool zl : {false, true})
                    benchmark::RegisterBenchmark(("switch/" + configName(rate, mode, circuit, zl)).c_str(),
                                                 benchSwitches, rate, mode, circuit, zl)
                        ->Iterations(1);
    // Silence after 0 s (tail still ringing), 30 s and 150 s (deep in the
    // range where an unflushed tail would turn denormal). A fixed iteration
    // count runs the long set-up only once.
    benchmark::RegisterBenchmark("silent_tail/48k", benchSilentTail)->Arg(0)->Arg(30)->Arg(150)->Iterations(1500);
}

void printSummary() {
    auto& r = results();
    std::printf("\n%% of one core for processBlock, 256-sample stereo blocks (100 / value = x real time)\n");
    std::printf("%-22s %12s %12s %12s %12s %12s %12s\n", "mode / circuit", "44.1 lin", "44.1 zl", "48 lin",
                "48 zl", "96 lin", "96 zl");
    for (int mode = 0; mode < 3; ++mode)
        for (int circuit = 0; circuit < 3; ++circuit) {
            std::printf("%-22s", (std::string(kModeNames[mode]) + " / " + kCircuitNames[circuit]).c_str());
            for (double rate : kRates)
                for (bool zl : {false, true}) {
                    const auto it = r.find(configName(rate, mode, circuit, zl));
                    if (it == r.end())
                        std::printf(" %12s", "-");
                    else
                        std::printf(" %11.2f%%", it->second.corePercent);
                }
            std::printf("\n");
        }
    std::printf("\nWorst 64-sample block right after a switch / steady 64-sample block (target <= 2)\n");
    std::printf("%-30s %9s %10s", "configuration", "steady", "block us");
    for (const char* k : bench_switch::kSwitchNames) std::printf(" %9s", k);
    std::printf("\n");
    for (const auto& [name, res] : r) {
        if (!res.hasSwitchCosts) continue;
        std::printf("%-30s", name.c_str());
        if (res.corePercent > 0.0)
            std::printf(" %8.2f%%", res.corePercent);
        else
            std::printf(" %9s", "-");
        std::printf(" %10.1f", res.switches.steadyBlockSeconds * 1e6);
        for (double x : res.switches.ratio) std::printf(" %8.2fx", x);
        std::printf("\n");
    }
    for (const auto& [name, res] : r)
        if (name.rfind("tail/", 0) == 0 || name.rfind("default", 0) == 0 || name.rfind("session", 0) == 0)
            std::printf("%-22s %11.2f%%  (%.1fx real time)\n", name.c_str(), res.corePercent,
                        100.0 / res.corePercent);
}

}  // namespace

int main(int argc, char** argv) {
    registerAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printSummary();
    return 0;
}
