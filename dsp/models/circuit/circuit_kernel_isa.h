// Run-time choice of the instruction set for the circuit models' per-sample
// kernels. The bundle targets baseline x86-64; on processors with AVX2 and
// FMA the same kernels run compiled for them, which shortens the long
// dependency chains of the solvers. Fused multiply-adds round once instead of
// twice, so the two kernels agree to rounding, not bit for bit.
#pragma once

#include <atomic>

namespace varnholt::dsp::circuit_isa {

enum class KernelIsa : int { Baseline = 0, Avx2Fma = 1 };

// True when the processor and the operating system support AVX2 and FMA.
bool avx2FmaSupported() noexcept;

namespace detail {
// -1 until the first query; then a KernelIsa value.
extern std::atomic<int> activeIsa;
int detectIsa() noexcept;
}  // namespace detail

// The kernel in use: the fastest supported one unless selectKernelIsa chose
// another. Cheap enough to ask once per sample.
inline KernelIsa activeKernelIsa() noexcept {
    const int v = detail::activeIsa.load(std::memory_order_relaxed);
    return static_cast<KernelIsa>(v >= 0 ? v : detail::detectIsa());
}

inline bool useAvx2Fma() noexcept { return activeKernelIsa() == KernelIsa::Avx2Fma; }

// Pins a kernel for every circuit model (benchmarks and tests compare them).
// A request the processor cannot run falls back to the baseline; returns the
// kernel now in use.
KernelIsa selectKernelIsa(KernelIsa isa) noexcept;

}  // namespace varnholt::dsp::circuit_isa

// Marks a function compiled for AVX2 and FMA; only called when
// avx2FmaSupported() holds.
#if defined(__x86_64__) && defined(__GNUC__)
#define VURU_CIRCUIT_HAS_AVX2_KERNELS 1
#define VURU_CIRCUIT_AVX2_FMA __attribute__((target("avx2,fma")))
#else
#define VURU_CIRCUIT_HAS_AVX2_KERNELS 0
#define VURU_CIRCUIT_AVX2_FMA
#endif

// Kernel bodies are inlined into both compiled forms.
#define VURU_CIRCUIT_INLINE inline __attribute__((always_inline))
