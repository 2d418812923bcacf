// Loudness estimate: K-weighting (high shelf, then low-frequency high-pass)
// and a 400 ms exponential mean square of the stereo signal.
#pragma once

#include <cmath>

#include "dsp/models/circuit/circuit_lanes.h"

namespace varnholt::dsp {

// Transposed direct form II biquad.
struct LoudnessBiquad {
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double z1 = 0.0, z2 = 0.0;

    double process(double x) noexcept {
        const double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
    void clear() noexcept { z1 = z2 = 0.0; }
    void copyCoefficients(const LoudnessBiquad& o) noexcept {
        b0 = o.b0;
        b1 = o.b1;
        b2 = o.b2;
        a1 = o.a1;
        a2 = o.a2;
    }
};

// A left and a right biquad's coefficients side by side, one register each.
struct StereoBiquadCoefficients {
    lanes::Pair b0, b1, b2, a1, a2;

    static StereoBiquadCoefficients of(const LoudnessBiquad& l, const LoudnessBiquad& r) noexcept {
        using P = lanes::Pair;
        return {P{l.b0, r.b0}, P{l.b1, r.b1}, P{l.b2, r.b2}, P{l.a1, r.a1}, P{l.a2, r.a2}};
    }
};

struct KWeightedLoudnessTracker {
    static constexpr double kInitialMeanSquare = 1e-8;

    double sampleRate = 48000.0;
    LoudnessBiquad shelfL, shelfR;
    LoudnessBiquad highPassL, highPassR;
    // The coefficients above in pairs, from prepare: the per-sample step
    // then gathers only the states.
    StereoBiquadCoefficients shelfPair = StereoBiquadCoefficients::of(shelfL, shelfR);
    StereoBiquadCoefficients highPassPair = StereoBiquadCoefficients::of(highPassL, highPassR);
    double msCoeff = 0.0;
    double meanSquare = kInitialMeanSquare;

    // High shelf of about +4 dB above 1.7 kHz.
    static LoudnessBiquad designShelf(double fs) noexcept {
        const double K = std::tan(5284.078578647628 / fs);
        const double Q = 0.7071752369554196;
        const double Vh = 1.5848647011308556;
        const double Vb = 1.2587209302325617;
        const double a0 = 1.0 + K / Q + K * K;
        LoudnessBiquad q;
        q.b0 = (Vh + Vb * K / Q + K * K) / a0;
        q.b1 = 2.0 * (K * K - Vh) / a0;
        q.b2 = (Vh - Vb * K / Q + K * K) / a0;
        q.a1 = 2.0 * (K * K - 1.0) / a0;
        q.a2 = (1.0 - K / Q + K * K) / a0;
        return q;
    }

    // Second-order high-pass near 38 Hz.
    static LoudnessBiquad designHighPass(double fs) noexcept {
        const double K = std::tan(119.8061151453059 / fs);
        const double Q = 0.5003270373238773;
        const double a0 = 1.0 + K / Q + K * K;
        LoudnessBiquad q;
        q.b0 = 1.0 / a0;
        q.b1 = -2.0 / a0;
        q.b2 = 1.0 / a0;
        q.a1 = 2.0 * (K * K - 1.0) / a0;
        q.a2 = (1.0 - K / Q + K * K) / a0;
        return q;
    }

    void prepare(double rate) noexcept {
        sampleRate = rate;
        shelfL = designShelf(rate);
        shelfR = shelfL;
        highPassL = designHighPass(rate);
        highPassR = highPassL;
        shelfPair = StereoBiquadCoefficients::of(shelfL, shelfR);
        highPassPair = StereoBiquadCoefficients::of(highPassL, highPassR);
        msCoeff = 1.0 - std::exp(-1.0 / (0.4 * rate));
        reset();
    }

    void reset() noexcept {
        shelfL.clear();
        shelfR.clear();
        highPassL.clear();
        highPassR.clear();
        meanSquare = kInitialMeanSquare;
    }

    void pushStereo(double left, double right) noexcept {
        // Both channels run their biquads side by side in one register; each
        // lane does exactly its channel's scalar operations, so the values are
        // those of two separate calls.
        using P = lanes::Pair;
        const P x = {left, right};
        const P s = stereoBiquad(shelfPair, shelfL, shelfR, x);
        const P y = stereoBiquad(highPassPair, highPassL, highPassR, s);
        const double yL = y[0];
        const double yR = y[1];
        const double p = 0.5 * (yL * yL + yR * yR);
        meanSquare += (p - meanSquare) * msCoeff;
    }

private:
    static lanes::Pair stereoBiquad(const StereoBiquadCoefficients& c, LoudnessBiquad& l, LoudnessBiquad& r,
                                    lanes::Pair x) noexcept {
        using P = lanes::Pair;
        const P z1 = {l.z1, r.z1}, z2 = {l.z2, r.z2};
        const P y = c.b0 * x + z1;
        const P n1 = c.b1 * x - c.a1 * y + z2;
        const P n2 = c.b2 * x - c.a2 * y;
        l.z1 = n1[0];
        r.z1 = n1[1];
        l.z2 = n2[0];
        r.z2 = n2[1];
        return y;
    }
};

}  // namespace varnholt::dsp
