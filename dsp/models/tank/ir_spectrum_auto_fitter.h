// Fits the built-in plate and spring measurements to the tank's damping curve,
// plate dispersion and spring chirp; also the small SPD solve the tank uses.
#pragma once

#include <array>
#include <cstddef>

#include "dsp/models/tank/band_measurement.h"
#include "dsp/models/tank/fitted_acoustic_profile.h"

namespace varnholt::dsp {

struct IrSpectrumAutoFitter {
    static FittedAcousticProfile fit1957SteelPlateReference();
    static FittedAcousticProfile fitHelicalSpringReference(double sampleRate);

    // Least-squares fit of the four damping coefficients to measured decay times,
    // refined on the relative decay-time error. Writes the damping fields and
    // t60FitError of the profile.
    template <std::size_t N>
    static void fitDampingCurveLeastSquares(const std::array<BandMeasurement, N>& data,
                                            FittedAcousticProfile& profile);

    // Cholesky solve of a symmetric positive-definite 4x4 system (lower triangle
    // read). Returns false and leaves x untouched when a pivot is not above 1e-14.
    static bool solveSpd4x4(const double m[4][4], const double* rhs, double* x);
};

extern template void IrSpectrumAutoFitter::fitDampingCurveLeastSquares<14>(
    const std::array<BandMeasurement, 14>&, FittedAcousticProfile&);
extern template void IrSpectrumAutoFitter::fitDampingCurveLeastSquares<11>(
    const std::array<BandMeasurement, 11>&, FittedAcousticProfile&);

}  // namespace varnholt::dsp
