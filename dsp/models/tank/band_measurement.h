// One band of a reference measurement: decay time and group delay at a frequency.
#pragma once

namespace varnholt::dsp {

struct BandMeasurement {
    double freqHz;
    double t60Seconds;
    double groupDelayMs;
};

}  // namespace varnholt::dsp
