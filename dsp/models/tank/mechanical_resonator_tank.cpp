// Tank construction and everything computed outside the per-sample loop.
#include "dsp/models/tank/mechanical_resonator_tank.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "dsp/common/numeric.h"
#include "dsp/models/tank/ir_spectrum_auto_fitter.h"
#include "dsp/models/tank/mode_candidate.h"

namespace varnholt::dsp {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kDefaultDecay = 2.8;
constexpr double kMinDecayRate = 0.08;
constexpr double kMaxDecayRate = 172.69388197455345;

double sanitizedRate(double rate) {
    return std::isfinite(rate) && rate >= 1000.0 && rate <= 1.0e6 ? rate : 48000.0;
}

// [4/4] Pade exponential.
double padeExp(double x) {
    const double x2 = x * x;
    const double x3 = x2 * x;
    const double x4 = x2 * x2;
    return (1680.0 + 840.0 * x + 180.0 * x2 + 20.0 * x3 + x4) /
           (1680.0 - 840.0 * x + 180.0 * x2 - 20.0 * x3 + x4);
}

bool isSpringTopology(int32_t t) { return t != 0 && t != 2; }

double modeShape(int32_t m, int32_t n, double x, double y) {
    return std::sin(m * kPi * x) * std::sin(n * kPi * y);
}

void buildSpringCandidates(double rate, std::array<ModeCandidate, 1024>& out) {
    constexpr double kCoilFund[4] = {37.5, 41.2, 44.8, 49.1};
    const double fmax = std::min(0.41 * rate, 11800.0);
    for (int i = 0; i < 1024; ++i) {
        const int o = i / 4 + 1;
        const int j = i % 4;
        double f = std::sqrt(1.0 + 1.8e-4 * o * o) * o * kCoilFund[j] / (1.0 + 0.0052 * o);
        if (f >= fmax) f = fmax * (0.85 + 0.15 * std::tanh((f - fmax) / fmax));
        out[i] = {o, j + ((3 * o) % 5) + 1, kTwoPi * f, 0.014 * o * (1.0 + 0.004 * o)};
    }
}

void buildPlateCandidates(double rate, double dispersion, std::array<ModeCandidate, 1024>& out) {
    const double tension = kTwoPi * dispersion * 2.997633376649963 / 3.925;
    constexpr double kStiff = 0.5832808380579081;
    const double fmax = std::min(0.415 * rate, 14200.0);
    const double omegaMax = kTwoPi * fmax;
    for (int i = 0; i < 1024; ++i) {
        const double ft = 46.0 * std::pow(fmax / 46.0, std::pow(i / 1023.0, 0.9));
        const double wt = kTwoPi * ft;
        const double k = std::sqrt(std::max(
            1.0, (std::sqrt(tension * tension + 4.0 * kStiff * wt * wt) - tension) / (2.0 * kStiff)));
        const double phase = (i + 1) * 0.618033988749895;
        const double theta = (phase - std::floor(phase)) * 1.4007963267948966 + 0.085;
        int32_t m = std::max(1, roundHalfAwayToInt(2.0 * k * std::cos(theta) / kPi));
        int32_t n = std::max(1, roundHalfAwayToInt(k * std::sin(theta) / kPi));
        int bumps = 0;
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

template <typename Real>
MechanicalResonatorTankT<Real>::MechanicalResonatorTankT(double rate) {
    selectKernelIsa(bestTankKernelIsa());
    sampleRate = sanitizedRate(rate);
    timeStep = 1.0 / sampleRate;
    plateProfile = IrSpectrumAutoFitter::fit1957SteelPlateReference();
    springProfile = IrSpectrumAutoFitter::fitHelicalSpringReference(sampleRate);
    constexpr double kInitialChirp[4] = {-0.62, -0.48, -0.34, -0.19};
    chirpChain.configureSections(kInitialChirp);
    chirpChain.configureSections(springProfile.chirp);
    configureTopology(static_cast<TankTopology>(topology), decaySeconds, false);
    clearDynamicState();
}

template <typename Real>
void MechanicalResonatorTankT<Real>::prepareForSampleRate(double rate) {
    sampleRate = sanitizedRate(rate);
    timeStep = 1.0 / sampleRate;
    plateProfile = IrSpectrumAutoFitter::fit1957SteelPlateReference();
    springProfile = IrSpectrumAutoFitter::fitHelicalSpringReference(sampleRate);
    chirpChain.configureSections(springProfile.chirp);
    configureTopology(static_cast<TankTopology>(topology), decaySeconds, false);
    clearDynamicState();
}

template <typename Real>
void MechanicalResonatorTankT<Real>::clearDynamicState() {
    std::memset(modeDisplacement, 0, sizeof(modeDisplacement));
    std::memset(modeVelocity, 0, sizeof(modeVelocity));
    std::memset(predictedVelocity, 0, sizeof(predictedVelocity));
    for (double& z : cascadeZ) z = 0.0;
    sampleCounter = 0;
    strikePhase = 1.0;
    strikeAmp = 0.0;
    bowActive = false;
    bowLevel = 0.0;
    std::memset(echoL, 0, sizeof(echoL));
    std::memset(echoR, 0, sizeof(echoR));
    echoWrite = 0;
    chirpChain.clearState();
}

template <typename Real>
bool MechanicalResonatorTankT<Real>::selectKernelIsa(TankKernelIsa isa) {
    const bool ok = isa == TankKernelIsa::Baseline ||
                    (isa == TankKernelIsa::Avx2Fma && tank_kernels_avx2::kAvailable &&
                     cpuSupportsAvx2Fma());
    if (!ok) return false;
    activeIsa = isa;
    kernels = &tankModeKernels(isa);
    return true;
}

template <typename Real>
void MechanicalResonatorTankT<Real>::rebuildRateCaches() {
    sampleRate = sanitizedRate(sampleRate);
    timeStep = 1.0 / sampleRate;
    bowGlideCoeff = 1.0 - std::exp(-1.0 / (0.018 * sampleRate));
    bowLevelCoeff = 1.0 - std::exp(-1.0 / (0.025 * sampleRate));
}

template <typename Real>
void MechanicalResonatorTankT<Real>::configureTopology(TankTopology t, double decay, bool flag) {
    const int32_t requested = static_cast<int32_t>(t);
    const bool spring = isSpringTopology(requested);
    // Anything that is neither pure circuit nor plate is a spring, everywhere.
    topology = spring ? 1 : requested;
    decaySeconds = clampValue(std::isfinite(decay) ? decay : kDefaultDecay, 0.25, 12.0);
    lossless = flag;
    rebuildRateCaches();

    std::array<ModeCandidate, 1024> cand;
    if (spring) {
        buildSpringCandidates(sampleRate, cand);
    } else {
        buildPlateCandidates(sampleRate, plateProfile.dispersion, cand);
    }

    // Order by frequency. Plate modes of equal m^2 + 4n^2 have exactly equal
    // frequencies; among those the smaller m comes first. Any remaining tie
    // keeps build order. A total order lets std::sort do it without the
    // buffer std::stable_sort would allocate (this runs on the audio thread
    // on a routing change).
    std::array<int32_t, 1024> order;
    for (int i = 0; i < 1024; ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
        if (cand[a].omega != cand[b].omega) return cand[a].omega < cand[b].omega;
        if (!spring && cand[a].m != cand[b].m) return cand[a].m < cand[b].m;
        return a < b;
    });

    for (int i = 0; i < kModes; ++i) {
        const ModeCandidate& c = cand[order[i]];
        modeM[i] = c.m;
        modeN[i] = c.n;
        modeOmega[i] = static_cast<Real>(c.omega);
        modeOmegaSq[i] = static_cast<Real>(c.omega * c.omega);
        tensionWeight[i] = static_cast<Real>(c.tension);
        modeFreqHz[i] = c.omega / kTwoPi;
        fingerDamping[i] = Real(0);
    }

    for (int j = 0; j < kModesPerBand; ++j) bandInjection[j] = Real(0);
    for (int b = 1; b < kBands; ++b) {
        double w[kModesPerBand];
        double sum = 0.0;
        for (int j = 0; j < kModesPerBand; ++j) {
            const int i = kModesPerBand * b + j;
            w[j] = std::sin((i + 1) * 2.399963229728653) / std::sqrt(1.0 + 0.015 * j);
            sum += w[j] * w[j];
        }
        const double scale = 1.0 / std::sqrt(std::max(sum, 1e-12));
        for (int j = 0; j < kModesPerBand; ++j) {
            bandInjection[kModesPerBand * b + j] = static_cast<Real>(w[j] * scale);
        }
    }

    const double e0 = springProfile.echoDelaySeconds[0];
    const double e1 = springProfile.echoDelaySeconds[1];
    const double taps[4] = {e0, e1, 1.19 * e0, 1.17 * e1};
    for (int k = 0; k < 4; ++k) {
        const double len = std::floor(sampleRate * taps[k]);
        echoLength[k] = std::isfinite(len) ? static_cast<int32_t>(clampValue(len, 1.0, 16382.0)) : 1;
    }

    for (int l = 0; l < kProbeModes; ++l) {
        probeMode[l] = l < 32 ? 4 * l : 36 * l - 1024;
        const int32_t m = modeM[probeMode[l]];
        const int32_t n = modeN[probeMode[l]];
        for (int k = 0; k < kProbeCells; ++k) {
            probeSinX[l][k] = static_cast<Real>(std::sin(m * kPi * (2 * k + 1) / 32.0));
            probeSinY[l][k] = static_cast<Real>(std::sin(n * kPi * (2 * k + 1) / 32.0));
        }
    }

    const FittedAcousticProfile& p = spring ? springProfile : plateProfile;
    for (int i = 0; i < kModes; ++i) {
        const double f = modeFreqHz[i];
        const double fc = clampValue(f, 28.0, 20000.0);
        const double h = std::max(fc, 25.0);
        baseDamping[i] = std::max(0.05, p.dampConst + p.dampInvFreq * 100.0 / h +
                                            p.dampLinear * h / 1000.0 +
                                            p.dampQuadratic * (h / 1000.0) * (h / 1000.0));
        hfDampingWeight[i] = std::pow(fc / 1000.0, 0.35);
        tiltWeight[i] = std::log((f + 220.0) / 1120.0);
    }

    bowMaxIndex = 1;
    for (int i = 0; i < kBowModes; ++i) {
        const bool driven = i < 13 || (i % 2) == 0;
        bowWeight[i] = driven ? 0.48 / (1.0 + std::pow(modeFreqHz[i] / 620.0, 2.2)) : 0.0;
        bowMaxIndex = std::max({bowMaxIndex, modeM[i], modeN[i]});
    }

    updateSpatialCoupling();
    updateDecayAndTilt(decaySeconds, tilt);
}

template <typename Real>
void MechanicalResonatorTankT<Real>::updateDecayAndTilt(double decay, double newTilt) {
    decaySeconds = clampValue(std::isfinite(decay) ? decay : kDefaultDecay, 0.25, 12.0);
    tilt = clampValue(std::isfinite(newTilt) ? newTilt : 0.0, -1.0, 1.0);
    const FittedAcousticProfile& p = topology == 1 ? springProfile : plateProfile;
    const double r0 =
        std::max(0.05, p.dampConst + 0.2 * p.dampInvFreq + 0.5 * p.dampLinear + 0.25 * p.dampQuadratic);
    const double e = (std::log(1000.0) / r0) / std::max(decaySeconds, 0.2);
    double a = e;
    double b = 0.0;
    if (e > 1.05) {
        a = 0.12 + 0.88 * e;
        b = 0.12 * (e - 1.0);
    }
    const bool tilted = std::fabs(tilt) > 1e-4;
    for (int i = 0; i < kModes; ++i) {
        // The range applies to the untilted rate; the tilt may take it beyond.
        double r = clampValue(a * baseDamping[i] + b * hfDampingWeight[i], kMinDecayRate, kMaxDecayRate);
        if (tilted) r *= clampValue(padeExp(-0.68 * tilt * tiltWeight[i]), 0.18, 5.5);
        decayRate[i] = static_cast<Real>(r);
    }
    refreshPrecomputedDiagonal();
}

template <typename Real>
void MechanicalResonatorTankT<Real>::updateSpatialCoupling() {
    const double gain = topology == 1 ? 40.0 : 16.5;
    for (int k = 0; k < 4; ++k) {
        if (!std::isfinite(pickupPos[k])) pickupPos[k] = k == 0 ? 0.68 : k == 1 ? 0.34 : k == 2 ? 0.32 : 0.71;
    }
    double el = 0.0;
    double er = 0.0;
    for (int i = 0; i < kModes; ++i) {
        const double f = modeFreqHz[i] > 0.0 ? modeFreqHz[i] : modeOmega[i] / kTwoPi;
        const double rho = 1.0 / std::sqrt(1.0 + std::pow(f / 2400.0, 1.35));
        const int32_t m = modeM[i];
        const int32_t n = modeN[i];
        const double drive = modeShape(m, n, 0.283, 0.371);
        driveMid[i] = static_cast<Real>(gain * drive * rho);
        driveSide[i] = static_cast<Real>(
            1.15 * gain * (drive + std::sin(-0.717 * m * kPi) * std::sin(0.629 * n * kPi)) * rho);
        const double pl = modeShape(m, n, pickupPos[0], pickupPos[1]) * rho;
        const double pr = modeShape(m, n, pickupPos[2], pickupPos[3]) * rho;
        pickupL[i] = static_cast<Real>(pl);
        pickupR[i] = static_cast<Real>(pr);
        el += pl * pl;
        er += pr * pr;
    }
    if (topology == 1 && el > 1e-9 && er > 1e-9) {
        const double target = std::sqrt((el + er) / 2.0);
        const double sl = target / std::sqrt(el);
        const double sr = target / std::sqrt(er);
        for (int i = 0; i < kModes; ++i) {
            pickupL[i] = static_cast<Real>(pickupL[i] * sl);
            pickupR[i] = static_cast<Real>(pickupR[i] * sr);
        }
    }
}

template <typename Real>
void MechanicalResonatorTankT<Real>::refreshPrecomputedDiagonal() {
    // The step uses the float time step; D is formed from exactly the float
    // values the kernels see so that the undamped step keeps energy.
    const double t = static_cast<double>(static_cast<float>(timeStep));
    const double quarterT2 = t * t / 4.0;
    for (double& e : bandInjectionEnergy) e = 0.0;
    for (int i = 0; i < kModes; ++i) {
        const double w2 = static_cast<double>(modeOmegaSq[i]);
        double d;
        if (frozen) {
            d = 1.0 / (1.0 + quarterT2 * w2);
        } else {
            const double finger = static_cast<double>(fingerDamping[i]);
            const double extra = std::isfinite(finger) && finger > 0.0 ? finger : 0.0;
            d = 1.0 / (1.0 + t * (static_cast<double>(decayRate[i]) + extra) + quarterT2 * w2);
        }
        invDiag[i] = static_cast<Real>(d);
        const double w = static_cast<double>(bandInjection[i]);
        bandInjectionEnergy[i / kModesPerBand] += static_cast<double>(invDiag[i]) * w * w;
    }
}

template <typename Real>
void MechanicalResonatorTankT<Real>::computeBandEnergies(double energy[kBands]) const {
    for (int b = 0; b < kBands; ++b) {
        double e = 0.0;
        for (int i = kModesPerBand * b; i < kModesPerBand * (b + 1); ++i) {
            const double v = modeVelocity[i];
            const double q = modeDisplacement[i];
            e += 0.5 * (v * v + static_cast<double>(modeOmegaSq[i]) * q * q);
        }
        energy[b] = e;
    }
}

template class MechanicalResonatorTankT<float>;

}  // namespace varnholt::dsp
