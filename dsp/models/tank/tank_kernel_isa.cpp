/*
 * Asks the processor, and for AVX-512 also the operating system, which vector width can run. The
 * checks build on each other: AVX-512 is refused unless AVX2 and FMA are present. On other
 * architectures both tests answer false, so the choice falls to Baseline.
 */
#include "dsp/models/tank/tank_kernel_isa.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace varnholt::dsp {

bool cpuSupportsAvx2Fma() noexcept {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
    return false;
#endif
}

bool cpuSupportsAvx512() noexcept {
#if defined(__x86_64__) || defined(__i386__)
    if (!cpuSupportsAvx2Fma()) return false;
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    // OSXSAVE has to be confirmed before xgetbv below, which raises an illegal-instruction fault
    // without it.
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx) || (ecx & bit_OSXSAVE) == 0) return false;
    if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return false;
    constexpr unsigned kFeatures = bit_AVX512F | bit_AVX512DQ | bit_AVX512VL;
    if ((ebx & kFeatures) != kFeatures) return false;
    // The OS must save the SSE, AVX, opmask and both halves of the ZMM state.
    unsigned lo = 0, hi = 0;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    constexpr unsigned kZmmState = 0xE6;
    // Every bit of the mask must be set; a partly saved state counts as no support.
    return (lo & kZmmState) == kZmmState;
#else
    return false;
#endif
}

TankKernelIsa bestTankKernelIsa() noexcept {
    if (cpuSupportsAvx512()) return TankKernelIsa::Avx512;
    return cpuSupportsAvx2Fma() ? TankKernelIsa::Avx2Fma : TankKernelIsa::Baseline;
}

}  // namespace varnholt::dsp
