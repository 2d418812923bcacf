/*
 * Settles on the first query which instruction set the kernels run with, and keeps the answer in
 * one atomic that an explicit selection can overwrite later.
 */
#include "dsp/models/circuit/circuit_kernel_isa.h"

namespace varnholt::dsp::circuit_isa {

namespace detail {
std::atomic<int> activeIsa{-1};

int detectIsa() noexcept {
    const int isa = static_cast<int>(avx2FmaSupported() ? KernelIsa::Avx2Fma : KernelIsa::Baseline);
    // When the exchange fails it writes the value already stored into expected, so the caller gets
    // the pinned choice.
    int expected = -1;
    // A concurrent selectKernelIsa wins over detection.
    if (!activeIsa.compare_exchange_strong(expected, isa, std::memory_order_relaxed)) return expected;
    return isa;
}
}  // namespace detail

bool avx2FmaSupported() noexcept {
#if VURU_CIRCUIT_HAS_AVX2_KERNELS
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
    return false;
#endif
}

KernelIsa selectKernelIsa(KernelIsa isa) noexcept {
    const KernelIsa chosen = isa == KernelIsa::Avx2Fma && avx2FmaSupported() ? KernelIsa::Avx2Fma : KernelIsa::Baseline;
    detail::activeIsa.store(static_cast<int>(chosen), std::memory_order_relaxed);
    return chosen;
}

}  // namespace varnholt::dsp::circuit_isa
