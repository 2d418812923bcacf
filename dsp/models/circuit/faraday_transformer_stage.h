// Output transformer: flux shelf, hysteretic core, inverse shelf. Low
// frequencies drive the core harder than high ones.
#pragma once

#include "dsp/models/circuit/jiles_atherton_core.h"
#include "dsp/models/circuit/magnetic_core_alloy_spec.h"

namespace varnholt::dsp {

struct FaradayTransformerStage {
    double sampleRate = 192000.0;
    MagneticCoreAlloySpec alloy = kAlloyDefault;
    JilesAthertonCore core;
    double preB0 = 1.0;
    double preB1 = 0.0;
    double preA1 = 0.0;
    double postB0 = 1.0;
    double postB1 = 0.0;
    double postA1 = 0.0;
    double preZ = 0.0;
    double postZ = 0.0;
    double outputGain = 1.0;

    FaradayTransformerStage() noexcept { configureAlloy(kAlloyDefault); }

    // Copies the alloy and derives core constants, shelves and output gain
    // for the current sampleRate (set it first). Resets no state apart from
    // clamping the magnetization into the new range.
    void configureAlloy(const MagneticCoreAlloySpec& spec) noexcept;

    // Clears magnetization, field memory, display point and both shelves.
    void clearState() noexcept;

    double processPreShelf(double x) noexcept {
        const double y = preB0 * x + preZ;
        preZ = preB1 * x - preA1 * y;
        return y;
    }

    double processPostShelf(double x) noexcept {
        const double y = postB0 * x + postZ;
        postZ = postB1 * x - postA1 * y;
        return y;
    }

    // Shelf, core driven at v * ironField, gain normalisation, inverse shelf.
    double processSample(double v, double ironField) noexcept {
        v = processPreShelf(v);
        const double m = core.processSample(v * ironField);
        v = m * (outputGain / (ironField > 1.0 ? ironField : 1.0));
        return processPostShelf(v);
    }
};

}  // namespace varnholt::dsp
