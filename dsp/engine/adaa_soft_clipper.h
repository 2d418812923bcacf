// Algebraic sigmoid s(x) = x / sqrt(1 + k x^2) with first-order antiderivative
// anti-aliasing. k = (5/9)^2, so the curve saturates at +-1.8.
#pragma once

#include <cmath>

namespace varnholt::dsp {

struct AdaaSoftClipper {
    static constexpr double kCurve = 0.30864197530864196;

    double prevInput = 0.0;
    double prevAntiderivative = 0.0;

    static double shape(double x) noexcept { return x / std::sqrt(1.0 + kCurve * x * x); }

    // F(x) = x^2 / (sqrt(1 + k x^2) + 1), the antiderivative of shape with F(0) = 0.
    static double antiderivative(double x) noexcept {
        return x * x / (std::sqrt(1.0 + kCurve * x * x) + 1.0);
    }

    void reset() noexcept {
        prevInput = 0.0;
        prevAntiderivative = 0.0;
    }

    double process(double x) noexcept {
        const double fx = antiderivative(x);
        const double dx = x - prevInput;
        // Close inputs would divide two nearly equal differences; the midpoint
        // value of the curve is the limit of the quotient.
        const double y = std::fabs(dx) > 1e-5 ? (fx - prevAntiderivative) / dx
                                              : shape(0.5 * (x + prevInput));
        prevInput = x;
        prevAntiderivative = fx;
        return y;
    }
};

}  // namespace varnholt::dsp
