// Algebraic sigmoid s(x) = x / sqrt(1 + k x^2) with first-order antiderivative
// anti-aliasing. k = (5/9)^2, so the curve saturates at +-1.8.
#pragma once

#include <cmath>

#include "dsp/models/circuit/circuit_lanes.h"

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

    // process() of two clippers (left and right) in one register; each lane
    // runs the scalar operations in the same order, so the results are those
    // of two separate calls bit for bit.
    VURU_CIRCUIT_INLINE static lanes::Pair processPair(AdaaSoftClipper& l, AdaaSoftClipper& r,
                                                       lanes::Pair x) noexcept {
        using P = lanes::Pair;
        const P prev = {l.prevInput, r.prevInput};
        const P prevF = {l.prevAntiderivative, r.prevAntiderivative};
        const P fx = x * x / (lanes::sqrt(1.0 + kCurve * x * x) + 1.0);
        const P dx = x - prev;
        const auto useQuotient = lanes::abs(dx) > 1e-5;
        // A lane too close to its last input divides by 1 and is replaced below.
        P y = (fx - prevF) / (useQuotient ? dx : P{1.0, 1.0});
        if (!lanes::all(useQuotient)) {
            const P m = 0.5 * (x + prev);
            const P s = m / lanes::sqrt(1.0 + kCurve * m * m);
            y = useQuotient ? y : s;
        }
        l.prevInput = x[0];
        r.prevInput = x[1];
        l.prevAntiderivative = fx[0];
        r.prevAntiderivative = fx[1];
        return y;
    }
};

}  // namespace varnholt::dsp
