// The engine's two drive channels run as the two lanes of one vector: left
// in lane 0, right in lane 1. Each channel keeps its own state in its own
// MultiTopologyDriveChannel; a call loads both into lanes, runs the block
// and stores them back, so either channel can still be run, inspected or
// reset on its own between calls.
#pragma once

#include "dsp/models/circuit/multi_topology_drive_channel.h"

namespace varnholt::dsp {

// Runs n oversampled samples through both channels: y = channel(x) per side,
// with the same core field for both. Gives exactly what processOversampledSample
// on each channel in turn gives (to rounding on the AVX2/FMA kernel). Channels
// whose circuit, rate or alloy differ run one after the other.
void processDriveChannelPair(MultiTopologyDriveChannel& left, MultiTopologyDriveChannel& right, const double* xL,
                             const double* xR, double* yL, double* yR, int n, double ironField) noexcept;

}  // namespace varnholt::dsp
