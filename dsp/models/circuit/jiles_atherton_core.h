// Jiles-Atherton hysteresis model of a transformer core, integrated over the
// field step with fourth-order Runge-Kutta.
#pragma once

#include "dsp/models/circuit/magnetic_core_alloy_spec.h"

namespace varnholt::dsp {

struct JilesAthertonCore {
    double ms = 0.0;
    double invMs = 0.0;
    double directionGain = 0.0;
    double a = 0.0;
    double invA = 0.0;
    double alpha = 0.0;
    double k = 0.0;
    double c = 0.0;
    double irreversibleGain = 0.0;
    double fieldWeight = 0.0;
    double magnetization = 0.0;
    double lastField = 0.0;
    float displayH = 0.0f;
    float displayB = 0.0f;

    JilesAthertonCore() noexcept { configure(kAlloyDefault); }

    // Derives the constants from the alloy and clamps M into the new +-Ms.
    void configure(const MagneticCoreAlloySpec& alloy) noexcept;

    // Clears magnetization, field memory and display point.
    void clearState() noexcept;

    // Advances M by one field sample; returns (M + 4 H) / Ms.
    double processSample(double h) noexcept;

    // dM/dH (never negative) at field h, magnetization m and field direction
    // in 0..1 (1 rising, 0 falling).
    double susceptibilityPrecompDh(double h, double m, double direction) const noexcept;

    // Langevin function L(x) = coth x - 1/x and its derivative.
    static void evalLangevin(double x, double& l, double& dl) noexcept;
};

}  // namespace varnholt::dsp
