// The tank's two per-mode passes and the auxiliary solve between them as
// plain kernels, in a baseline, an AVX2/FMA and an AVX-512 build, selected at
// run time.
// The passes are bound by their operations, so everything that does not
// change from sample to sample is folded into stored per-mode coefficients,
// one array of blocks of 16 modes for both passes, each coefficient of a block
// in one cache line.
#pragma once

#include <cstdint>

#include "dsp/models/tank/tank_kernel_isa.h"

namespace varnholt::dsp {

constexpr int kTankKernelBlock = 16;

// The coefficients of 16 modes (D = invDiag, h = half the time step), one
// cache line per coefficient: the first pass reads the first six lines of a
// block, the second the fourth and the last two (and the tension on
// re-anchoring samples). The AVX-512 passes load each line whole; the 8-wide
// passes take its halves as two blocks of 8, the even one first.
struct alignas(64) TankModeBlock {
    float invDiag[kTankKernelBlock];     // D
    float stiffness[kTankKernelBlock];   // h*omega^2 (frozen: (1 - D)/(h D), its exact equal)
    float tension[kTankKernelBlock];     // c
    float injectionD[kTankKernelBlock];  // D*w
    float driveMid[kTankKernelBlock];
    float driveSide[kTankKernelBlock];
    float pickupL[kTankKernelBlock];
    float pickupR[kTankKernelBlock];
};

constexpr int kTankKernelBands = 4;
constexpr int kTankKernelModesPerBand = 256;

// The excitation of one sample, h folded in.
struct TankDrive {
    const float* strikeShape;
    const float* bowShape;  // read for the first bowCount modes only
    int32_t bowCount;       // multiple of 8, at most 256
    float midH, sideH, strikeH, bowH;  // h times mid, side, strike level, bow force
};

// First pass over the bands firstBand .. firstBand + bandCount - 1 (band 0
// has no injection pattern; the bow drives band 0 only): the four band sums of
// the mean velocities predicted without the cascade force,
// p' = D*(v - h*(w^2 q - F)). The cascade force of the old z enters the sums
// and the velocities only through the solve: it has the same per-mode shape
// (D*c*q and D*w) as the correction of pass 2. Keeps p' and D*c*q for it.
struct TankPass1Args {
    const TankModeBlock* blocks;  // all modes; indexed by mode / 16
    const float* displacement;    // all modes
    const float* velocity;
    float* predicted;    // all modes; the bands' entries are written
    float* tensionDisp;  // all modes; D*c*q of the bands
    TankDrive drive;
    int32_t firstBand;
    int32_t bandCount;
};

struct TankPass1Sums {
    // S1 = sum D (cq)^2, S2 = sum D w c q, S3 = sum p' c q, S4 = sum w p'.
    float s1[kTankKernelBands], s2[kTankKernelBands], s3[kTankKernelBands], s4[kTankKernelBands];
};

// One sample's auxiliary solve. With a_b = h*A[.][b] and e_b = h*B[b][b] (B
// is diagonal), the first-pass sums S1..S4 (S3, S4 of p', without the cascade
// force) and the band injection energies E_b:
//   M = I + sum_b [S1 a a' + S2 (a e' + e a') + E e e'],
//   M y = z + sum_b [S3 a + S4 e],
// y is the mean of the old and the new z (the old z's force moved into the
// right-hand side is exactly (M - I) z). The second pass takes the force of y,
// lambdaH = a_b.y and nuH = e_b y_b, and z becomes 2y - z. M is solved by
// elimination over its 2 x 2 blocks; it is refused where a Cholesky
// factorisation refuses it (a pivot at or below 1e-14, or not a number), and
// then y = z.
struct TankAuxArgs {
    // a_b = scaleA * kCascadeRows[.][b], e_b = scaleB * kCascadeDiag[b]: h
    // sqrt(2 s) and h sqrt(s), so that a tension change moves two numbers.
    double scaleA, scaleB;
    const TankPass1Sums* sums;
    const double* bandEnergy;  // E_b, 4
    double* z;                 // 4; advanced in place
    float* lambdaH;            // out, 4
    float* nuH;                // out, 4
};

// M y = r for a symmetric 4 x 4 M given by its lower triangle (row-major,
// m[r*(r+1)/2 + c]); false (y untouched) where a Cholesky factorisation of M
// would meet a pivot at or below 1e-14 or a value that is not a number.
using TankSymmetricSolveFn = bool (*)(const double lower[10], const double r[4], double y[4]);

// Second pass over all four bands, last mode first: the corrected step,
// pickups and the re-anchoring sums.
struct TankPass2Args {
    const TankModeBlock* blocks;
    const float* injection;  // w of all modes, read for the re-anchoring sums only
    float* displacement;
    float* velocity;
    const float* predicted;
    const float* tensionDisp;
    float lambdaH[kTankKernelBands];  // h * sum_k A[k][b] y_k, y the mean z of the sample
    float nuH[kTankKernelBands];      // h * B[b][b] y_b
    float timeStep;
};

struct TankPass2Sums {
    float left[kTankKernelBands], right[kTankKernelBands], ec[kTankKernelBands], ew[kTankKernelBands];
};

// One sample of the spring's four chirp lanes through all sections, in place
// (arrays of the chain, [section][lane] flattened).
struct TankChirpArgs {
    const float* c1;     // [80][4]
    const float* c2;     // [80][4]
    const float* group;  // [20][4][4] products of c1 within groups of four sections
    float* s1;           // [80][4]
    float* s2;           // [80][4]
};

using TankPass1Fn = void (*)(const TankPass1Args&, TankPass1Sums&);
using TankAuxFn = bool (*)(const TankAuxArgs&);
using TankChirpFn = void (*)(const TankChirpArgs&, float lanes[4]);
using TankPass2Fn = void (*)(const TankPass2Args&, TankPass2Sums&);

// Variants specialised on the terms present, so absent terms cost nothing.
struct TankModeKernels {
    // [side][strike][bow]
    TankPass1Fn pass1[2][2][2];
    // [reanchor]
    TankPass2Fn pass2[2];
    TankChirpFn chirp;
    // True when M was solved; false leaves y = z.
    TankAuxFn aux;
    TankSymmetricSolveFn solve;
};

// The kernel table for an instruction set; an instruction set the build or the
// processor lacks falls back to the next narrower one.
const TankModeKernels& tankModeKernels(TankKernelIsa isa) noexcept;

namespace tank_kernels_baseline {
extern const TankModeKernels kTable;
}
namespace tank_kernels_avx2 {
extern const TankModeKernels kTable;
extern const bool kAvailable;
}
namespace tank_kernels_avx512 {
extern const TankModeKernels kTable;
extern const bool kAvailable;
}

}  // namespace varnholt::dsp
