// Strike and finger tables for the gestures played on the tank picture. They
// run on the audio thread, so the mode shapes come from sine recurrences and
// the frequency roll-offs from the tables built with the modes.
#include <cmath>
#include <cstring>

#include "dsp/models/tank/mechanical_resonator_tank.h"
#include "dsp/models/tank/sine_series.h"

namespace varnholt::dsp {

namespace {
constexpr double kPi = 3.141592653589793;
}

// Both tables are indexed directly by mode number, entry k holding sin(k pi x) or sin(k pi y),
// hence one entry more than the largest index.
template <typename Real>
bool MechanicalResonatorTankT<Real>::modeSinesAt(double x, double y, double* sx, double* sy) const {
    // A largest index of 511 still fits the callers' 512-entry rows; 512 is refused before
    // anything is written.
    if (maxModeM >= kSineSeriesLength || maxModeN >= kSineSeriesLength) return false;
    sineSeries(kPi * x, maxModeM + 1, sx);
    sineSeries(kPi * y, maxModeN + 1, sy);
    return true;
}

template <typename Real>
void MechanicalResonatorTankT<Real>::loadCrashShape() {
    std::memcpy(strikeShape, activeModeTable().crashShape, sizeof(strikeShape));
}

template <typename Real>
void MechanicalResonatorTankT<Real>::loadPluckShape(double x, double y) {
    // Rows 0 and 4 serve as scratch, so their former contents are overwritten.
    double* sx = spatialSines[0];
    double* sy = spatialSines[4];
    const bool series = modeSinesAt(x, y, sx, sy);
    const TankModeTable& t = activeModeTable();
    for (int k = 0; k < kModes; ++k) {
        const int32_t m = modeM[k];
        const int32_t n = modeN[k];
        // Short-circuiting keeps unfilled or out-of-range entries from being read; such modes take
        // the library sine.
        const bool inSeries = series && m >= 0 && m <= maxModeM && n >= 0 && n <= maxModeN;
        const double shape = inSeries ? sx[m] * sy[n] : std::sin(x * m * kPi) * std::sin(y * n * kPi);
        // At the centre (0.5, 0.5) mode (1,1) gets 0.25 times its roll-off, while (2,1) has a node
        // there and gets practically nothing.
        strikeShape[k] = static_cast<Real>(0.25 * shape * t.pluckRollOff[k]);
    }
}

template <typename Real>
void MechanicalResonatorTankT<Real>::loadFingerDamping(bool down, double x, double y, double strength) {
    if (!down) {
        std::memset(fingerDamping, 0, sizeof(fingerDamping));
    } else {
        double* sx = spatialSines[0];
        double* sy = spatialSines[4];
        const bool series = modeSinesAt(x, y, sx, sy);
        for (int k = 0; k < kModes; ++k) {
            const int32_t m = modeM[k];
            const int32_t n = modeN[k];
            const bool inSeries = series && m >= 0 && m <= maxModeM && n >= 0 && n <= maxModeN;
            const double s = inSeries ? sx[m] * sy[n] : std::sin(x * m * kPi) * std::sin(y * n * kPi);
            // Squaring drops the sign of the mode shape: with strength 35, mode (1,1) gets 35 at
            // the centre and 17.5 at (0.25, 0.5).
            fingerDamping[k] = static_cast<Real>(strength * s * s);
        }
    }
    // Needed on release too, since invDiag would otherwise still contain the old finger damping.
    refreshPrecomputedDiagonal();
}

template void MechanicalResonatorTankT<float>::loadCrashShape();
template void MechanicalResonatorTankT<float>::loadPluckShape(double, double);
template void MechanicalResonatorTankT<float>::loadFingerDamping(bool, double, double, double);
template bool MechanicalResonatorTankT<float>::modeSinesAt(double, double, double*, double*) const;

}  // namespace varnholt::dsp
