/*
 * Each floating-point setting is tested for finiteness and then limited, while the integer
 * selectors are only limited. The result starts as a full copy of the input, so a field without a
 * line of its own passes through unchanged. No field's repair depends on another's, so the order
 * of the lines is free.
 */
#include "dsp/engine/engine_record_repair.h"

#include <cmath>

#include "dsp/common/numeric.h"

namespace varnholt::dsp {
namespace {

double repaired(double v, double lo, double hi, double fallback) noexcept {
    // This test has to precede the clamp: NaN fails every ordered comparison, and an infinity
    // would otherwise land on a limit. An infinite cutoff therefore gives the default, while 50000
    // Hz gives 20000. The fallback is returned without being clamped.
    if (!std::isfinite(v)) return fallback;
    return clampValue(v, lo, hi);
}

}  // namespace

VarnholtParams repairEngineRecord(const VarnholtParams& in) noexcept {
    // Fallbacks come from a default-constructed record, so a changed default takes effect here
    // without an edit.
    const VarnholtParams d{};
    VarnholtParams r = in;
    r.topology = clampValue(in.topology, 0, 2);
    r.driveCircuit = clampValue(in.driveCircuit, 0, 2);
    r.tubeDriveDb = repaired(in.tubeDriveDb, 0.0, 30.0, d.tubeDriveDb);
    r.ironSaturation = repaired(in.ironSaturation, 0.1, 1.5, d.ironSaturation);
    r.nonLinearTension = repaired(in.nonLinearTension, 0.0, 120.0, d.nonLinearTension);
    r.decaySeconds = repaired(in.decaySeconds, 0.25, 12.0, d.decaySeconds);
    r.filterCutoffHz = repaired(in.filterCutoffHz, 80.0, 20000.0, d.filterCutoffHz);
    r.filterResonance = repaired(in.filterResonance, 0.0, 1.12, d.filterResonance);
    r.filterMorph = repaired(in.filterMorph, 0.0, 1.0, d.filterMorph);
    r.feedbackAmount = repaired(in.feedbackAmount, 0.0, 1.5, d.feedbackAmount);
    r.lowCutHz = repaired(in.lowCutHz, 20.0, 600.0, d.lowCutHz);
    r.dryWetMix = repaired(in.dryWetMix, 0.0, 1.0, d.dryWetMix);
    r.envAttackMs = repaired(in.envAttackMs, 0.5, 500.0, d.envAttackMs);
    r.envReleaseMs = repaired(in.envReleaseMs, 5.0, 4000.0, d.envReleaseMs);
    r.envDepth = repaired(in.envDepth, -1.0, 1.0, d.envDepth);
    r.envTarget = clampValue(in.envTarget, 0, 5);
    r.lfoRateHz = repaired(in.lfoRateHz, 0.02, 25.0, d.lfoRateHz);
    r.lfoShape = clampValue(in.lfoShape, 0, 4);
    r.lfoDepth = repaired(in.lfoDepth, -1.0, 1.0, d.lfoDepth);
    r.lfoTarget = clampValue(in.lfoTarget, 0, 5);
    r.preDelayMs = repaired(in.preDelayMs, 0.0, 250.0, d.preDelayMs);
    r.preDelaySyncDiv = clampValue(in.preDelaySyncDiv, 0, 8);
    r.stereoWidth = repaired(in.stereoWidth, 0.0, 1.6, d.stereoWidth);
    r.hfDampingTilt = repaired(in.hfDampingTilt, -1.0, 1.0, d.hfDampingTilt);
    r.outputTrimDb = repaired(in.outputTrimDb, -24.0, 24.0, d.outputTrimDb);
    return r;
}

}  // namespace varnholt::dsp
