// The tank's two per-mode passes as plain kernels over float arrays, in a
// baseline and an AVX2/FMA build, selected at run time.
#pragma once

#include <cstdint>

#include "dsp/models/tank/tank_kernel_isa.h"

namespace varnholt::dsp {

// First pass over one band: predicted mean velocities and the band sums.
struct TankPass1Args {
    const float* displacement;
    const float* velocity;
    const float* omegaSq;
    const float* tensionWeight;
    const float* injection;
    const float* invDiag;
    const float* driveMid;
    const float* driveSide;
    const float* strikeShape;
    const float* bowShape;  // read for the first bowCount modes only
    float* predicted;
    int32_t count;     // multiple of 16
    int32_t bowCount;  // multiple of 8, at most count
    float mid, side, strikeLevel, bowForce, h, tensionCoeff, injectionCoeff;
};

struct TankPass1Sums {
    float s1, s2, s3, s4;
};

// Second pass over one band: the corrected step, pickups and re-anchoring sums.
struct TankPass2Args {
    float* displacement;
    float* velocity;
    const float* predicted;
    const float* invDiag;
    const float* tensionWeight;
    const float* injection;
    const float* pickupL;
    const float* pickupR;
    int32_t count;  // multiple of 16
    float lambda, nu, timeStep;
};

struct TankPass2Sums {
    float left, right, ec, ew;
};

using TankPass1Fn = void (*)(const TankPass1Args&, TankPass1Sums&);
using TankPass2Fn = void (*)(const TankPass2Args&, TankPass2Sums&);

// Variants specialised on the terms present, so absent terms cost nothing.
struct TankModeKernels {
    // [side][strike][bow][injection]
    TankPass1Fn pass1[2][2][2][2];
    // [reanchor][injection]
    TankPass2Fn pass2[2][2];
};

// The kernel table for an instruction set; Avx2Fma falls back to Baseline when
// the build has no AVX2 kernels.
const TankModeKernels& tankModeKernels(TankKernelIsa isa) noexcept;

namespace tank_kernels_baseline {
extern const TankModeKernels kTable;
}
namespace tank_kernels_avx2 {
extern const TankModeKernels kTable;
extern const bool kAvailable;
}

}  // namespace varnholt::dsp
