// Routes the envelope and the LFO to one destination each.
#pragma once

#include <array>
#include <cmath>

#include "dsp/common/numeric.h"
#include "dsp/engine/fast_exp2.h"

namespace varnholt::dsp {

// The per-sample working values the matrix may change. wetGain must enter as the smoothed mix.
struct ModulationWorkingValues {
    double cutoffHz = 0.0;
    double driveGain = 0.0;
    double tension = 0.0;
    double feedback = 0.0;
    double morph = 0.0;
    double wetGain = 0.0;
};

struct ModulationSources {
    double envDepth = 0.0;  // smoothed
    double envValue = 0.0;  // 0..1
    int envTarget = 0;      // ModTarget
    double lfoDepth = 0.0;  // smoothed
    double lfoValue = 0.0;  // -1..1
    int lfoTarget = 0;      // ModTarget
};

using ModulationNetAmounts = std::array<double, 6>;

// Returns false (and touches nothing) when both depths are negligible.
inline bool applyModulationMatrix(const ModulationSources& src, int topology, double maxFilterCutoffHz,
                                  ModulationWorkingValues& v, ModulationNetAmounts& net) noexcept {
    if (!(std::fabs(src.envDepth) > 1e-6) && !(std::fabs(src.lfoDepth) > 1e-6)) return false;
    double mod[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    mod[clampValue(src.envTarget, 0, 5)] += src.envDepth * src.envValue;
    mod[clampValue(src.lfoTarget, 0, 5)] += src.lfoDepth * src.lfoValue;

    if (mod[0] != 0.0) {  // cutoff, +-2.6 octaves at full depth
        const double c = v.cutoffHz * fastExp2(clampValue(2.6 * mod[0], -4.5, 4.5));
        v.cutoffHz = clampValue(c, 40.0, maxFilterCutoffHz);
    }
    if (mod[1] != 0.0) {  // drive, +-15 dB at full depth
        const double g = v.driveGain * fastExp2(clampValue(2.491446 * mod[1], -4.5, 4.5));
        v.driveGain = clampValue(g, 0.15, 45.0);
    }
    if (mod[2] != 0.0) v.tension = clampValue(v.tension + 85.0 * mod[2], 0.0, 120.0);
    if (mod[3] != 0.0 && topology != 0) v.feedback = clampValue(v.feedback + 0.7 * mod[3], 0.0, 1.5);
    if (mod[4] != 0.0) v.morph = clampValue(v.morph + 0.85 * mod[4], 0.0, 1.0);
    if (mod[5] != 0.0) {  // wet level only, so negative depth ducks the wet signal alone
        const double m = v.wetGain;
        const double a = clampValue(mod[5], -1.0, 1.0);
        const double w = a <= 0.0 ? m * (1.0 + a) : m + (1.0 - m) * a;
        v.wetGain = clampValue(w, 0.0, 1.0);
    }
    for (int t = 0; t < 6; ++t) net[static_cast<size_t>(t)] = clampValue(mod[t], -1.0, 1.0);
    return true;
}

}  // namespace varnholt::dsp
