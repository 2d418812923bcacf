/*
 * Picks the widest kernel table that the request, the build and the processor all allow, ending at
 * the baseline.
 */
#include "dsp/models/tank/tank_mode_kernels.h"

namespace varnholt::dsp {

const TankModeKernels& tankModeKernels(TankKernelIsa isa) noexcept {
    if (isa == TankKernelIsa::Avx512 && tank_kernels_avx512::kAvailable && cpuSupportsAvx512()) {
        return tank_kernels_avx512::kTable;
    }
    // An Avx512 request refused above is tried here too.
    if ((isa == TankKernelIsa::Avx2Fma || isa == TankKernelIsa::Avx512) && tank_kernels_avx2::kAvailable &&
        cpuSupportsAvx2Fma()) {
        return tank_kernels_avx2::kTable;
    }
    return tank_kernels_baseline::kTable;
}

}  // namespace varnholt::dsp
