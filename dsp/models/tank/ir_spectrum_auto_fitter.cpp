/*
 * Fits the built-in plate and spring measurements to the parameters the tank runs on. Both
 * reference fits start from a default profile and pass it to the shared damping fit, which takes
 * its starting point from solveSpd4x4. The plate fit then scans a fixed grid for one dispersion
 * value, while the spring fit iterates on four all-pass coefficients and a constant delay. Delay
 * errors are divided by the measured delay, so short and long delays carry equal weight. No state
 * is kept between calls.
 */
#include "dsp/models/tank/ir_spectrum_auto_fitter.h"

#include <algorithm>
#include <cmath>

#include "dsp/common/numeric.h"
#include "dsp/models/tank/reference_measurements.h"

namespace varnholt::dsp {

namespace {

constexpr double kTwoPi = 6.283185307179586;

// Group delay in ms of 40 first-order all-passes per coefficient.
double chainDelayMs(const double a[4], double freqHz, double fs) {
    const double c = std::cos(kTwoPi * freqHz / fs);
    double sum = 0.0;
    for (int g = 0; g < 4; ++g) {
        // Each term is one section's delay in samples. At 0 Hz it reduces to (1 - a)/(1 + a), so a
        // = -0.84 gives 11.5 samples.
        sum += (1.0 - a[g] * a[g]) / std::max(1.0 + 2.0 * a[g] * c + a[g] * a[g], 1e-6);
    }
    return (1000.0 / fs) * 40.0 * sum;
}

}  // namespace

bool IrSpectrumAutoFitter::solveSpd4x4(const double m[4][4], const double* rhs, double* x) {
    // Runs every sample in the tank: one reciprocal per pivot, the rest multiplies.
    double l[4][4] = {};
    double inv[4];
    for (int j = 0; j < 4; ++j) {
        double pivot = m[j][j];
        for (int k = 0; k < j; ++k) pivot -= l[j][k] * l[j][k];
        // Also rejects NaN.
        if (!(pivot > 1e-14)) return false;
        const double d = std::sqrt(pivot);
        inv[j] = 1.0 / d;
        l[j][j] = d;
        for (int i = j + 1; i < 4; ++i) {
            double s = m[i][j];
            for (int k = 0; k < j; ++k) s -= l[i][k] * l[j][k];
            l[i][j] = s * inv[j];
        }
    }
    double y[4];
    for (int i = 0; i < 4; ++i) {
        double s = rhs[i];
        for (int k = 0; k < i; ++k) s -= l[i][k] * y[k];
        y[i] = s * inv[i];
    }
    double sol[4];
    for (int i = 3; i >= 0; --i) {
        double s = y[i];
        for (int k = i + 1; k < 4; ++k) s -= l[k][i] * sol[k];
        sol[i] = s * inv[i];
    }
    // x is written last, after rhs has been fully read, so both may be the same array.
    for (int i = 0; i < 4; ++i) x[i] = sol[i];
    return true;
}

FittedAcousticProfile IrSpectrumAutoFitter::fit1957SteelPlateReference() {
    FittedAcousticProfile p;
    fitDampingCurveLeastSquares(kPlateData, p);

    constexpr double kTwoD = 2.3333332366350397;  // 4 * stiffness term
    constexpr double kD2 = 1.1666666183175198;    // 2 * stiffness term
    double bestP = 15.0;
    double bestE = 0.0;
    for (int i = 0; i <= 260; ++i) {
        const double cand = 15.0 + 0.45 * i;
        const double tension = kTwoPi * cand * 0.7637626;
        double tau[kPlateData.size()];
        double sNum = 0.0;
        double sDen = 0.0;
        for (std::size_t j = 0; j < kPlateData.size(); ++j) {
            const double w = kTwoPi * kPlateData[j].freqHz;
            // Positive root of w^2 = tension*k^2 + (kD2/2)*k^4. The group velocity below is dw/dk
            // of the same relation, so the two must change together.
            const double k2 =
                std::max((std::sqrt(tension * tension + kTwoD * w * w) - tension) / kD2, 1e-9);
            const double k = std::sqrt(k2);
            const double vg = (tension * k + kD2 * k * k2) / w;
            tau[j] = 1.0 / std::max(vg, 1e-6);
            const double g = kPlateData[j].groupDelayMs;
            sNum += tau[j] / g;
            sDen += (tau[j] * tau[j]) / (g * g);
        }
        // For a given candidate the best overall scale has a closed form, which leaves one
        // parameter to scan.
        const double a = sNum / std::max(sDen, 1e-12);
        double e = 0.0;
        for (std::size_t j = 0; j < kPlateData.size(); ++j) {
            const double g = kPlateData[j].groupDelayMs;
            const double r = (a * tau[j] - g) / g;
            e += r * r;
        }
        // The first candidate seeds bestE, which starts at 0 and could not be beaten otherwise. On
        // a tie the lower candidate stays.
        if (i == 0 || e < bestE) {
            bestE = e;
            bestP = cand;
        }
    }
    p.dispersion = bestP;
    p.delayFitError = std::sqrt(bestE / 14.0);
    return p;
}

FittedAcousticProfile IrSpectrumAutoFitter::fitHelicalSpringReference(double sampleRate) {
    FittedAcousticProfile p;
    fitDampingCurveLeastSquares(kSpringData, p);
    p.dispersion = 4250.0;

    const double fs = sampleRate > 0.0 && std::isfinite(sampleRate) ? sampleRate : 48000.0;
    constexpr double kStart[4] = {0.16, 0.185, 0.22, 0.28};
    double a[4];
    // Dividing 1 + a by the rate ratio keeps the low-frequency delay in ms roughly constant: the
    // first coefficient starts at -0.84 at 48 kHz (11.5 samples, 0.240 ms) and at -0.92 at 96 kHz
    // (24 samples, 0.250 ms).
    for (int g = 0; g < 4; ++g) a[g] = clampValue(kStart[g] / (fs / 48000.0) - 1.0, -0.99, -0.05);

    double d = 0.0;
    for (int it = 0; it < 160; ++it) {
        double num = 0.0;
        double den = 0.0;
        for (const GroupDelayPoint& pt : kSpringGroupDelayCurve) {
            num += (pt.delayMs - chainDelayMs(a, pt.freqHz, fs)) / (pt.delayMs * pt.delayMs);
            den += 1.0 / (pt.delayMs * pt.delayMs);
        }
        // With the coefficients held, the weighted least-squares constant delay is a plain
        // weighted mean of the residuals, in ms.
        d = clampValue(num / std::max(den, 1e-12), 15.0, 36.0);
        for (int g = 0; g < 4; ++g) {
            double probe[4] = {a[0], a[1], a[2], a[3]};
            // The coefficient limits keep this clamp from engaging, so the probe really moves by
            // the 1e-4 that the slope is divided by.
            probe[g] = clampValue(a[g] + 1e-4, -0.992, -0.02);
            double snr = 0.0;
            double snn = 0.0;
            for (const GroupDelayPoint& pt : kSpringGroupDelayCurve) {
                const double base = d + chainDelayMs(a, pt.freqHz, fs);
                const double r = (base - pt.delayMs) / pt.delayMs;
                const double slope =
                    ((d + chainDelayMs(probe, pt.freqHz, fs)) - base) / 1e-4 / pt.delayMs;
                snr += slope * r;
                snn += slope * slope;
            }
            // Damped Gauss-Newton step on one coefficient; later coefficients in the same round
            // already see the new value. The 1e-8 avoids a division by zero when the slope
            // vanishes.
            a[g] = clampValue(a[g] - 0.55 * snr / (1e-8 + snn), -0.988, -0.05);
        }
    }

    for (int g = 0; g < 4; ++g) p.chirp[g] = a[g];
    p.echoDelaySeconds[0] = 0.94 * d / 1000.0;
    p.echoDelaySeconds[1] = 1.07 * d / 1000.0;
    double err = 0.0;
    for (const GroupDelayPoint& pt : kSpringGroupDelayCurve) {
        const double r = (chainDelayMs(a, pt.freqHz, fs) + d - pt.delayMs) / pt.delayMs;
        err += r * r;
    }
    p.delayFitError = std::sqrt(err / 10.0);
    return p;
}

}  // namespace varnholt::dsp
