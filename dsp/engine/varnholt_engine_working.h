// One sample's working values: the smoothed parameters after the modulation
// matrix. Shared by the block loop and the wet paths of the engine.
#pragma once

#include "dsp/engine/varnholt_engine.h"

namespace varnholt::dsp {

struct VarnholtEngine::Working {
    double driveGain = 1.0;   // g
    double ironField = 260.0; // h, A/m per unit input
    double tension = 0.0;     // T
    double cutoffHz = 1000.0; // fc
    double resonance = 0.0;   // r
    double morph = 0.0;       // mu
    double feedback = 0.0;    // f
    double lowCutHz = 20.0;   // fl
    double width = 1.0;       // W
    double freezeGain = 1.0;  // z
    bool freezeGated = false; // freeze held and z below 1e-6: no tank input at all
};

}  // namespace varnholt::dsp
