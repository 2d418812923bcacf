// Plain forms of the modulation sources and the tank path's pre-delay for the
// reference engine of the wiring tests. No code shared with dsp/engine.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/dsp/engine/reference_stages.h"

namespace varnholt::dsp::reference {

// Each step rectifies the stereo input, moves level towards it with the attack or release
// coefficient, and maps the level to a 0 to 1 value. Both coefficients start at 0, so without
// prepare the level would not move.
struct Envelope {
    double rate = 48000.0;
    double attackMs = 12.0, releaseMs = 180.0;
    double attackCoeff = 0.0, releaseCoeff = 0.0;
    double level = 0.0;
    double value = 0.0;

    // A one-pole coefficient for a time constant in milliseconds. At 48 kHz, 12 ms is 576 samples,
    // which gives about 0.00173. The one-sample floor caps the result at about 0.632.
    double coeffFor(double ms) const {
        return 1.0 - std::exp(-1.0 / std::fmax(1.0, ms * 0.001 * rate));
    }
    void prepare(double fs) {
        rate = std::fmax(fs, 8000.0);
        attackMs = 12.0;
        releaseMs = 180.0;
        attackCoeff = coeffFor(attackMs);
        releaseCoeff = coeffFor(releaseMs);
        level = value = 0.0;
    }
    void setTimes(double a, double r) {
        a = clampTo(a, 0.5, 500.0);
        r = clampTo(r, 5.0, 4000.0);
        // The stored time is the one the coefficient was built from, so a run of tiny changes adds
        // up until it passes the threshold instead of being lost.
        if (std::fabs(a - attackMs) > 1e-4) {
            attackMs = a;
            attackCoeff = coeffFor(a);
        }
        if (std::fabs(r - releaseMs) > 1e-4) {
            releaseMs = r;
            releaseCoeff = coeffFor(r);
        }
    }
    double step(double xL, double xR) {
        const double aL = std::fabs(xL), aR = std::fabs(xR);
        // Equal channels at 0.8 give 0.8, but 0.8 on one channel alone gives 0.52 + 0.14 = 0.66.
        const double in = 0.65 * std::fmax(aL, aR) + 0.35 * (aL + aR) / 2.0;
        const double c = in > level ? attackCoeff : releaseCoeff;
        level += (in - level) * c;
        // Ends a decay at exact zero before the level can sink into denormals.
        if (level < 1e-18) level = 0.0;
        // Saturating curve: level 1 gives 2.25 / 2.35, about 0.957, and the clamp takes over from
        // a level of about 1.11.
        value = clampTo(2.25 * level / (1.0 + 1.35 * level), 0.0, 1.0);
        return value;
    }
};

struct Lfo {
    double invRate = 1.0 / 48000.0;
    double sawCoeff = 0.0, holdCoeff = 0.0;
    double phase = 0.0, driftPhase = 0.25;
    // This is what the seed's low 16 bits map to in step (27272 / 32767.5 - 1), so the hold shape
    // starts on a value its generator could have produced.
    double lastRaw = -0.16771190966659033, held = -0.16771190966659033;
    uint32_t rng = 0x28906A88u;
    double output = 0.0;

    void prepare(double fs) {
        invRate = 1.0 / fs;
        sawCoeff = 1.0 - std::exp(-1.0 / std::fmax(1.0, 0.0035 * fs));
        holdCoeff = 1.0 - std::exp(-1.0 / std::fmax(1.0, 0.018 * fs));
        phase = 0.0;
        driftPhase = 0.25;
        lastRaw = held = -0.16771190966659033;
        rng = 0x28906A88u;
        output = 0.0;
    }
    double step(double hz, int shape) {
        const double inc = clampTo(hz, 0.02, 25.0) * invRate;
        phase += inc;
        // The increment is positive and far below 1, so one step wraps at most once. A new held
        // value is drawn whatever the shape, so the random sequence does not depend on which shape
        // is selected.
        if (phase >= 1.0) {
            phase -= std::floor(phase);
            rng ^= rng << 13;
            rng ^= rng >> 17;
            rng ^= rng << 5;
            // Maps 0 to -1 and 65535 to +1.
            held = static_cast<double>(rng & 0xFFFFu) / 32767.5 - 1.0;
        }
        driftPhase += inc * 0.61803398875;
        if (driftPhase >= 1.0) driftPhase -= std::floor(driftPhase);
        double raw;
        switch (shape) {
            case 0: raw = std::sin(2.0 * kPi * phase); break;
            case 1: raw = 1.0 - 4.0 * std::fabs(phase - 0.5); break;
            // The saw's drop from +1 to -1 is slewed through lastRaw with a time constant of 3.5
            // ms.
            case 2: raw = lastRaw + ((2.0 * phase - 1.0) - lastRaw) * sawCoeff; break;
            case 3: raw = lastRaw + (held - lastRaw) * holdCoeff; break;
            default:
                raw = 0.64 * std::sin(2.0 * kPi * phase) + 0.36 * std::sin(2.0 * kPi * driftPhase);
        }
        // Stored for all shapes, so a switch to the saw or the hold shape glides from the last
        // value instead of jumping.
        lastRaw = raw;
        output = clampTo(raw, -1.0, 1.0);
        return output;
    }
};

// Splits x into a whole and a fractional part; the polynomial runs from 1 at t = 0 to 2 at t = 1,
// so neighbouring octaves join. For -1.5, n is -2 and t is 0.5, giving about 1.414 / 4 = 0.354.
inline double exp2Poly(double x) {
    const double n = std::floor(x);
    const double t = x - n;
    const double p = 1.0 + t * (0.6931471805599453 +
                               t * (0.2402265069591007 + t * (0.0538110832820721 + t * 0.0128152291988819)));
    const int e = static_cast<int>(n);
    double scale = 1.0;
    for (int i = 0; i < (e < 0 ? -e : e); ++i) scale *= 2.0;
    return e >= 0 ? p * scale : p / scale;
}

// One sample's values that the modulation matrix may move.
struct Modulated {
    double cutoff, drive, tension, feedback, morph, wet;
};

// Applies envelope and LFO to their targets; returns false (nothing moved)
// when both depths are negligible.
inline bool modulate(double envDepth, double envValue, int envTarget, double lfoDepth,
                     double lfoValue, int lfoTarget, int topology, double maxCutoff, Modulated& v) {
    if (!(std::fabs(envDepth) > 1e-6 || std::fabs(lfoDepth) > 1e-6)) return false;
    double mod[6] = {};
    // The targets index mod directly and must lie in 0 to 5. When both sources share a target,
    // their amounts add up.
    mod[envTarget] += envDepth * envValue;
    mod[lfoTarget] += lfoDepth * lfoValue;
    // A net amount of 1 raises the cutoff by 2.6 octaves, so 1000 Hz becomes about 6060 Hz. An
    // amount of 0 skips the clamp too.
    if (mod[0] != 0.0)
        v.cutoff = clampTo(v.cutoff * exp2Poly(clampTo(2.6 * mod[0], -4.5, 4.5)), 40.0, maxCutoff);
    if (mod[1] != 0.0)
        v.drive = clampTo(v.drive * exp2Poly(clampTo(2.491446 * mod[1], -4.5, 4.5)), 0.15, 45.0);
    if (mod[2] != 0.0) v.tension = clampTo(v.tension + 85.0 * mod[2], 0.0, 120.0);
    if (mod[3] != 0.0 && topology != 0) v.feedback = clampTo(v.feedback + 0.7 * mod[3], 0.0, 1.5);
    if (mod[4] != 0.0) v.morph = clampTo(v.morph + 0.85 * mod[4], 0.0, 1.0);
    if (mod[5] != 0.0) {
        const double a = clampTo(mod[5], -1.0, 1.0);
        const double m = v.wet;
        // Negative amounts scale the wet share towards 0 and positive ones close the gap to 1:
        // from 0.4, -0.5 gives 0.2 and +0.5 gives 0.7.
        v.wet = clampTo(a <= 0.0 ? m * (1.0 + a) : m + (1.0 - m) * a, 0.0, 1.0);
    }
    return true;
}

// Two 2^18-entry lines with a linear-interpolated tap and a raised-cosine
// crossfade when the length jumps.
struct PreDelay {
    static constexpr int kSize = 262144;
    std::vector<float> left, right;
    int write = 0;
    // The two lengths differ only during a crossfade, while xfade is below 1.
    double current = 0.0, target = 0.0;
    double xfade = 1.0, xfadeStep = 0.0;

    void prepare(double fs, double samples) {
        left.assign(kSize, 0.0f);
        right.assign(kSize, 0.0f);
        write = 0;
        current = target = samples;
        xfade = 1.0;
        xfadeStep = 1.0 / std::fmax(0.02 * fs, 64.0);
    }
    void tap(double d, double inL, double inR, double& oL, double& oR) const {
        if (d <= 0.5) {
            oL = inL;
            oR = inR;
            return;
        }
        // Keeps the older of the two interpolated samples inside the line, so the read cannot wrap
        // round to the newest ones.
        d = std::fmin(d, 262140.0);
        const int i = static_cast<int>(d);
        const double phi = d - i;
        // The remainder of a negative number is negative in C++, hence the second step: write 10
        // with i = 12 gives -2, then 262142.
        const int a = ((write - i) % kSize + kSize) % kSize;
        const int b = ((write - i - 1) % kSize + kSize) % kSize;
        oL = (1.0 - phi) * left[a] + phi * left[b];
        oR = (1.0 - phi) * right[a] + phi * right[b];
    }
    // Outside retarget: only between crossfades.
    void retarget(double p) {
        // A length that arrives during a fade is dropped here; step asks for the current one
        // through desired when the fade ends.
        if (xfade < 1.0) return;
        if (std::fabs(p - current) > 24.0) {
            target = p;
            xfade = 0.0;
        } else {
            current = target = p;
        }
    }
    template <class Desired>
    void step(double aL, double aR, double& oL, double& oR, Desired desired) {
        left[write] = static_cast<float>(aL);
        right[write] = static_cast<float>(aR);
        // Rounded to float like the stored samples, so the undelayed path has the same precision
        // as a read from the line.
        const double inL = static_cast<float>(aL), inR = static_cast<float>(aR);
        if (xfade < 1.0) {
            double l0, r0, l1, r1;
            tap(current, inL, inR, l0, r0);
            tap(target, inL, inR, l1, r1);
            const double k = (1.0 - std::cos(kPi * xfade)) / 2.0;
            oL = (1.0 - k) * l0 + k * l1;
            oR = (1.0 - k) * r0 + k * r1;
            xfade += xfadeStep;
            // The finished fade's length becomes current before desired is compared with it, so a
            // second jump can start a new fade at once.
            if (xfade >= 1.0) {
                xfade = 1.0;
                current = target;
                const double p = desired();
                if (std::fabs(p - current) > 24.0) {
                    target = p;
                    xfade = 0.0;
                }
            }
        } else {
            tap(current, inL, inR, oL, oR);
        }
        // Advanced last, because tap counts its delays back from the sample just written.
        write = (write + 1) % kSize;
    }
};

}  // namespace varnholt::dsp::reference
