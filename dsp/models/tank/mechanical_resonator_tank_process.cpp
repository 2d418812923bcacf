// Per-sample processing of the tank: strike, bow, the two modal passes around
// the exact cascade solve, re-anchoring and the spring's echo and chirp.
#include <emmintrin.h>

#include <cmath>
#include <cstring>

#include "dsp/common/numeric.h"
#include "dsp/models/tank/mechanical_resonator_tank.h"
#include "dsp/models/tank/sine_series.h"
#include "dsp/models/tank/tank_cascade_pattern.h"

namespace varnholt::dsp {

namespace {

constexpr double kPi = 3.141592653589793;
// Inputs beyond this are not audio; they would only overflow the float state.
constexpr double kMaxDrive = 1.0e4;
constexpr double kMaxTension = 1.0e3;

double sanitizeDrive(double x) {
    return std::isfinite(x) ? clampValue(x, -kMaxDrive, kMaxDrive) : 0.0;
}

// Whether the four band values of each array are all finite: an exponent of
// all ones is an infinity or not a number. Their double sums, of at most
// eight floats, are finite exactly when this holds.
bool bandsFinite(const float* a, const float* b, const float* c, const float* d) {
    const __m128i e = _mm_set1_epi32(0x7f800000);
    const auto bad = [e](const float* p) {
        return _mm_cmpeq_epi32(_mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), e), e);
    };
    const __m128i any = _mm_or_si128(_mm_or_si128(bad(a), bad(b)), _mm_or_si128(bad(c), bad(d)));
    return _mm_movemask_epi8(any) == 0;
}

// The left and right band sums in double, band by band from zero, as the two
// lanes of one vector.
__m128d bandSumsLeftRight(const float* left, const float* right) {
    const __m128 l = _mm_loadu_ps(left);
    const __m128 r = _mm_loadu_ps(right);
    const __m128 lo = _mm_unpacklo_ps(l, r);
    const __m128 hi = _mm_unpackhi_ps(l, r);
    __m128d sum = _mm_add_pd(_mm_setzero_pd(), _mm_cvtps_pd(lo));
    sum = _mm_add_pd(sum, _mm_cvtps_pd(_mm_movehl_ps(lo, lo)));
    sum = _mm_add_pd(sum, _mm_cvtps_pd(hi));
    return _mm_add_pd(sum, _mm_cvtps_pd(_mm_movehl_ps(hi, hi)));
}

}  // namespace

template <typename Real>
void MechanicalResonatorTankT<Real>::pass1BandKernel(int32_t firstMode, bool bowApplies,
                                                     float bowForce, bool strikeApplies,
                                                     float strikeLevel, bool sidePresent,
                                                     float mid, float side, float h,
                                                     float tensionCoeff, float injectionCoeff,
                                                     float* scratch, double& s1, double& s2,
                                                     double& s3, double& s4) {
    const int32_t band = clampValue<int32_t>(firstMode / kModesPerBand, 0, kBands - 1);
    const bool bowHere = bowApplies && band == 0;
    TankPass1Args a{};
    a.blocks = modeBlocks;
    a.displacement = modeDisplacement;
    a.velocity = modeVelocity;
    a.drive = TankDrive{strikeShape, bowShape, kBowModes, h * mid, h * side, h * strikeLevel, h * bowForce};
    a.firstBand = band;
    a.bandCount = 1;
    // The kernel writes the band's entries of a whole-tank array.
    a.predicted = scratch;
    a.tensionDisp = tensionDisplacement();
    TankPass1Sums sums{};
    kernels->pass1[sidePresent][strikeApplies][bowHere](a, sums);
    // The kernel leaves the cascade force out; this entry adds it, with the
    // band's own coefficients, to the velocities and the sums.
    const float hf = h * tensionCoeff;
    const float hg = band == 0 ? 0.0f : h * injectionCoeff;
    float sum3 = 0.0f;
    float sum4 = 0.0f;
    const int32_t i0 = band * kModesPerBand;
    for (int32_t i = i0; i < i0 + kModesPerBand; ++i) {
        const float w = band == 0 ? 0.0f : bandInjection[i];
        const float p = scratch[i] - hf * tensionDisplacement()[i] - hg * (invDiag[i] * w);
        scratch[i] = p;
        sum3 += p * (tensionWeight[i] * modeDisplacement[i]);
        sum4 += w * p;
    }
    s1 = sums.s1[band];
    s2 = band == 0 ? 0.0 : sums.s2[band];
    s3 = sum3;
    s4 = band == 0 ? 0.0 : sum4;
}

template <typename Real>
void MechanicalResonatorTankT<Real>::processSampleMidSide(double mid, double side, double tension,
                                                          double& left, double& right) {
    static_assert(sizeof(Real) == sizeof(float), "the kernels run on float mode arrays");
    const double xm = sanitizeDrive(mid);
    const double xs = sanitizeDrive(side);
    const double t = std::isfinite(tension) ? clampValue(tension, -kMaxTension, kMaxTension) : 0.0;

    // 1. Cascade matrices, rebuilt only when the tension moves.
    if (std::fabs(t - cachedTension) > 1e-4) {
        cachedTension = t;
        const double s = std::max(t, 0.0);
        std::memset(cascadeA, 0, sizeof(cascadeA));
        std::memset(cascadeB, 0, sizeof(cascadeB));
        if (s > 1e-12) {
            const double mu = std::sqrt(2.0 * s);
            const double beta = std::sqrt(s);
            for (int k = 0; k < 4; ++k) {
                for (int b = 0; b < 4; ++b) cascadeA[k][b] = kCascadeRows[k][b] * mu;
                cascadeB[k][k] = kCascadeDiag[k] * beta;
            }
        }
        rebuildAuxiliaryPieces();
    }

    const double h = 0.5 * timeStep;
    if (h != cascadeH) rebuildAuxiliaryPieces();

    // 2. Strike envelope.
    double strike = 0.0;
    if (strikePhase < 1.0) {
        const double sn = std::sin(kPi * strikePhase);
        strike = sn * sn * strikeAmp;
        strikePhase += strikeStep;
        if (!std::isfinite(strike)) strike = 0.0;
    }

    // 3. Bow.
    double speed = 0.0;
    if (bowActive) {
        const double dx = bowGlideCoeff * (bowTarget[0] - bowPos[0]);
        const double dy = bowGlideCoeff * (bowTarget[1] - bowPos[1]);
        bowPos[0] += dx;
        bowPos[1] += dy;
        speed = std::min(2.5, sampleRate * std::sqrt(dx * dx + dy * dy));
        if (!std::isfinite(speed)) speed = 0.0;
    }
    bowLevel += bowLevelCoeff * (speed - bowLevel);
    if (!std::isfinite(bowLevel)) bowLevel = 0.0;
    const bool bowActs = bowLevel > 1e-4;
    const double bowForce = bowActs ? bowFrictionForce() : 0.0;

    // 4. First pass. The cascade force of the old z is left to the solve.
    const bool sidePresent = std::fabs(xs) > 1e-9;
    const bool strikeApplies = strike != 0.0;
    const TankDrive drive{strikeShape,
                          bowShape,
                          kBowModes,
                          static_cast<float>(h * static_cast<double>(static_cast<float>(xm))),
                          static_cast<float>(h * static_cast<double>(static_cast<float>(xs))),
                          static_cast<float>(h * static_cast<double>(static_cast<float>(strike))),
                          static_cast<float>(h * static_cast<double>(static_cast<float>(bowForce)))};
    // Every field is set: zeroing the argument blocks first costs a string store.
    TankPass1Args p1;
    p1.blocks = modeBlocks;
    p1.displacement = modeDisplacement;
    p1.velocity = modeVelocity;
    p1.predicted = predictedVelocity();
    p1.tensionDisp = tensionDisplacement();
    p1.drive = drive;
    p1.firstBand = 0;
    p1.bandCount = kBands;
    TankPass1Sums sums1;
    kernels->pass1[sidePresent][strikeApplies][bowActs](p1, sums1);

    // 5. Exact auxiliary solve for the mean of the old and the new z, which
    // also advances z; with no tension there is no cascade.
    TankPass2Args p2;
    if (cachedTension > 1e-12) {
        const TankAuxArgs aux{auxScaleA, auxScaleB, &sums1, bandInjectionEnergy, cascadeZ, p2.lambdaH, p2.nuH};
        kernels->aux(aux);
    } else {
        for (int b = 0; b < kBands; ++b) p2.lambdaH[b] = p2.nuH[b] = 0.0f;
    }

    // 6. Re-anchoring cadence; frozen and lossless tanks keep z free.
    bool reanchor = false;
    if (!frozen && !lossless) {
        // Wraps at 2^31, a multiple of 16, so the cadence survives the wrap.
        sampleCounter = static_cast<int32_t>((static_cast<uint32_t>(sampleCounter) + 1u) & 0x7fffffffu);
        reanchor = (sampleCounter & 15) == 0;
    }

    // 7. Second pass.
    p2.blocks = modeBlocks;
    p2.injection = bandInjection;
    p2.displacement = modeDisplacement;
    p2.velocity = modeVelocity;
    p2.predicted = predictedVelocity();
    p2.tensionDisp = tensionDisplacement();
    p2.timeStep = static_cast<float>(timeStep);
    TankPass2Sums sums2;
    kernels->pass2[reanchor](p2, sums2);
    const __m128d sumLR = bandSumsLeftRight(sums2.left, sums2.right);
    const double sumL = _mm_cvtsd_f64(sumLR);
    const double sumR = _mm_cvtsd_f64(_mm_unpackhi_pd(sumLR, sumLR));

    // 8. Re-anchoring towards the value the state implies.
    double ec[4] = {0.0, 0.0, 0.0, 0.0};
    double ew[4] = {0.0, 0.0, 0.0, 0.0};
    if (reanchor) {
        for (int b = 0; b < kBands; ++b) {
            ec[b] = sums2.ec[b];
            ew[b] = b == 0 ? 0.0 : sums2.ew[b];
        }
        for (int k = 0; k < 4; ++k) {
            double target = 0.0;
            for (int b = 0; b < kBands; ++b) target += 0.5 * cascadeA[k][b] * ec[b] + cascadeB[k][b] * ew[b];
            cascadeZ[k] += 0.004 * (target - cascadeZ[k]);
        }
    }

    // A state that overflowed or was fed non-finite values from outside would
    // otherwise ring as NaN for good.
    bool finite = bandsFinite(sums2.left, sums2.right, sums1.s1, sums1.s3) &&
                  std::isfinite(cascadeZ[0] + cascadeZ[1] + cascadeZ[2] + cascadeZ[3]);
    if (reanchor) finite = finite && std::isfinite(ec[0] + ec[1] + ec[2] + ec[3] + ew[1] + ew[2] + ew[3]);
    if (!finite) {
        recoverFromNonFiniteState();
        left = 0.0;
        right = 0.0;
        return;
    }

    // 9. Output.
    if (topology == 1) {
        const int32_t j = echoWrite;
        echoL[j] = static_cast<Real>(sumL);
        echoR[j] = static_cast<Real>(sumR);
        constexpr int32_t kMask = kEchoSize - 1;
        const float ea = echoL[(j - echoLength[0]) & kMask];
        const float eb = echoR[(j - echoLength[1]) & kMask];
        const float ecTap = echoL[(j - echoLength[2]) & kMask];
        const float ed = echoR[(j - echoLength[3]) & kMask];
        echoWrite = (j + 1) & kMask;
        const float l = static_cast<float>(sumL);
        const float r = static_cast<float>(sumR);
        float lanes[4] = {0.58f * l + 0.54f * ea, 0.58f * r + 0.54f * eb, 0.42f * l + 0.5f * ecTap,
                          0.42f * r + 0.5f * ed};
        const TankChirpArgs chirp{&chirpChain.sectionC1[0][0], &chirpChain.sectionC2[0][0],
                                  &chirpChain.groupC1[0][0][0], &chirpChain.stateS1[0][0],
                                  &chirpChain.stateS2[0][0]};
        kernels->chirp(chirp, lanes);
        left = 0.145 * (0.58 * lanes[0] + 0.42 * lanes[2]);
        right = 0.145 * (0.58 * lanes[1] + 0.42 * lanes[3]);
        if (!std::isfinite(left + right)) {
            recoverFromNonFiniteState();
            left = 0.0;
            right = 0.0;
        }
    } else {
        left = 0.16 * sumL;
        right = 0.16 * sumR;
    }
}

template <typename Real>
double MechanicalResonatorTankT<Real>::bowFrictionForce() {
    double sx[64];
    double sy[64];
    const int count = std::min(bowMaxIndex + 1, 64);
    sineSeries(kPi * bowPos[0], count, sx);
    sineSeries(kPi * bowPos[1], count, sy);
    double underBow = 0.0;
    for (int i = 0; i < kBowModes; ++i) {
        const int32_t m = modeM[i];
        const int32_t n = modeN[i];
        double shape = 0.0;
        if (bowWeight[i] != 0.0) {
            const double fx = m < count ? sx[m] : std::sin(m * kPi * bowPos[0]);
            const double fy = n < count ? sy[n] : std::sin(n * kPi * bowPos[1]);
            shape = fx * fy * bowWeight[i];
        }
        bowShape[i] = static_cast<Real>(shape);
        underBow += static_cast<double>(bowShape[i]) * modeVelocity[i];
    }
    const double rel = 0.85 * bowLevel - 0.22 * underBow;
    const double force = 92.0 * bowLevel * rel * std::exp(-2.8344671201814062 * rel * rel);
    return std::isfinite(force) ? force : 0.0;
}

template <typename Real>
void MechanicalResonatorTankT<Real>::rebuildAuxiliaryPieces() {
    cascadeH = 0.5 * timeStep;
    // The cascade matrices are the pattern scaled by sqrt(2 s) and sqrt(s).
    const double s = std::max(cachedTension, 0.0);
    const bool active = s > 1e-12;
    auxScaleA = active ? cascadeH * std::sqrt(2.0 * s) : 0.0;
    auxScaleB = active ? cascadeH * std::sqrt(s) : 0.0;
}

template <typename Real>
void MechanicalResonatorTankT<Real>::recoverFromNonFiniteState() {
    std::memset(modeDisplacement, 0, sizeof(modeDisplacement));
    std::memset(modeVelocity, 0, sizeof(modeVelocity));
    for (double& z : cascadeZ) z = 0.0;
    std::memset(echoL, 0, sizeof(echoL));
    std::memset(echoR, 0, sizeof(echoR));
    chirpChain.clearState();
    strikePhase = 1.0;
    strikeAmp = 0.0;
    bowLevel = 0.0;
    // Tables a gesture may have filled with non-finite values stay silent.
    for (int i = 0; i < kModes; ++i) {
        if (!std::isfinite(strikeShape[i])) strikeShape[i] = Real(0);
    }
}

template void MechanicalResonatorTankT<float>::pass1BandKernel(int32_t, bool, float, bool, float,
                                                               bool, float, float, float, float,
                                                               float, float*, double&, double&,
                                                               double&, double&);
template void MechanicalResonatorTankT<float>::processSampleMidSide(double, double, double,
                                                                    double&, double&);
template void MechanicalResonatorTankT<float>::recoverFromNonFiniteState();
template void MechanicalResonatorTankT<float>::rebuildAuxiliaryPieces();
template double MechanicalResonatorTankT<float>::bowFrictionForce();

}  // namespace varnholt::dsp
