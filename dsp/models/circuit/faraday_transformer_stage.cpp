/*
 * Turns an alloy into shelf coefficients and an output gain, and clears the running state. The
 * second shelf is the exact inverse of the first, so without the core between them the two cancel.
 */
#include "dsp/models/circuit/faraday_transformer_stage.h"

#include <cmath>
#include <numbers>

#include "dsp/common/numeric.h"

namespace varnholt::dsp {

void FaradayTransformerStage::configureAlloy(const MagneticCoreAlloySpec& spec) noexcept {
    alloy = spec;
    core.configure(spec);

    const double w = std::numbers::pi * clampValue(alloy.shelfCornerHz, 40.0, 600.0);
    const double l = std::tan(w / sampleRate);
    const double h = 1.0 / (alloy.shelfDepth > 2.0 ? alloy.shelfDepth : 2.0);
    // Gain is 1 at DC and h at Nyquist, for example 1/18 with the default alloy.
    preB0 = (l + h) / (l + 1.0);
    preB1 = (l - h) / (l + 1.0);
    preA1 = (l - 1.0) / (l + 1.0);
    postB0 = (l + 1.0) / (l + h);
    postB1 = (l - 1.0) / (l + h);
    postA1 = (l - h) / (l + h);

    // Reversible initial susceptibility (L'(0) = 1/3) with mean-field feedback;
    // dividing by it gives the small-signal core path unity gain.
    const double chiR = alloy.reversibility * alloy.saturation / (3.0 * alloy.shape);
    // For the default alloy chiR is about 291.7 and chi0 about 304.1, so outputGain is 350000 /
    // 308.1, about 1136.
    const double chi0 = chiR / (1.0 - alloy.coupling * chiR);
    outputGain = alloy.saturation / (chi0 + 4.0);
}

void FaradayTransformerStage::clearState() noexcept {
    core.clearState();
    preZ = 0.0;
    postZ = 0.0;
}

}  // namespace varnholt::dsp
