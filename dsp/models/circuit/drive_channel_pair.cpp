/*
 * Runs two drive channels in step, one per vector lane, when their settings match, and one after
 * the other when they don't. The public function picks the path, cuts the block into short runs
 * and chooses the AVX2/FMA or baseline build of one shared kernel. Filter and stage state lives in
 * the channels and carries over from run to run, so runs must go in sample order.
 */
#include "dsp/models/circuit/drive_channel_pair.h"

#include <cmath>

#include "dsp/models/circuit/circuit_kernel_isa.h"
#include "dsp/models/circuit/circuit_lanes.h"
#include "dsp/models/circuit/drive_channel_pipeline.h"

namespace varnholt::dsp {

namespace {

using lanes::Pair;

// Packs both channels' samples into lanes, runs them and unpacks the outputs.
VURU_CIRCUIT_INLINE void pairKernel(MultiTopologyDriveChannel& l, MultiTopologyDriveChannel& r, const double* xL,
                                    const double* xR, double* yL, double* yR, int n, double ironField) noexcept {
    Pair x[4], y[4];  // n <= 4
    // Both inputs are read in full before any output is written, so yL may be the same buffer as
    // xL.
    for (int i = 0; i < n; ++i) x[i] = Pair{xL[i], xR[i]};
    circuit_kernels::driveChannelRun(l, r, x, y, n, ironField);
    for (int i = 0; i < n; ++i) {
        yL[i] = y[i][0];
        yR[i] = y[i][1];
    }
}

void pairBaseline(MultiTopologyDriveChannel& l, MultiTopologyDriveChannel& r, const double* xL, const double* xR,
                  double* yL, double* yR, int n, double ironField) noexcept {
    pairKernel(l, r, xL, xR, yL, yR, n, ironField);
}

#if VURU_CIRCUIT_HAS_AVX2_KERNELS
// Call only after useAvx2Fma() has returned true.
VURU_CIRCUIT_AVX2_FMA void pairAvx2(MultiTopologyDriveChannel& l, MultiTopologyDriveChannel& r, const double* xL,
                                    const double* xR, double* yL, double* yR, int n, double ironField) noexcept {
    pairKernel(l, r, xL, xR, yL, yR, n, ironField);
}
#endif

// Compares exactly; a NaN field makes even identical specs differ, which selects the separate
// runs.
bool sameAlloy(const MagneticCoreAlloySpec& a, const MagneticCoreAlloySpec& b) noexcept {
    return a.saturation == b.saturation && a.shape == b.shape && a.coupling == b.coupling &&
           a.pinning == b.pinning && a.reversibility == b.reversibility && a.shelfCornerHz == b.shelfCornerHz &&
           a.shelfDepth == b.shelfDepth;
}

}  // namespace

void processDriveChannelPair(MultiTopologyDriveChannel& left, MultiTopologyDriveChannel& right, const double* xL,
                             const double* xR, double* yL, double* yR, int n, double ironField) noexcept {
    if (n <= 0) return;
    // The paired run takes its coefficients from the left channel alone, so a differing right
    // channel would be processed with the wrong ones.
    const bool alike = left.circuit == right.circuit && left.sampleRate == right.sampleRate &&
                       sameAlloy(left.transformer.alloy, right.transformer.alloy);
    if (!alike) {
        left.processOversampledRun(xL, yL, n, ironField);
        right.processOversampledRun(xR, yR, n, ironField);
        return;
    }
    // The kernel needs a finite field; at zero the output gain's divisor becomes 1.
    if (!std::isfinite(ironField)) ironField = 0.0;
    // Runs of at most four samples, one host sample's worth at 4x.
    for (int i = 0; i < n; i += 4) {
        // For n = 6 the runs are 4 and 2 samples.
        const int m = n - i < 4 ? n - i : 4;
#if VURU_CIRCUIT_HAS_AVX2_KERNELS
        if (circuit_isa::useAvx2Fma()) {
            pairAvx2(left, right, xL + i, xR + i, yL + i, yR + i, m, ironField);
            continue;
        }
#endif
        pairBaseline(left, right, xL + i, xR + i, yL + i, yR + i, m, ironField);
    }
}

}  // namespace varnholt::dsp
