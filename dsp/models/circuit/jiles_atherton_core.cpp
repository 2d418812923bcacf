#include "dsp/models/circuit/jiles_atherton_core.h"

#include <cmath>

#include "dsp/common/numeric.h"

namespace varnholt::dsp {

namespace {

// tanhPade, returning its exact +-1 directly where e^(-2|x|) cannot change
// the rounded result (|x| >= 19), which skips the exponential.
inline double tanhSaturated(double x) noexcept {
    if (x >= 19.0) return 1.0;
    if (x <= -19.0) return -1.0;
    return tanhPade(x);
}

}  // namespace

void JilesAthertonCore::configure(const MagneticCoreAlloySpec& alloy) noexcept {
    ms = alloy.saturation;
    invMs = 1.0 / ms;
    directionGain = 1.0 / (0.02 * ms);
    a = alloy.shape;
    invA = 1.0 / a;
    alpha = alloy.coupling;
    k = alloy.pinning;
    c = alloy.reversibility;
    irreversibleGain = (1.0 - c) / k;
    fieldWeight = 1.0 / (0.25 * ms);
    magnetization = std::isfinite(magnetization) ? clampValue(magnetization, -ms, ms) : 0.0;
}

void JilesAthertonCore::clearState() noexcept {
    magnetization = 0.0;
    lastField = 0.0;
    displayH = 0.0f;
    displayB = 0.0f;
}

void JilesAthertonCore::evalLangevin(double x, double& l, double& dl) noexcept {
    const double ax = std::fabs(x);
    if (ax < 0.002) {
        const double x2 = x * x;
        l = x * (1.0 / 3.0 - x2 * (1.0 / 45.0 - x2 * (2.0 / 945.0)));
        dl = 1.0 / 3.0 - x2 * (1.0 / 15.0 - x2 * (2.0 / 189.0));
        return;
    }
    if (ax > 25.0) {
        const double inv = 1.0 / x;
        l = (x > 0.0 ? 1.0 : -1.0) - inv;
        dl = inv * inv;
        return;
    }
    double coth;
    double inv;
    if (ax <= 4.8) {
        // Reciprocal of the rational tanh form; one division serves coth and 1/x.
        const double x2 = x * x;
        const double num = 34459425.0 + x2 * (4729725.0 + x2 * (135135.0 + x2 * (990.0 + x2)));
        const double den = 34459425.0 + x2 * (16216200.0 + x2 * (945945.0 + x2 * (13860.0 + 45.0 * x2)));
        const double r = 1.0 / (x * num);
        coth = den * r;
        inv = num * r;
    } else {
        // 1/tanh from the exponential form; beyond |x| = 19 e^(-2|x|) is below
        // half an ulp of 1 and coth rounds to exactly +-1.
        const double sign = x > 0.0 ? 1.0 : -1.0;
        if (ax >= 19.0) {
            coth = sign;
        } else {
            const double e = std::exp(-2.0 * ax);
            coth = sign * (1.0 + e) / (1.0 - e);
        }
        inv = 1.0 / x;
    }
    l = coth - inv;
    dl = 1.0 - coth * coth + inv * inv;
}

double JilesAthertonCore::susceptibilityPrecompDh(double h, double m, double direction) const noexcept {
    const double he = h + alpha * m;
    double l = 0.0;
    double dl = 0.0;
    evalLangevin(he * invA, l, dl);
    const double d = ms * l - m;
    const double s = 0.5 * (1.0 + tanhSaturated(d * directionGain));
    // (s + direction - 1) is near +-1 when field direction and the pull
    // towards the anhysteretic curve agree, near 0 otherwise, so the
    // irreversible part never makes the slope negative.
    const double n = d * (s + direction - 1.0) * irreversibleGain + c * (ms * invA) * dl;
    const double den = 1.0 - alpha * n;
    if (std::fabs(den) < 1e-9) return 0.0;
    const double chi = n / den;
    return chi > 0.0 ? chi : 0.0;
}

double JilesAthertonCore::processSample(double h) noexcept {
    // An overflowed field saturates like any large one; NaN carries no field.
    h = h == h ? clampValue(h, -50000.0, 50000.0) : 0.0;
    const double dh = h - lastField;
    double m = magnetization;
    if (std::fabs(dh) > 1e-13) {
        const double direction = 0.5 * (1.0 + tanhSaturated(dh / 6.0));
        const double h0 = lastField;
        const double half = 0.5 * dh;
        const double k1 = susceptibilityPrecompDh(h0, m, direction);
        const double k2 = susceptibilityPrecompDh(h0 + half, m + half * k1, direction);
        const double k3 = susceptibilityPrecompDh(h0 + half, m + half * k2, direction);
        const double k4 = susceptibilityPrecompDh(h0 + dh, m + dh * k3, direction);
        m = clampValue(m + (dh / 6.0) * (k1 + 2.0 * (k2 + k3) + k4), -ms, ms);
        magnetization = m;
    }
    lastField = h;
    const double out = m * invMs + h * fieldWeight;
    displayH = static_cast<float>(clampValue(h / 1200.0, -1.2, 1.2));
    displayB = static_cast<float>(clampValue(out, -1.2, 1.2));
    return out;
}

}  // namespace varnholt::dsp
