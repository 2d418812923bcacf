// Four parallel lanes of 160 first-order all-passes (80 second-order sections)
// that make the spring tank chirp: high frequencies leave first.
#pragma once

#include <cstddef>

namespace varnholt::dsp {

struct QuadDispersiveChirpChain160 {
    static constexpr int kSections = 80;
    static constexpr int kLanes = 4;

    static constexpr int kArrayBytes = kSections * kLanes * static_cast<int>(sizeof(float));
    static constexpr int kPageBytes = 4096;

    // Cache-line aligned: the widest kernel loads and stores a group of four
    // sections, 64 bytes, at a time. The five arrays the tank's kernels read
    // every sample (these four and groupC1) start whole pages apart, so they
    // share the same twenty level-1 cache sets: the tank's mode passes fill
    // every set, and spread over all of them the chain would push lines of
    // the passes out of each.
    alignas(64) float sectionC1[kSections][kLanes] = {};  // product coefficient a*b
    unsigned char pagePad0[kPageBytes - kArrayBytes] = {};
    alignas(64) float sectionC2[kSections][kLanes] = {};  // sum coefficient a+b
    unsigned char pagePad1[kPageBytes - kArrayBytes] = {};
    alignas(64) float stateS1[kSections][kLanes] = {};
    unsigned char pagePad2[kPageBytes - kArrayBytes] = {};
    alignas(64) float stateS2[kSections][kLanes] = {};
    // pairC1, which only processLanes reads, fills the rest of this page.
    unsigned char pagePad3[kPageBytes - kArrayBytes - kArrayBytes / 2] = {};
    // c1 of section 2j+1 times c1 of section 2j: lets a pair of sections be
    // evaluated with one multiply-add on the serial path instead of two.
    alignas(16) float pairC1[kSections / 2][kLanes] = {};
    // The same for groups of four sections: [j][m] is c1 of sections 4j .. 4j+m
    // multiplied, m = 0..3 ([j][0] is c1 of section 4j itself, so that two
    // sections' factors load as one 8-wide vector); the tank's kernels wait on
    // one multiply-add per group.
    alignas(64) float groupC1[kSections / 4][4][kLanes] = {};

    // Writes the section coefficients from the four chirp coefficients; states are kept.
    void configureSections(const double chirp[4]) noexcept;

    void clearState() noexcept;

    // One sample of all four lanes through the 80 sections, in place. Per
    // section: y = s1 + c1*x; s1 = s2 + c2*(x - y); s2 = x - c1*y; x = y.
    // Sections go in pairs: the second output is formed from the pair's input
    // directly, y1 = (s1b + c1b*s1a) + c1b*c1a*x, so only one multiply-add per
    // pair waits on the previous pair.
    inline void processLanes(float x[kLanes]) noexcept {
        using V4 = float __attribute__((vector_size(16)));
        auto ld = [](const float* p) {
            V4 v;
            __builtin_memcpy(&v, p, sizeof(V4));
            return v;
        };
        auto st = [](float* p, V4 v) { __builtin_memcpy(p, &v, sizeof(V4)); };
        V4 v = {x[0], x[1], x[2], x[3]};
        for (int k = 0; k < kSections; k += 2) {
            const V4 c1a = ld(sectionC1[k]);
            const V4 c1b = ld(sectionC1[k + 1]);
            const V4 s1a = ld(stateS1[k]);
            const V4 s1b = ld(stateS1[k + 1]);
            const V4 ahead = s1b + c1b * s1a;
            const V4 y0 = s1a + c1a * v;
            const V4 y1 = ahead + ld(pairC1[k / 2]) * v;
            st(stateS1[k], ld(stateS2[k]) + ld(sectionC2[k]) * (v - y0));
            st(stateS2[k], v - c1a * y0);
            st(stateS1[k + 1], ld(stateS2[k + 1]) + ld(sectionC2[k + 1]) * (y0 - y1));
            st(stateS2[k + 1], y0 - c1b * y1);
            v = y1;
        }
        x[0] = v[0];
        x[1] = v[1];
        x[2] = v[2];
        x[3] = v[3];
    }
};

static_assert(offsetof(QuadDispersiveChirpChain160, groupC1) - offsetof(QuadDispersiveChirpChain160, sectionC1) ==
                  4 * QuadDispersiveChirpChain160::kPageBytes,
              "the arrays the kernels read share their cache sets");

}  // namespace varnholt::dsp
