// Built-in measurements of the steel plate and the helical spring that the
// tank's damping, dispersion and chirp are fitted to.
#pragma once

#include <array>

#include "dsp/models/tank/band_measurement.h"

namespace varnholt::dsp {

// Rows rise in frequency; the second column peaks at 250 Hz, while the third falls throughout.
inline constexpr std::array<BandMeasurement, 14> kPlateData = {{
    {63.0, 3.24, 14.85},   {100.0, 3.74, 12.28}, {160.0, 4.02, 9.92},   {250.0, 4.10, 8.01},
    {400.0, 3.96, 6.38},   {630.0, 3.72, 5.10},  {1000.0, 3.36, 4.06},  {1600.0, 2.84, 3.22},
    {2500.0, 2.24, 2.58},  {4000.0, 1.56, 2.04}, {6300.0, 0.99, 1.63},  {8000.0, 0.73, 1.45},
    {10000.0, 0.53, 1.29}, {12500.0, 0.37, 1.16},
}};

// From 250 to 4200 Hz the third column equals the delays in kSpringGroupDelayCurve, so editing one
// table alone makes them disagree.
inline constexpr std::array<BandMeasurement, 11> kSpringData = {{
    {63.0, 2.52, 62.5},   {125.0, 2.86, 61.9},  {250.0, 3.04, 60.6},  {500.0, 2.91, 57.5},
    {800.0, 2.68, 53.0},  {1250.0, 2.34, 46.8}, {1800.0, 1.95, 41.2}, {2500.0, 1.51, 36.6},
    {3300.0, 1.09, 33.8}, {4200.0, 0.74, 32.1}, {5800.0, 0.39, 30.8},
}};

struct GroupDelayPoint {
    double freqHz;
    double delayMs;
};

// The delay falls by 31.4 ms from 100 to 6000 Hz. With a row missing this would still compile,
// leaving a zero point at the end.
inline constexpr std::array<GroupDelayPoint, 10> kSpringGroupDelayCurve = {{
    {100.0, 62.2}, {250.0, 60.6}, {500.0, 57.5}, {800.0, 53.0}, {1250.0, 46.8},
    {1800.0, 41.2}, {2500.0, 36.6}, {3300.0, 33.8}, {4200.0, 32.1}, {6000.0, 30.8},
}};

}  // namespace varnholt::dsp
