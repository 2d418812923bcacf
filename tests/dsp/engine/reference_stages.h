// Plain, unoptimised forms of the engine's small stages, written for the
// reference engine of the wiring tests: smoother, tone filter, IIR half-band
// stage, soft clipper, one-pole low-pass and the K-weighted loudness match.
// They deliberately share no code with dsp/engine.
#pragma once

#include <cmath>
#include <cstdint>

#include "dsp/common/numeric.h"

namespace varnholt::dsp::reference {

inline constexpr double kPi = 3.14159265358979323846;

// NaN fails both comparisons and comes back unchanged.
inline double clampTo(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Glides current towards target by a fixed share per step. While inactive, step returns target and
// leaves current alone, so readers of current see the last stepped or snapped value.
struct Smoother {
    double coeff = 1.0;
    double current = 0.0;
    double target = 0.0;
    bool active = false;

    void setTime(double seconds, double rate) {
        coeff = 1.0 - std::exp(-1.0 / std::fmax(1.0, seconds * rate));
    }
    void snap(double v) {
        current = target = v;
        active = false;
    }
    void retarget(double v) {
        target = v;
        active = std::fabs(target - current) > 1e-7;
    }
    double step() {
        if (!active) return target;
        current += (target - current) * coeff;
        // The tolerance is relative for targets above 1 and absolute below: 0.001 for a target of
        // 1000, 1e-6 for 0. Landing exactly on the target ends the otherwise endless approach.
        if (std::fabs(target - current) <= std::fmax(std::fabs(target), 1.0) * 1e-6) {
            current = target;
            active = false;
        }
        return current;
    }
};

// Two-pole state-variable filter with saturated integrator states.
struct ToneFilter {
    double rate = 48000.0;
    // A negative key makes the tolerance in update negative as well, so the first call cannot be
    // skipped.
    double keyCutoff = -1.0;
    double keyResonance = -1.0;
    double g = 0.0;
    double gPlusK = 0.0;
    double h = 1.0;
    double s1 = 0.0;
    double s2 = 0.0;

    void prepare(double r) {
        rate = r;
        keyCutoff = keyResonance = -1.0;
        s1 = s2 = 0.0;
    }
    void clearStates() { s1 = s2 = 0.0; }

    void update(double fc, double res) {
        if (std::fabs(fc - keyCutoff) <= 1e-5 * keyCutoff && std::fabs(res - keyResonance) <= 1e-6)
            return;
        keyCutoff = fc;
        keyResonance = res;
        double f = fc;
        // At high rates, cutoffs above 18.5 kHz are stretched upwards: 19000 Hz becomes 19000 +
        // 7250 = 26250 Hz.
        if (rate >= 120000.0 && f > 18500.0) f = f + 14.5 * (f - 18500.0);
        f = clampTo(f, 25.0, 0.44 * rate);
        g = tanPade(kPi / rate * f);
        // Resonance lowers the damping from 1.414 to about -0.058 at 1.15 and above. With negative
        // damping the filter relies on the saturation in process to bound its oscillation.
        const double k = res >= 0.0 ? 1.41421356 - 1.28 * std::fmin(res, 1.15) : 1.41421356;
        gPlusK = g + k;
        h = 1.0 / (1.0 + g * gPlusK);
    }
    // The keys travel with the coefficients, so a later update with the same settings is skipped.
    // The integrator states stay separate, and both filters must run at the same rate because g
    // depends on it.
    void takeCoefficients(const ToneFilter& o) {
        keyCutoff = o.keyCutoff;
        keyResonance = o.keyResonance;
        g = o.g;
        gPlusK = o.gPlusK;
        h = o.h;
    }
    double process(double x, double morph) {
        // 1.6 times 0.625 is 1, so small states pass nearly unchanged while large ones flatten
        // towards 1.6.
        const double t1 = 1.6 * tanhPade(0.625 * s1);
        const double t2 = 1.6 * tanhPade(0.625 * s2);
        // Solves the feedback loop for the current sample in closed form; h is the matching
        // divisor from update.
        const double hp = (x - t1 * gPlusK - t2) * h;
        const double a = g * hp;
        const double bp = t1 + a;
        s1 = bp + a;
        const double b = g * bp;
        const double lp = t2 + b;
        s2 = lp + b;
        // Morph 0 is low-pass, 0.5 band-pass and 1 high-pass, with linear blends between them;
        // 0.25 is half low-pass, half band-pass.
        if (morph <= 0.5) return (1.0 - 2.0 * morph) * lp + 2.0 * morph * bp;
        const double n = morph - 0.5;
        return (1.0 - 2.0 * n) * bp + 2.0 * n * hp;
    }
};

// The 6-coefficient polyphase IIR half-band stage of the 2x tone path.
struct HalfbandIir6 {
    static constexpr double kA[3] = {0.07711507983241622, 0.4599545198946583, 0.8590884948242539};
    static constexpr double kB[3] = {0.24517915684229605, 0.6725402137122585, 0.9666563224810412};
    double upA[3] = {}, upB[3] = {}, downA[3] = {}, downB[3] = {};

    // Three first-order all-pass sections in series, each with one state that must be updated from
    // its own input and output before x moves on.
    static double chain(const double (&c)[3], double (&s)[3], double x) {
        for (int i = 0; i < 3; ++i) {
            const double y = c[i] * x + s[i];
            s[i] = x - c[i] * y;
            x = y;
        }
        return x;
    }
    void clear() { *this = HalfbandIir6{}; }
    void upsample(double x, double& first, double& second) {
        first = chain(kA, upA, x);
        second = chain(kB, upB, x);
    }
    double downsample(double first, double second) {
        // The branches are crossed compared with upsample: A takes the second sample and B the
        // first.
        return 0.5 * (chain(kA, downA, second) + chain(kB, downB, first));
    }
};

// First-order antiderivative anti-aliased x / sqrt(1 + k x^2).
struct SoftClipper {
    // The curve levels off at 1 / sqrt(k) = 1.8.
    static constexpr double k = 0.30864197530864196;
    double prevX = 0.0;
    double prevF = 0.0;

    static double s(double x) { return x / std::sqrt(1.0 + k * x * x); }
    // The antiderivative of s with F(0) = 0, written as a quotient so that small x loses no digits
    // to a subtraction of nearly equal numbers.
    static double F(double x) { return x * x / (std::sqrt(1.0 + k * x * x) + 1.0); }
    double operator()(double x) {
        double y;
        const double fx = F(x);
        // The difference quotient is the mean of s between the two inputs; from 0 to 1 it gives
        // about 0.466. Nearly equal inputs would divide rounding noise by almost nothing, so the
        // midpoint is used.
        if (std::fabs(x - prevX) > 1e-5)
            y = (fx - prevF) / (x - prevX);
        else
            y = s(0.5 * (x + prevX));
        prevX = x;
        prevF = fx;
        return y;
    }
};

// One-pole trapezoidal low-pass with its coefficient cached against the corner.
struct OnePole {
    double rate = 48000.0;
    double cutoff = -1.0;
    double g = 0.0;
    double state = 0.0;

    void prepare(double r) {
        rate = r;
        cutoff = -1.0;
        state = 0.0;
    }
    void aim(double hz) {
        if (std::fabs(hz - cutoff) > 1e-5 * cutoff) {
            cutoff = hz;
            const double t = tanPade(kPi / rate * clampTo(hz, 20.0, 0.48 * rate));
            g = t / (1.0 + t);
        }
    }
    double lowpass(double x) {
        const double v = g * (x - state);
        const double lp = state + v;
        state = lp + v;
        return lp;
    }
};

struct Biquad {
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0, z1 = 0.0, z2 = 0.0;
    double operator()(double x) {
        const double y = b0 * x + z1;
        // z1 needs the previous z2, so it has to be updated first.
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

struct LoudnessTracker {
    Biquad shelf[2], highPass[2];
    double msCoeff = 0.0;
    double meanSquare = 1e-8;

    void prepare(double fs) {
        {
            // This shelf has unity gain at DC and Vh at the top of the band, about 4 dB.
            const double K = std::tan(5284.078578647628 / fs);
            const double Q = 0.7071752369554196, Vh = 1.5848647011308556, Vb = 1.2587209302325617;
            const double a0 = 1.0 + K / Q + K * K;
            Biquad b;
            b.b0 = (Vh + Vb * K / Q + K * K) / a0;
            b.b1 = 2.0 * (K * K - Vh) / a0;
            b.b2 = (Vh - Vb * K / Q + K * K) / a0;
            b.a1 = 2.0 * (K * K - 1.0) / a0;
            b.a2 = (1.0 - K / Q + K * K) / a0;
            // Copying a fresh section also clears the filter states of both channels.
            shelf[0] = shelf[1] = b;
        }
        {
            const double K = std::tan(119.8061151453059 / fs);
            const double Q = 0.5003270373238773;
            const double a0 = 1.0 + K / Q + K * K;
            Biquad b;
            // The three numerator terms sum to zero, so DC is removed completely.
            b.b0 = 1.0 / a0;
            b.b1 = -2.0 / a0;
            b.b2 = 1.0 / a0;
            b.a1 = 2.0 * (K * K - 1.0) / a0;
            b.a2 = (1.0 - K / Q + K * K) / a0;
            highPass[0] = highPass[1] = b;
        }
        msCoeff = 1.0 - std::exp(-1.0 / (0.4 * fs));
        meanSquare = 1e-8;
    }
    void push(double l, double r) {
        const double yl = highPass[0](shelf[0](l));
        const double yr = highPass[1](shelf[1](r));
        meanSquare += (0.5 * (yl * yl + yr * yr) - meanSquare) * msCoeff;
    }
};

struct LoudnessMatch {
    LoudnessTracker dry, out;
    double gainCoeff = 0.0;
    double gain = 1.0;
    double target = 1.0;
    uint32_t counter = 0;

    void prepare(double fs) {
        dry.prepare(fs);
        out.prepare(fs);
        gainCoeff = 1.0 - std::exp(-1.0 / (0.08 * fs));
        gain = 1.0;
    }
    void apply(double dL, double dR, double& oL, double& oR) {
        // Both trackers listen before the gain is applied, so the gain does not feed back into its
        // own measurement.
        dry.push(dL, dR);
        out.push(oL, oR);
        if (counter % 8 == 0) {
            const double D = dry.meanSquare, O = out.meanSquare;
            // With enough signal on both sides the target is the level ratio: mean squares of 0.04
            // and 0.01 give about 2. A nearly silent dry signal lets it drift back to 1; in
            // between it holds.
            if (D > 3.16e-5 && O > 1e-5)
                target = clampTo(std::sqrt((D + 3.5e-5) / (O + 3.5e-5)), 0.25, 2.81838293);
            else if (D < 3.16e-6)
                target += (1.0 - target) * 0.0025;
        }
        ++counter;
        gain += (target - gain) * gainCoeff;
        oL *= gain;
        oR *= gain;
    }
};

}  // namespace varnholt::dsp::reference
