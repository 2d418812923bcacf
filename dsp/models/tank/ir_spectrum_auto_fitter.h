// Fits the built-in plate and spring measurements to the tank's damping curve,
// plate dispersion and spring chirp; also the small SPD solve the tank uses.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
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

namespace tank_fit_detail {

inline constexpr double kLn1000 = 6.907755278982137;

struct DampingBasis {
    double v[4];
};

inline DampingBasis dampingBasis(double freqHz) {
    const double f = std::max(freqHz, 25.0);
    return {{1.0, 100.0 / f, f / 1000.0, (f / 1000.0) * (f / 1000.0)}};
}

inline double dot4(const DampingBasis& b, const double c[4]) {
    return b.v[0] * c[0] + b.v[1] * c[1] + b.v[2] * c[2] + b.v[3] * c[3];
}

}  // namespace tank_fit_detail

template <std::size_t N>
inline void IrSpectrumAutoFitter::fitDampingCurveLeastSquares(const std::array<BandMeasurement, N>& data,
                                                       FittedAcousticProfile& profile) {
    double normal[4][4] = {};
    double rhs[4] = {};
    for (const BandMeasurement& b : data) {
        const tank_fit_detail::DampingBasis phi = tank_fit_detail::dampingBasis(b.freqHz);
        const double y = tank_fit_detail::kLn1000 / std::max(b.t60Seconds, 0.05);
        const double w = 1.0 / std::max(y * y, 1e-4);
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c) normal[r][c] += w * phi.v[r] * phi.v[c];
            rhs[r] += w * y * phi.v[r];
        }
    }
    for (int d = 0; d < 4; ++d) normal[d][d] += 1e-8;

    double c[4];
    if (solveSpd4x4(normal, rhs, c)) {
        c[0] = std::max(c[0], 0.02);
        for (int k = 1; k < 4; ++k) c[k] = std::max(c[k], 0.0);
    } else {
        c[0] = 0.8;
        c[1] = 0.2;
        c[2] = 0.4;
        c[3] = 0.05;
    }

    for (int pass = 0; pass < 80; ++pass) {
        for (int k = 0; k < 4; ++k) {
            double num = 0.0;
            double den = 0.0;
            for (const BandMeasurement& b : data) {
                const tank_fit_detail::DampingBasis phi = tank_fit_detail::dampingBasis(b.freqHz);
                const double sigma = std::max(tank_fit_detail::dot4(phi, c), 0.05);
                const double tRef = std::max(b.t60Seconds, 0.05);
                const double r = (tank_fit_detail::kLn1000 / sigma - b.t60Seconds) / tRef;
                const double d = -(tank_fit_detail::kLn1000 / (sigma * sigma)) * phi.v[k] / tRef;
                num += d * r;
                den += d * d;
            }
            const double floor = k == 0 ? 0.02 : 0.0;
            c[k] = std::max(c[k] - 0.75 * num / (1e-9 + den), floor);
        }
    }

    profile.dampConst = c[0];
    profile.dampInvFreq = c[1];
    profile.dampLinear = c[2];
    profile.dampQuadratic = c[3];
    double err = 0.0;
    for (const BandMeasurement& b : data) {
        const double sigma = tank_fit_detail::dot4(tank_fit_detail::dampingBasis(b.freqHz), c);
        const double model = sigma > 0.05 ? tank_fit_detail::kLn1000 / sigma : 138.15510557964274;
        const double r = (model - b.t60Seconds) / std::max(b.t60Seconds, 0.05);
        err += r * r;
    }
    profile.t60FitError = std::sqrt(err / static_cast<double>(N));
}

}  // namespace varnholt::dsp
