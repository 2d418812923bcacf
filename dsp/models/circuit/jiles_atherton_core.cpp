#include "dsp/models/circuit/jiles_atherton_core.h"

#include <cmath>

#include "dsp/common/numeric.h"
#include "dsp/models/circuit/circuit_fast_math.h"
#include "dsp/models/circuit/circuit_kernel_isa.h"

namespace varnholt::dsp {

namespace {

// tanh as num / den with den > 0, so a caller can fold the division into
// its own. Same branches as tanhPade, with the exact +-1 returned directly
// where e^(-2|x|) cannot change the rounded result (|x| >= 19).
struct TanhRatio {
    double num;
    double den;
};

VURU_CIRCUIT_INLINE TanhRatio tanhSaturatedRatio(double x) noexcept {
    const double ax = std::fabs(x);
    if (ax >= 19.0) return {x > 0.0 ? 1.0 : -1.0, 1.0};
    if (ax > 4.8) {
        const double e = circuit_math::expCallFree(-2.0 * ax);
        return {x > 0.0 ? 1.0 - e : e - 1.0, 1.0 + e};
    }
    const double x2 = x * x;
    const double x4 = x2 * x2;
    const double num = x * ((34459425.0 + 4729725.0 * x2) + x4 * ((135135.0 + 990.0 * x2) + x4));
    const double den = (34459425.0 + 16216200.0 * x2) + x4 * ((945945.0 + 13860.0 * x2) + 45.0 * x4);
    return {num, den};
}

VURU_CIRCUIT_INLINE void langevinKernel(double x, double& l, double& dl) noexcept {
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
        const double x4 = x2 * x2;
        const double num = (34459425.0 + 4729725.0 * x2) + x4 * ((135135.0 + 990.0 * x2) + x4);
        const double den = (34459425.0 + 16216200.0 * x2) + x4 * ((945945.0 + 13860.0 * x2) + 45.0 * x4);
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
            const double e = circuit_math::expCallFree(-2.0 * ax);
            coth = sign * (1.0 + e) / (1.0 - e);
        }
        inv = 1.0 / x;
    }
    l = coth - inv;
    dl = 1.0 - coth * coth + inv * inv;
}

VURU_CIRCUIT_INLINE double susceptibilityKernel(const JilesAthertonCore& c, double h, double m,
                                                double direction) noexcept {
    const double he = h + c.alpha * m;
    double l = 0.0;
    double dl = 0.0;
    langevinKernel(he * c.invA, l, dl);
    const double d = c.ms * l - m;
    const TanhRatio t = tanhSaturatedRatio(d * c.directionGain);
    // With s = (1 + tanh) / 2 the pull (s + direction - 1) is p / t.den. It is
    // near +-1 when field direction and the pull towards the anhysteretic
    // curve agree, near 0 otherwise, so the irreversible part never makes the
    // slope negative. Both n and 1 - alpha n are carried times t.den, which
    // leaves a single division.
    const double p = 0.5 * t.num + (direction - 0.5) * t.den;
    const double nScaled = d * p * c.irreversibleGain + (c.c * (c.ms * c.invA)) * dl * t.den;
    const double denScaled = t.den - c.alpha * nScaled;
    if (std::fabs(denScaled) < 1e-9 * t.den) return 0.0;
    const double chi = nScaled / denScaled;
    return chi > 0.0 ? chi : 0.0;
}

VURU_CIRCUIT_INLINE double processKernel(JilesAthertonCore& c, double h) noexcept {
    // An overflowed field saturates like any large one; NaN carries no field.
    h = h == h ? clampValue(h, -50000.0, 50000.0) : 0.0;
    const double dh = h - c.lastField;
    double m = c.magnetization;
    if (std::fabs(dh) > 1e-13) {
        const TanhRatio t = tanhSaturatedRatio(dh / 6.0);
        const double direction = 0.5 * (1.0 + t.num / t.den);
        const double h0 = c.lastField;
        const double half = 0.5 * dh;
        const double k1 = susceptibilityKernel(c, h0, m, direction);
        const double k2 = susceptibilityKernel(c, h0 + half, m + half * k1, direction);
        const double k3 = susceptibilityKernel(c, h0 + half, m + half * k2, direction);
        const double k4 = susceptibilityKernel(c, h0 + dh, m + dh * k3, direction);
        m = clampValue(m + (dh / 6.0) * (k1 + 2.0 * (k2 + k3) + k4), -c.ms, c.ms);
        c.magnetization = m;
    }
    c.lastField = h;
    const double out = m * c.invMs + h * c.fieldWeight;
    c.displayH = static_cast<float>(clampValue(h / 1200.0, -1.2, 1.2));
    c.displayB = static_cast<float>(clampValue(out, -1.2, 1.2));
    return out;
}

double processBaseline(JilesAthertonCore& c, double h) noexcept { return processKernel(c, h); }
double susceptibilityBaseline(const JilesAthertonCore& c, double h, double m, double direction) noexcept {
    return susceptibilityKernel(c, h, m, direction);
}
void langevinBaseline(double x, double& l, double& dl) noexcept { langevinKernel(x, l, dl); }

#if VURU_CIRCUIT_HAS_AVX2_KERNELS
VURU_CIRCUIT_AVX2_FMA double processAvx2(JilesAthertonCore& c, double h) noexcept { return processKernel(c, h); }
VURU_CIRCUIT_AVX2_FMA double susceptibilityAvx2(const JilesAthertonCore& c, double h, double m,
                                                double direction) noexcept {
    return susceptibilityKernel(c, h, m, direction);
}
VURU_CIRCUIT_AVX2_FMA void langevinAvx2(double x, double& l, double& dl) noexcept { langevinKernel(x, l, dl); }
#endif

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
#if VURU_CIRCUIT_HAS_AVX2_KERNELS
    if (circuit_isa::useAvx2Fma()) return langevinAvx2(x, l, dl);
#endif
    langevinBaseline(x, l, dl);
}

double JilesAthertonCore::susceptibilityPrecompDh(double h, double m, double direction) const noexcept {
#if VURU_CIRCUIT_HAS_AVX2_KERNELS
    if (circuit_isa::useAvx2Fma()) return susceptibilityAvx2(*this, h, m, direction);
#endif
    return susceptibilityBaseline(*this, h, m, direction);
}

double JilesAthertonCore::processSample(double h) noexcept {
#if VURU_CIRCUIT_HAS_AVX2_KERNELS
    if (circuit_isa::useAvx2Fma()) return processAvx2(*this, h);
#endif
    return processBaseline(*this, h);
}

}  // namespace varnholt::dsp
