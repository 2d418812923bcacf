// Instruction set the tank's per-mode kernels run on. The library is built for
// the x86-64 baseline; the wider kernels are chosen at run time.
#pragma once

#include <cstdint>

namespace varnholt::dsp {

enum class TankKernelIsa : int32_t { Baseline = 0, Avx2Fma = 1, Avx512 = 2 };

// True when this processor (and the build) can run the AVX2/FMA kernels.
bool cpuSupportsAvx2Fma() noexcept;

// True when this processor has AVX-512 F/DQ/VL with FMA and the operating
// system saves the 512-bit register state.
bool cpuSupportsAvx512() noexcept;

// The widest kernel this processor runs.
TankKernelIsa bestTankKernelIsa() noexcept;

}  // namespace varnholt::dsp
