// The 256-value picture of the tank's deflection for the display.
#include <cmath>

#include "dsp/common/numeric.h"
#include "dsp/models/tank/mechanical_resonator_tank.h"

namespace varnholt::dsp {

namespace {

struct SpringLut {
    float v[24][64];
    SpringLut() {
        constexpr double kPi = 3.141592653589793;
        for (int r = 0; r < 24; ++r) {
            for (int k = 0; k < 64; ++k) {
                v[r][k] = static_cast<float>(std::sin((r + 1) * kPi * (2 * k + 1) / 128.0));
            }
        }
    }
};

// Built when the module loads, so the audio thread never runs the constructor or
// takes the run-time's one-time guard.
const SpringLut kSpringLut;

const SpringLut& springLut() { return kSpringLut; }

}  // namespace

template <typename Real>
void MechanicalResonatorTankT<Real>::sampleWaveFieldGrid256(float* out) const {
    if (topology != 1) {
        float amp[kProbeModes];
        for (int l = 0; l < kProbeModes; ++l) {
            const int i = probeMode[l];
            amp[l] = static_cast<float>(modeDisplacement[i]) * static_cast<float>(modeOmega[i]);
        }
        static_assert(sizeof(Real) == sizeof(float) && kProbeCells == 16, "a row is four float vectors");
        // A row's 16 sums in four vectors: left to itself the compiler keeps
        // them as scalars, most of them spilled.
        typedef float V4 __attribute__((vector_size(16)));
        for (int r = 0; r < kProbeCells; ++r) {
            V4 acc[4] = {};
            for (int l = 0; l < kProbeModes; ++l) {
                const float ay = amp[l] * static_cast<float>(probeSinY[l][r]);
                const V4 a4 = {ay, ay, ay, ay};
                for (int k = 0; k < 4; ++k) {
                    V4 sx;
                    __builtin_memcpy(&sx, &probeSinX[l][4 * k], sizeof(V4));
                    acc[k] += a4 * sx;
                }
            }
            float row[kProbeCells];
            __builtin_memcpy(row, acc, sizeof(row));
            for (int c = 0; c < kProbeCells; ++c) {
                out[kProbeCells * r + c] = clampValue(0.55f * row[c], -1.5f, 1.5f);
            }
        }
        return;
    }
    const SpringLut& lut = springLut();
    float amp[24];
    for (int r = 0; r < 24; ++r) {
        amp[r] = static_cast<float>(modeDisplacement[16 * r]) * static_cast<float>(modeOmega[16 * r]);
    }
    float profile[65];
    for (int k = 0; k < 64; ++k) {
        float s = 0.0f;
        for (int r = 0; r < 24; ++r) s += amp[r] * lut.v[r][k];
        profile[k] = clampValue(0.55f * s, -1.5f, 1.5f);
    }
    profile[64] = profile[63];
    for (int k = 0; k < 64; ++k) {
        for (int j = 0; j < 4; ++j) {
            out[4 * k + j] = profile[k] + (profile[k + 1] - profile[k]) * (static_cast<float>(j) / 4.0f);
        }
    }
}

template void MechanicalResonatorTankT<float>::sampleWaveFieldGrid256(float*) const;

}  // namespace varnholt::dsp
