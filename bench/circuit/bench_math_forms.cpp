// The tube solvers' numeric helpers alone, on both lane types and both
// kernels. Latency feeds each result back into the next call's argument
// (the solvers use them that way: one dependent chain per sample);
// throughput maps a block of independent arguments. Times are per call.
// The last argument pins the kernel: 0 baseline x86-64, 1 AVX2/FMA.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <random>
#include <type_traits>
#include <vector>

#include "dsp/models/circuit/circuit_kernel_isa.h"
#include "dsp/models/circuit/circuit_lanes.h"

namespace {

namespace lanes = varnholt::dsp::lanes;
using lanes::Pair;
using varnholt::dsp::circuit_isa::avx2FmaSupported;

// Each timed iteration covers this many calls, so the loop overhead and the kernel branch are
// spread thin; the counter must multiply by the same number.
constexpr long kChain = 4096;
constexpr std::size_t kBlock = 1024;

// Each step maps the helper's result back into its usual argument range, so
// a chain settles where the solvers spend their time.
struct SoftplusStep {
    template <class T>
    VURU_CIRCUIT_INLINE static T apply(T v) noexcept {
        const lanes::Softplus<T> r = lanes::softplusWithSlope(v);
        // Adding both fields makes the next argument depend on each of them, so neither half of
        // the helper's work can be dropped as unused.
        return (r.sp + r.sigma) - 1.8;  // settles near -1.4
    }
    // kStart seeds only the latency chain; kLo and kHi bound only the random throughput arguments.
    static constexpr double kStart = 0.3;
    static constexpr double kLo = -12.0;
    static constexpr double kHi = 12.0;
};

struct Pow04Step {
    template <class T>
    VURU_CIRCUIT_INLINE static T apply(T x) noexcept {
        return 3.0 * lanes::fastPow04(x) - 1.0;  // settles near 4.6
    }
    static constexpr double kStart = 1.7;
    static constexpr double kLo = 0.17;
    static constexpr double kHi = 400.0;
};

struct TanhStep {
    template <class T>
    VURU_CIRCUIT_INLINE static T apply(T x) noexcept {
        return 2.5 * lanes::tanhPade(x) - 0.3;  // settles near 2.1
    }
    static constexpr double kStart = 0.4;
    static constexpr double kLo = -4.5;
    static constexpr double kHi = 4.5;
};

template <class S, class T>
__attribute__((noinline)) T chainBaseline(T x, long n) {
    for (long i = 0; i < n; ++i) x = S::apply(x);
    return x;
}

// Same loop as chainBaseline under another target attribute. Keeping both out of line gives each
// kernel its own function and the same call cost.
template <class S, class T>
VURU_CIRCUIT_AVX2_FMA __attribute__((noinline)) T chainAvx2(T x, long n) {
    for (long i = 0; i < n; ++i) x = S::apply(x);
    return x;
}

// No element depends on another, so successive calls may overlap, which the chain functions rule
// out.
template <class S, class T>
__attribute__((noinline)) void mapBaseline(const T* in, T* out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) out[i] = S::apply(in[i]);
}

template <class S, class T>
VURU_CIRCUIT_AVX2_FMA __attribute__((noinline)) void mapAvx2(const T* in, T* out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) out[i] = S::apply(in[i]);
}

bool pickAvx2(benchmark::State& state) {
    // Asking for AVX2 is not enough: without processor support, argument 1 runs the baseline code
    // too, and two rows then carry the same label.
    const bool avx2 = state.range(0) != 0 && avx2FmaSupported();
    state.SetLabel(avx2 ? "avx2-fma" : "baseline");
    return avx2;
}

template <class S, class T>
void BM_Latency(benchmark::State& state) {
    const bool avx2 = pickAvx2(state);
    T x = lanes::splat<T>(S::kStart);
    for (auto _ : state) {
        // x carries over between iterations, so the chain goes on from its settled value instead
        // of restarting at kStart. The measured time includes the step's own scaling and offset.
        x = avx2 ? chainAvx2<S>(x, kChain) : chainBaseline<S>(x, kChain);
        benchmark::DoNotOptimize(x);
    }
    // An inverted rate is elapsed seconds divided by calls: 1000 iterations make 4,096,000 calls,
    // and 8.192 ms for them gives 2e-9, which the console prints with an n prefix. A Pair call
    // counts once although it handles two lanes.
    state.counters["ns_per_call"] = benchmark::Counter(static_cast<double>(state.iterations() * kChain),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

template <class S, class T>
void BM_Throughput(benchmark::State& state) {
    const bool avx2 = pickAvx2(state);
    std::vector<T> in(kBlock), out(kBlock);
    // The fixed seed gives both kernels the same arguments for a given step and lane type.
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> arg(S::kLo, S::kHi);
    for (T& v : in) {
        if constexpr (std::is_same_v<T, double>) {
            v = arg(rng);
        } else {
            // Drawn in its own statement because C++ leaves the evaluation order of function
            // arguments open; two draws inside join could swap lanes between compilers.
            const double a = arg(rng);
            v = lanes::join(a, arg(rng));
        }
    }
    for (auto _ : state) {
        if (avx2) {
            mapAvx2<S>(in.data(), out.data(), kBlock);
        } else {
            mapBaseline<S>(in.data(), out.data(), kBlock);
        }
        // Exposing the pointer and then clobbering memory makes the stores into out count as
        // observed, so no pass can be discarded.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_call"] = benchmark::Counter(static_cast<double>(state.iterations() * kBlock),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The name must be a string literal, since it is joined to the suffix by literal concatenation:
// "BM_Pow04" gives "BM_Pow04Latency/double". The last line has no semicolon; the use supplies it.
#define VURU_MATH_FORM_BENCH(name, step)                                                 \
    BENCHMARK(BM_Latency<step, double>)->Name(name "Latency/double")->ArgName("isa")->Arg(0)->Arg(1);    \
    BENCHMARK(BM_Latency<step, Pair>)->Name(name "Latency/Pair")->ArgName("isa")->Arg(0)->Arg(1);        \
    BENCHMARK(BM_Throughput<step, double>)->Name(name "Throughput/double")->ArgName("isa")->Arg(0)->Arg(1); \
    BENCHMARK(BM_Throughput<step, Pair>)->Name(name "Throughput/Pair")->ArgName("isa")->Arg(0)->Arg(1)

VURU_MATH_FORM_BENCH("BM_Softplus", SoftplusStep);
VURU_MATH_FORM_BENCH("BM_Pow04", Pow04Step);
VURU_MATH_FORM_BENCH("BM_TanhPade", TanhStep);

}  // namespace

// Expands to main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
