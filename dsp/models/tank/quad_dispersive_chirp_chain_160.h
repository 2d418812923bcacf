// Four parallel lanes of 160 first-order all-passes (80 second-order sections)
// that make the spring tank chirp: high frequencies leave first.
#pragma once

namespace varnholt::dsp {

struct QuadDispersiveChirpChain160 {
    static constexpr int kSections = 80;
    static constexpr int kLanes = 4;

    alignas(16) float sectionC1[kSections][kLanes] = {};  // product coefficient a*b
    alignas(16) float sectionC2[kSections][kLanes] = {};  // sum coefficient a+b
    alignas(16) float stateS1[kSections][kLanes] = {};
    alignas(16) float stateS2[kSections][kLanes] = {};

    // Writes the section coefficients from the four chirp coefficients; states are kept.
    void configureSections(const double chirp[4]) noexcept;

    void clearState() noexcept;

    // One sample of all four lanes through the 80 sections, in place.
    inline void processLanes(float x[kLanes]) noexcept {
        using V4 = float __attribute__((vector_size(16)));
        V4 v = {x[0], x[1], x[2], x[3]};
        for (int k = 0; k < kSections; ++k) {
            V4 c1, c2, s1, s2;
            __builtin_memcpy(&c1, sectionC1[k], sizeof(V4));
            __builtin_memcpy(&c2, sectionC2[k], sizeof(V4));
            __builtin_memcpy(&s1, stateS1[k], sizeof(V4));
            __builtin_memcpy(&s2, stateS2[k], sizeof(V4));
            const V4 y = s1 + c1 * v;
            s1 = s2 + c2 * (v - y);
            s2 = v - c1 * y;
            __builtin_memcpy(stateS1[k], &s1, sizeof(V4));
            __builtin_memcpy(stateS2[k], &s2, sizeof(V4));
            v = y;
        }
        x[0] = v[0];
        x[1] = v[1];
        x[2] = v[2];
        x[3] = v[3];
    }
};

}  // namespace varnholt::dsp
