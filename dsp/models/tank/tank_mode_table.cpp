// Building a topology's mode table: candidates, the sort by frequency, the
// damping reference, display probes, bow weights and the coupling roll-off.
#include "dsp/models/tank/tank_mode_table.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "dsp/common/numeric.h"
#include "dsp/models/tank/mode_candidate.h"

namespace varnholt::dsp {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
constexpr int kModes = TankModeTable::kModes;

// Modes come in groups of four that share an order o, one per fundamental in kCoilFund. For i = 0,
// o = 1 and j = 0, which gives n = 0 + 3 + 1 = 4 and f of about 37.3 Hz.
void buildSpringCandidates(double rate, std::array<ModeCandidate, kModes>& out) {
    constexpr double kCoilFund[4] = {37.5, 41.2, 44.8, 49.1};
    const double fmax = std::min(0.41 * rate, 11800.0);
    for (int i = 0; i < kModes; ++i) {
        const int o = i / 4 + 1;
        const int j = i % 4;
        double f = std::sqrt(1.0 + 1.8e-4 * o * o) * o * kCoilFund[j] / (1.0 + 0.0052 * o);
        // Folds anything at or above fmax into the range from 0.85 fmax up to fmax. A mode just
        // over the limit lands near 0.85 fmax, below modes that were not folded, so build order is
        // not frequency order.
        if (f >= fmax) f = fmax * (0.85 + 0.15 * std::tanh((f - fmax) / fmax));
        out[i] = {o, j + ((3 * o) % 5) + 1, kTwoPi * f, 0.014 * o * (1.0 + 0.004 * o)};
    }
}

// Each mode starts from a target frequency, is turned into a wavenumber, then into an integer
// pair, and its final frequency is recomputed from that pair. The targets only steer how densely
// the modes are spread.
void buildPlateCandidates(double rate, double dispersion, std::array<ModeCandidate, kModes>& out) {
    const double tension = kTwoPi * dispersion * 2.997633376649963 / 3.925;
    constexpr double kStiff = 0.5832808380579081;
    const double fmax = std::min(0.415 * rate, 14200.0);
    const double omegaMax = kTwoPi * fmax;
    for (int i = 0; i < kModes; ++i) {
        // Runs from 46 Hz at i = 0 to fmax at i = 1023.
        const double ft = 46.0 * std::pow(fmax / 46.0, std::pow(i / 1023.0, 0.9));
        const double wt = kTwoPi * ft;
        // Positive root for k^2 of kStiff k^4 + tension k^2 = wt^2, the inverse of the formula for
        // w below. The floor keeps k at 1 or more.
        const double k = std::sqrt(std::max(
            1.0, (std::sqrt(tension * tension + 4.0 * kStiff * wt * wt) - tension) / (2.0 * kStiff)));
        const double phase = (i + 1) * 0.618033988749895;
        // The fractional part of golden-ratio steps spreads the directions evenly. Theta stays
        // between 0.085 and about 1.486, short of pi/2, so sine and cosine are both positive.
        const double theta = (phase - std::floor(phase)) * 1.4007963267948966 + 0.085;
        int32_t m = std::max(1, roundHalfAwayToInt(2.0 * k * std::cos(theta) / kPi));
        int32_t n = std::max(1, roundHalfAwayToInt(k * std::sin(theta) / kPi));
        int bumps = 0;
        // A pair already taken is bumped and the search restarts, since the new pair may clash
        // with an earlier entry. The parity alternates the index raised: i = 5 raises m first,
        // then n. After 32 bumps the pair is kept without another search.
        for (int e = 0; e < i && bumps < 32;) {
            if (out[e].m == m && out[e].n == n) {
                if (((i + bumps) & 1) != 0) ++m; else ++n;
                ++bumps;
                e = 0;
            } else {
                ++e;
            }
        }
        // (m pi/2)^2 + (n pi)^2 formed from the integer m^2 + 4n^2, so modes
        // with equal wavenumber get bit-identical frequencies.
        const double k2 = (kPi * kPi / 4.0) * static_cast<double>(int64_t{m} * m + 4 * int64_t{n} * n);
        double w = std::sqrt(tension * k2 + kStiff * k2 * k2);
        if (w > omegaMax) w = omegaMax * (0.86 + 0.14 * std::tanh((w - omegaMax) / omegaMax));
        out[i] = {m, n, w, 1.8e-5 * k2};
    }
}

}  // namespace

// Candidates are built and sorted first; every later loop reads the sorted arrays, so index i
// means the same mode in all of them.
void buildTankModeTable(TankModeTable& t, bool spring, double rate, const FittedAcousticProfile& p) {
    std::array<ModeCandidate, kModes> cand;
    if (spring) {
        buildSpringCandidates(rate, cand);
    } else {
        buildPlateCandidates(rate, p.dispersion, cand);
    }

    // Order by frequency. Plate modes of equal m^2 + 4n^2 have exactly equal
    // frequencies; among those the smaller m comes first. Any remaining tie
    // keeps build order.
    std::array<int32_t, kModes> order;
    for (int i = 0; i < kModes; ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
        if (cand[a].omega != cand[b].omega) return cand[a].omega < cand[b].omega;
        // For example (2, 2) and (4, 1) both give m^2 + 4n^2 = 20, and (2, 2) goes first.
        if (!spring && cand[a].m != cand[b].m) return cand[a].m < cand[b].m;
        return a < b;
    });

    t.maxM = 1;
    t.maxN = 1;
    for (int i = 0; i < kModes; ++i) {
        const ModeCandidate& c = cand[order[i]];
        t.modeM[i] = c.m;
        t.modeN[i] = c.n;
        t.modeOmega[i] = static_cast<float>(c.omega);
        t.modeOmegaSq[i] = static_cast<float>(c.omega * c.omega);
        t.tensionWeight[i] = static_cast<float>(c.tension);
        t.modeFreqHz[i] = c.omega / kTwoPi;
        t.maxM = std::max(t.maxM, c.m);
        t.maxN = std::max(t.maxN, c.n);
    }

    for (int l = 0; l < TankModeTable::kProbeModes; ++l) {
        // The two pieces join without a gap: l = 31 gives 124, l = 32 gives 128, and from there
        // the step is 36. The index must stay below kModes if kProbeModes grows.
        t.probeMode[l] = l < 32 ? 4 * l : 36 * l - 1024;
        const int32_t m = t.modeM[t.probeMode[l]];
        const int32_t n = t.modeN[t.probeMode[l]];
        for (int k = 0; k < TankModeTable::kProbeCells; ++k) {
            // Samples at the midpoints of sixteenths of the span: 1/32, 3/32 and so on.
            t.probeSinX[l][k] = static_cast<float>(std::sin(m * kPi * (2 * k + 1) / 32.0));
            t.probeSinY[l][k] = static_cast<float>(std::sin(n * kPi * (2 * k + 1) / 32.0));
        }
    }

    for (int i = 0; i < kModes; ++i) {
        const double f = t.modeFreqHz[i];
        const double fc = clampValue(f, 28.0, 20000.0);
        const double h = std::max(fc, 25.0);
        // At 1000 Hz this is dampConst + 0.1 dampInvFreq + dampLinear + dampQuadratic, and no
        // profile can take it below 0.05.
        t.baseDamping[i] = std::max(0.05, p.dampConst + p.dampInvFreq * 100.0 / h + p.dampLinear * h / 1000.0 +
                                              p.dampQuadratic * (h / 1000.0) * (h / 1000.0));
        t.hfDampingWeight[i] = std::pow(fc / 1000.0, 0.35);
        // Zero at 900 Hz, negative below and positive above.
        t.tiltWeight[i] = std::log((f + 220.0) / 1120.0);
        const double fr = f > 0.0 ? f : static_cast<double>(t.modeOmega[i]) / kTwoPi;
        t.rollOff[i] = 1.0 / std::sqrt(1.0 + std::pow(fr / 2400.0, 1.35));
        t.pluckRollOff[i] = 1.0 / (1.0 + std::pow(std::max(fr, 0.0) / 620.0, 1.85));
        const int32_t m = t.modeM[i];
        const int32_t n = t.modeN[i];
        auto s = [](double a, int32_t k) { return std::sin(a * static_cast<double>(k) * kPi); };
        // A weighted sum of the mode's sine product at three points, so its sign and size vary
        // from mode to mode.
        const double shape = s(0.19, m) * s(0.27, n) - 0.82 * s(0.73, m) * s(0.41, n) + 0.65 * s(0.44, m) * s(0.83, n);
        t.crashShape[i] = static_cast<float>(0.25 * shape / (1.0 + std::pow(std::max(fr, 0.0) / 2800.0, 1.45)));
    }

    t.bowMaxIndex = 1;
    for (int i = 0; i < TankModeTable::kBowModes; ++i) {
        // The first 13 modes are all driven, then only even indices: 13 gets zero, 14 does not.
        // The maximum below still counts the undriven ones.
        const bool driven = i < 13 || (i % 2) == 0;
        t.bowWeight[i] = driven ? 0.48 / (1.0 + std::pow(t.modeFreqHz[i] / 620.0, 2.2)) : 0.0;
        t.bowMaxIndex = std::max({t.bowMaxIndex, t.modeM[i], t.modeN[i]});
    }

    t.builtRate = rate;
    t.builtProfile = p;
    t.built = true;
}

// Compares exactly, so the smallest change in rate or in these profile fields calls for a rebuild.
// The spring flag is not part of the key; callers must track the topology themselves.
bool tankModeTableMatches(const TankModeTable& t, double rate, const FittedAcousticProfile& p) noexcept {
    const FittedAcousticProfile& b = t.builtProfile;
    return t.built && t.builtRate == rate && b.dampConst == p.dampConst && b.dampInvFreq == p.dampInvFreq &&
           b.dampLinear == p.dampLinear && b.dampQuadratic == p.dampQuadratic && b.dispersion == p.dispersion;
}

// Band 0 gets zeros. Each of the other three bands gets its own pattern of varying sign that
// decays with j, scaled so its squares sum to 1.
void buildBandInjection(float out[TankModeTable::kModes]) {
    constexpr int kPerBand = 256;
    for (int j = 0; j < kPerBand; ++j) out[j] = 0.0f;
    for (int b = 1; b < 4; ++b) {
        double w[kPerBand];
        double sum = 0.0;
        for (int j = 0; j < kPerBand; ++j) {
            const int i = kPerBand * b + j;
            w[j] = std::sin((i + 1) * 2.399963229728653) / std::sqrt(1.0 + 0.015 * j);
            sum += w[j] * w[j];
        }
        // The floor keeps the division finite should the sum be zero.
        const double scale = 1.0 / std::sqrt(std::max(sum, 1e-12));
        for (int j = 0; j < kPerBand; ++j) out[kPerBand * b + j] = static_cast<float>(w[j] * scale);
    }
}

}  // namespace varnholt::dsp
