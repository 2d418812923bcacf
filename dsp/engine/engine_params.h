// The engine's parameter record: one complete sound setting in physical units.
#pragma once

#include <cstdint>

namespace varnholt::dsp {

// The values index the name table in engine_params.cpp, and processBlock takes 0 as the circuit
// path and anything else as the tank path.
enum class TankTopology : int32_t { PureCircuit = 0, HelicalSpring = 1, SteelPlate = 2 };

enum class LfoWaveform : int32_t {
    Sine = 0,
    Triangle = 1,
    SawRise = 2,
    SmoothSampleHold = 3,
    OrganicDrift = 4,
};

// A new target also needs a name in kTargetNames and a wider range in processBlock, which clamps
// targets to 0..5 and publishes six net amounts.
enum class ModTarget : int32_t {
    ZdfCutoff = 0,
    CircuitDrive = 1,
    FourBandShimmer = 2,
    MagFeedback = 3,
    FilterMorph = 4,
    DryWetMix = 5,
};

struct VarnholtParams {
    int32_t topology = 2;  // TankTopology
    int32_t driveCircuit = 0;
    double tubeDriveDb = 9.0;
    double ironSaturation = 0.55;
    double nonLinearTension = 18.0;
    double decaySeconds = 2.8;
    double filterCutoffHz = 3600.0;
    double filterResonance = 0.35;
    double filterMorph = 0.0;
    double feedbackAmount = 0.25;
    double lowCutHz = 85.0;
    double dryWetMix = 0.45;
    bool autoGainEnabled = true;
    // When set, processBlock does not delay the dry signal; with topology 0 at 2x or 4x
    // oversampling it phase-aligns it instead.
    bool zeroLatencyLiveMode = false;
    double envAttackMs = 12.0;
    double envReleaseMs = 220.0;
    double envDepth = 0.0;
    int32_t envTarget = 0;  // ModTarget
    double lfoRateHz = 0.65;
    int32_t lfoShape = 0;  // LfoWaveform
    double lfoDepth = 0.0;
    int32_t lfoTarget = 0;  // ModTarget
    double preDelayMs = 0.0;
    int32_t preDelaySyncDiv = 0;
    double stereoWidth = 1.0;
    // The flag alone does not gate: processBlock also waits until the smoothed freeze gain is
    // below 1e-6.
    bool magneticFreeze = false;
    double hfDampingTilt = 0.0;
    double outputTrimDb = 0.0;

    // Compares each field exactly, so a NaN in any double makes a record unequal even to itself.
    bool operator==(const VarnholtParams&) const = default;
};

// Quarter-note multipliers and names of the pre-delay divisions 0..8.
inline constexpr double kQuarterMult[9] = {
    0.0, 0.0625, 0.125, 0.16666666666666666, 0.25, 0.3333333333333333, 0.5, 0.75, 1.0};
// Shares its index with kQuarterMult: entry 3, a triplet sixteenth, is 0.25 * 2/3 = 0.1667 of a
// quarter, and entry 7, a dotted eighth, is 0.5 * 1.5 = 0.75.
inline constexpr const char* kDivNames[9] = {"Manual ms", "1/64", "1/32", "1/16T", "1/16",
                                             "1/8T",      "1/8",  "1/8D", "1/4"};

const char* lfoWaveformName(LfoWaveform w) noexcept;
const char* modTargetName(ModTarget t) noexcept;
const char* preDelaySyncName(int division) noexcept;
const char* tankTopologyName(TankTopology t) noexcept;
const char* driveCircuitName(int circuit) noexcept;

// Tempo-synced pre-delay in ms for division d >= 1 (callers use preDelayMs for d <= 0).
double computeSyncedPreDelayMs(int division, double bpm) noexcept;

}  // namespace varnholt::dsp
