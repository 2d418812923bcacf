/*
 * Turns parameter indices into display names, and a tempo with a note division into a pre-delay in
 * milliseconds. The name functions share one lookup that clamps the index, so an out-of-range
 * value gives the first or last name instead of reading past its table. Table order therefore has
 * to follow the enum values.
 */
#include "dsp/engine/engine_params.h"

#include "dsp/common/numeric.h"

namespace varnholt::dsp {
namespace {

template <int N>
const char* pick(const char* const (&names)[N], int index) noexcept {
    return names[clampValue(index, 0, N - 1)];
}

constexpr const char* kWaveNames[5] = {"Sine", "Triangle", "Saw Rise", "Smooth S&H", "Organic Drift"};
constexpr const char* kTargetNames[6] = {"ZDF Cutoff",   "Circuit Drive", "4-Band Shimmer",
                                         "Mag Feedback", "Filter Morph",  "Dry / Wet Mix"};
constexpr const char* kTopologyNames[3] = {"Mode B: Pure Circuit", "Mode A1: 160-Stage Helical Spring",
                                           "Mode A2: 1024-Mode Steel Plate"};
constexpr const char* kCircuitNames[3] = {"1957 Broadcast Pentode + Nickel",
                                          "1964 American Dual-Triode + Steel",
                                          "1975 Diode-Bridge Chaos + Ferrite"};

}  // namespace

const char* lfoWaveformName(LfoWaveform w) noexcept { return pick(kWaveNames, static_cast<int>(w)); }
const char* modTargetName(ModTarget t) noexcept { return pick(kTargetNames, static_cast<int>(t)); }
const char* preDelaySyncName(int division) noexcept { return pick(kDivNames, division); }
const char* tankTopologyName(TankTopology t) noexcept { return pick(kTopologyNames, static_cast<int>(t)); }
const char* driveCircuitName(int circuit) noexcept { return pick(kCircuitNames, circuit); }

double computeSyncedPreDelayMs(int division, double bpm) noexcept {
    // Tempo is held to 30..300 bpm, and NaN counts as 30, so a quarter note lasts between 2000 and
    // 200 ms.
    const double quarterMs = (bpm < 30.0 || !(bpm == bpm)) ? 2000.0 : 60000.0 / (bpm < 300.0 ? bpm : 300.0);
    const int d = clampValue(division, 0, 8);
    // Division 7 at 120 bpm gives 500 * 0.75 = 375 ms; division 8 at 30 bpm gives 2000, cut to
    // 1000.
    return clampValue(quarterMs * kQuarterMult[d], 0.0, 1000.0);
}

}  // namespace varnholt::dsp
