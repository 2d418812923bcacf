// One mode as built before sorting by frequency.
#pragma once

#include <cstdint>

namespace varnholt::dsp {

struct ModeCandidate {
    int32_t m;
    int32_t n;
    double omega;    // rad/s
    double tension;  // becomes tensionWeight
};

}  // namespace varnholt::dsp
