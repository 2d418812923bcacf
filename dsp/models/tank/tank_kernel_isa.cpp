#include "dsp/models/tank/tank_kernel_isa.h"

namespace varnholt::dsp {

bool cpuSupportsAvx2Fma() noexcept {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
    return false;
#endif
}

TankKernelIsa bestTankKernelIsa() noexcept {
    return cpuSupportsAvx2Fma() ? TankKernelIsa::Avx2Fma : TankKernelIsa::Baseline;
}

}  // namespace varnholt::dsp
