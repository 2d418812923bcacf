// Parameters the tank takes from a reference measurement: a damping curve,
// dispersion, the spring's chirp coefficients and echo delays, and fit errors.
#pragma once

namespace varnholt::dsp {

struct FittedAcousticProfile {
    // Damping curve sigma(f) = dampConst + dampInvFreq*100/f + dampLinear*f/1000
    // + dampQuadratic*(f/1000)^2 in 1/s (f in Hz, at least 25).
    double dampConst = 0.85;
    double dampInvFreq = 0.25;
    double dampLinear = 0.42;
    double dampQuadratic = 0.085;
    double dispersion = 92.0;
    double chirp[4] = {-0.85, -0.74, -0.58, -0.36};
    double echoDelaySeconds[2] = {0.0275, 0.0325};
    double t60FitError = 0.0;
    double delayFitError = 0.0;
};

}  // namespace varnholt::dsp
