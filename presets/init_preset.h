// The built-in clean starting point ("Init").
#pragma once

#include "dsp/engine/engine_params.h"

namespace varnholt::plugin {

// Contains a non-ASCII dash, so code handling this name must not assume one byte per character.
inline constexpr const char* kInitPresetName = "Init — Clean Studio Slate";

// The Init record; Zero-Latency Live is carried over from the caller.
constexpr dsp::VarnholtParams makeInitPresetRecord(bool zeroLatencyLiveMode) noexcept {
    // Starts from the defaults of VarnholtParams: a field not assigned below keeps its default.
    dsp::VarnholtParams p;
    p.topology = 1;
    p.driveCircuit = 1;
    p.tubeDriveDb = 6.0;
    p.ironSaturation = 0.35;
    p.nonLinearTension = 16.0;
    p.decaySeconds = 2.4;
    p.filterCutoffHz = 8500.0;
    p.filterResonance = 0.15;
    p.filterMorph = 0.0;
    p.feedbackAmount = 0.15;
    p.lowCutHz = 80.0;
    // applyPresetRecord passes the record through withMixLockApplied, so this mix is not
    // necessarily the one loaded.
    p.dryWetMix = 0.35;
    p.autoGainEnabled = true;
    // The one value that depends on the caller; loadInitPreset reads it from the instance before
    // the record is applied.
    p.zeroLatencyLiveMode = zeroLatencyLiveMode;
    p.envAttackMs = 12.0;
    p.envReleaseMs = 220.0;
    p.envDepth = 0.0;
    p.envTarget = 0;
    p.lfoRateHz = 0.65;
    p.lfoShape = 0;
    p.lfoDepth = 0.0;
    p.lfoTarget = 0;
    p.preDelayMs = 12.0;
    p.preDelaySyncDiv = 0;
    p.stereoWidth = 1.0;
    p.magneticFreeze = false;
    p.hfDampingTilt = 0.0;
    p.outputTrimDb = 0.0;
    return p;
}

}  // namespace varnholt::plugin
