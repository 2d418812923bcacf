// Shared fixtures of the engine tests: engine construction on the heap (the
// engine holds the whole tank by value) and deterministic test signals.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "dsp/engine/varnholt_engine.h"

namespace varnholt::dsp::test {

inline std::unique_ptr<VarnholtEngine> makeEngine(double rate = 48000.0) {
    return std::make_unique<VarnholtEngine>(rate);
}

// A record whose output is the delayed dry input only: no wet share, no
// modulation, no loudness match.
inline VarnholtParams dryOnlyParams() {
    VarnholtParams p;
    p.dryWetMix = 0.0;
    p.autoGainEnabled = false;
    p.envDepth = 0.0;
    p.lfoDepth = 0.0;
    return p;
}

// Small deterministic generator (xorshift), uniform in [-1, 1).
struct Noise {
    uint32_t state = 0x9E3779B9u;
    float next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<float>(state >> 8) / 8388608.0f - 1.0f;
    }
    uint32_t nextInt(uint32_t n) {
        next();
        return state % n;
    }
    double uniform(double lo, double hi) { return lo + (hi - lo) * 0.5 * (next() + 1.0); }
};

// Two decorrelated signals: a sum of sines plus a little noise.
struct StereoSignal {
    std::vector<float> left;
    std::vector<float> right;
};

inline StereoSignal musicLike(int n, double rate, float level = 0.5f, uint32_t seed = 1) {
    StereoSignal s;
    s.left.resize(static_cast<size_t>(n));
    s.right.resize(static_cast<size_t>(n));
    Noise noise{seed * 2654435761u + 1u};
    const double f[3] = {110.0, 440.0 * 1.25, 1760.0 * 1.5};
    for (int i = 0; i < n; ++i) {
        const double t = i / rate;
        const double env = 0.6 + 0.4 * std::sin(2.0 * M_PI * 1.7 * t);
        double l = 0.0, r = 0.0;
        for (int k = 0; k < 3; ++k) {
            l += std::sin(2.0 * M_PI * f[k] * t) / (k + 1);
            r += std::sin(2.0 * M_PI * f[k] * 1.003 * t + 0.7 * k) / (k + 1);
        }
        s.left[static_cast<size_t>(i)] = static_cast<float>(level * env * (0.55 * l + 0.05 * noise.next()));
        s.right[static_cast<size_t>(i)] = static_cast<float>(level * env * (0.55 * r + 0.05 * noise.next()));
    }
    return s;
}

// Runs a long signal through the engine in blocks of `block` samples.
inline StereoSignal runInBlocks(VarnholtEngine& e, const StereoSignal& in, int block) {
    StereoSignal out;
    out.left.resize(in.left.size());
    out.right.resize(in.right.size());
    const int n = static_cast<int>(in.left.size());
    for (int pos = 0; pos < n; pos += block) {
        const int len = pos + block <= n ? block : n - pos;
        e.processBlock(in.left.data() + pos, in.right.data() + pos, out.left.data() + pos,
                       out.right.data() + pos, len);
    }
    return out;
}

}  // namespace varnholt::dsp::test
