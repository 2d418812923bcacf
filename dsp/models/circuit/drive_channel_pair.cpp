#include "dsp/models/circuit/drive_channel_pair.h"

namespace varnholt::dsp {

void processDriveChannelPair(MultiTopologyDriveChannel& left, MultiTopologyDriveChannel& right, const double* xL,
                             const double* xR, double* yL, double* yR, int n, double ironField) noexcept {
    for (int i = 0; i < n; ++i) {
        yL[i] = left.processOversampledSample(xL[i], ironField);
        yR[i] = right.processOversampledSample(xR[i], ironField);
    }
}

}  // namespace varnholt::dsp
