/*
 * Turns four chirp settings into all-pass coefficients for four slightly detuned lanes. Each
 * setting covers 40 first-order stages, which are merged in twos into sections and then multiplied
 * up for the pair and group shortcuts. Retuning keeps the filter states, and clearState wipes only
 * those.
 */
#include "dsp/models/tank/quad_dispersive_chirp_chain_160.h"

#include <algorithm>
#include <cstring>

#include "dsp/common/numeric.h"

namespace varnholt::dsp {

void QuadDispersiveChirpChain160::configureSections(const double chirp[4]) noexcept {
    constexpr double kLaneFactor[kLanes] = {1.0, 0.938, 1.072, 0.892};
    double kappa[160][kLanes];
    for (int g = 0; g < 4; ++g) {
        const double a = clampValue(chirp[g], -0.992, 0.95);
        for (int j = 0; j < 40; ++j) {
            const double spread = 1.0 + 0.05 * j / 40.0;
            for (int l = 0; l < kLanes; ++l) {
                const double s = spread * kLaneFactor[l];
                // With s = 1 this returns a itself; a = -0.6 with s = 1.072 gives -1.3152 /
                // 2.1152, about -0.622.
                const double k =
                    ((1.0 + a) - s * (1.0 - a)) / std::max((1.0 + a) + s * (1.0 - a), 1e-9);
                // A magnitude below 1 keeps each all-pass stable.
                kappa[40 * g + j][l] = clampValue(k, -0.988, 0.988);
            }
        }
    }
    for (int k = 0; k < kSections; ++k) {
        for (int l = 0; l < kLanes; ++l) {
            sectionC1[k][l] = static_cast<float>(kappa[2 * k][l] * kappa[2 * k + 1][l]);
            sectionC2[k][l] = static_cast<float>(kappa[2 * k][l] + kappa[2 * k + 1][l]);
        }
    }
    for (int j = 0; j < kSections / 2; ++j) {
        for (int l = 0; l < kLanes; ++l) pairC1[j][l] = sectionC1[2 * j][l] * sectionC1[2 * j + 1][l];
    }
    for (int j = 0; j < kSections / 4; ++j) {
        for (int l = 0; l < kLanes; ++l) {
            // Running product: at m = 3 it holds all four c1, the factor from the group's input to
            // its output.
            float p = sectionC1[4 * j][l];
            groupC1[j][0][l] = p;
            for (int m = 1; m < 4; ++m) {
                p *= sectionC1[4 * j + m][l];
                groupC1[j][m][l] = p;
            }
        }
    }
}

void QuadDispersiveChirpChain160::clearState() noexcept {
    std::memset(stateS1, 0, sizeof(stateS1));
    std::memset(stateS2, 0, sizeof(stateS2));
}

}  // namespace varnholt::dsp
