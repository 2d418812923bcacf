// Everything about a topology's 1024 modes that depends only on the topology,
// the sample rate and the fitted profile: built off the audio thread for both
// topologies, so a routing change on the audio thread only copies one in.
#pragma once

#include <cstdint>

#include "dsp/models/tank/fitted_acoustic_profile.h"

namespace varnholt::dsp {

struct TankModeTable {
    static constexpr int kModes = 1024;
    static constexpr int kBowModes = 48;
    static constexpr int kProbeModes = 48;
    static constexpr int kProbeCells = 16;

    int32_t modeM[kModes];
    int32_t modeN[kModes];
    double modeFreqHz[kModes];
    double baseDamping[kModes];
    double hfDampingWeight[kModes];
    double tiltWeight[kModes];
    double rollOff[kModes];       // 1/sqrt(1 + (f/2400)^1.35) of the spatial coupling
    double pluckRollOff[kModes];  // 1/(1 + (f/620)^1.85) of a pluck
    float crashShape[kModes];     // the strike table of a crash (fixed strike points)
    float modeOmega[kModes];
    float modeOmegaSq[kModes];
    float tensionWeight[kModes];
    int32_t probeMode[kProbeModes];
    float probeSinX[kProbeModes][kProbeCells];
    float probeSinY[kProbeModes][kProbeCells];
    double bowWeight[kBowModes];
    int32_t bowMaxIndex;
    int32_t maxM;
    int32_t maxN;

    // What the table was built from; a table built from other values is stale.
    double builtRate;
    FittedAcousticProfile builtProfile;
    bool built;
};

// Fills `out` for the spring or the plate at `rate` with the damping curve
// (and, for the plate, the dispersion) of `profile`. Not for the audio thread.
void buildTankModeTable(TankModeTable& out, bool spring, double rate, const FittedAcousticProfile& profile);

// True when `table` was built from exactly these values.
bool tankModeTableMatches(const TankModeTable& table, double rate, const FittedAcousticProfile& profile) noexcept;

// The band injection pattern: 0 for band 0, then per band of 256 modes the
// normalised sin((i + 1) * 2.39996...) / sqrt(1 + 0.015 j).
void buildBandInjection(float out[TankModeTable::kModes]);

}  // namespace varnholt::dsp
