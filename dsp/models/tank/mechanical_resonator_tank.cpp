// Tank construction and everything computed outside the per-sample loop.
#include "dsp/models/tank/mechanical_resonator_tank.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/common/numeric.h"
#include "dsp/models/tank/ir_spectrum_auto_fitter.h"
#include "dsp/models/tank/sine_series.h"

namespace varnholt::dsp {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kDefaultDecay = 2.8;
// With decay time = ln(1000)/rate, as in the damping fit, these limits correspond to about 86 s
// and 0.04 s.
constexpr double kMinDecayRate = 0.08;
constexpr double kMaxDecayRate = 172.69388197455345;

// Out-of-range rates are replaced, not clamped: 500 Hz becomes 48000, and so does NaN.
double sanitizedRate(double rate) {
    return std::isfinite(rate) && rate >= 1000.0 && rate <= 1.0e6 ? rate : 48000.0;
}

// [4/4] Pade exponential.
double padeExp(double x) {
    // Close to exp for moderate x (x = 1 gives 2721/1001 = 2.71828), but for large |x| the ratio
    // drifts back towards 1, so it does not replace std::exp in general.
    const double x2 = x * x;
    const double x3 = x2 * x;
    const double x4 = x2 * x2;
    return (1680.0 + 840.0 * x + 180.0 * x2 + 20.0 * x3 + x4) /
           (1680.0 - 840.0 * x + 180.0 * x2 - 20.0 * x3 + x4);
}

// Values such as -1 or 7 count as spring too. Value 0 is not a spring, yet it shares the plate's
// mode table and damping profile.
bool isSpringTopology(int32_t t) { return t != 0 && t != 2; }

}  // namespace

template <typename Real>
MechanicalResonatorTankT<Real>::MechanicalResonatorTankT(double rate) {
    // Both arrays are 64-byte aligned, so the distance is a whole number of floats.
    constexpr uintptr_t kPageBytes = 4096;
    const auto address = [](const void* p) { return reinterpret_cast<uintptr_t>(p); };
    // Places the scratch data a quarter page past modeDisplacement modulo 4096, so equal indices
    // in the two do not share their low 12 address bits. Unsigned wrap-around is harmless because
    // 4096 divides the wrap. For page offsets 256 and 3584, wanted is 1280 and the distance is
    // 1792 bytes, or 448 floats. With 64-byte alignment the result can reach 1008 floats, which
    // scratchArea must have to spare.
    const uintptr_t wanted = address(modeDisplacement) + kPageBytes / 4;
    scratchBase = static_cast<int32_t>(((wanted - address(scratchArea)) % kPageBytes) / sizeof(Real));
    selectKernelIsa(bestTankKernelIsa());
    sampleRate = sanitizedRate(rate);
    timeStep = 1.0 / sampleRate;
    plateProfile = IrSpectrumAutoFitter::fit1957SteelPlateReference();
    springProfile = IrSpectrumAutoFitter::fitHelicalSpringReference(sampleRate);
    constexpr double kInitialChirp[4] = {-0.62, -0.48, -0.34, -0.19};
    chirpChain.configureSections(kInitialChirp);
    chirpChain.configureSections(springProfile.chirp);
    // Must come before configureTopology, which copies this pattern into bandInjection.
    buildBandInjection(bandInjectionPattern);
    // Building both tables here lets a later topology switch at the same rate copy a finished
    // table instead of computing one.
    freshModeTable(true);
    freshModeTable(false);
    configureTopology(static_cast<TankTopology>(topology), decaySeconds, false);
    clearDynamicState();
}

// Slot 0 holds the spring table and slot 1 the plate table. A slot is rebuilt in place when its
// rate or fit no longer matches, so a returned reference then shows the new contents.
template <typename Real>
const TankModeTable& MechanicalResonatorTankT<Real>::freshModeTable(bool spring) {
    TankModeTable& t = modeTables[spring ? 0 : 1];
    const FittedAcousticProfile& p = spring ? springProfile : plateProfile;
    if (!tankModeTableMatches(t, sampleRate, p)) {
        buildTankModeTable(t, spring, sampleRate, p);
        ++tableBuildCount;
    }
    return t;
}

// Order matters: the spring fit needs the new rate, and the tables need both rate and fits.
// Topology, decay and tilt carry over, while lossless is reset to false and the sounding state is
// cleared.
template <typename Real>
void MechanicalResonatorTankT<Real>::prepareForSampleRate(double rate) {
    sampleRate = sanitizedRate(rate);
    timeStep = 1.0 / sampleRate;
    plateProfile = IrSpectrumAutoFitter::fit1957SteelPlateReference();
    springProfile = IrSpectrumAutoFitter::fitHelicalSpringReference(sampleRate);
    chirpChain.configureSections(springProfile.chirp);
    // Tables already built for this rate and these fits (the engine prepares
    // its freshly built tank at the rate it was built for) are kept.
    freshModeTable(true);
    freshModeTable(false);
    configureTopology(static_cast<TankTopology>(topology), decaySeconds, false);
    clearDynamicState();
}

// Clears signal state and leaves coefficients, tables and topology alone, so no reconfiguration is
// needed afterwards. Finger damping is not cleared here; configureTopology does that.
template <typename Real>
void MechanicalResonatorTankT<Real>::clearDynamicState() {
    std::memset(modeDisplacement, 0, sizeof(modeDisplacement));
    std::memset(modeVelocity, 0, sizeof(modeVelocity));
    std::memset(scratchArea, 0, sizeof(scratchArea));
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

// Wider kernels need both a build that contains them and a CPU that supports them. On refusal the
// previous choice stays in force.
template <typename Real>
bool MechanicalResonatorTankT<Real>::selectKernelIsa(TankKernelIsa isa) {
    const bool ok = isa == TankKernelIsa::Baseline ||
                    (isa == TankKernelIsa::Avx2Fma && tank_kernels_avx2::kAvailable &&
                     cpuSupportsAvx2Fma()) ||
                    (isa == TankKernelIsa::Avx512 && tank_kernels_avx512::kAvailable && cpuSupportsAvx512());
    if (!ok) return false;
    activeIsa = isa;
    kernels = &tankModeKernels(isa);
    return true;
}

template <typename Real>
void MechanicalResonatorTankT<Real>::rebuildRateCaches() {
    sampleRate = sanitizedRate(sampleRate);
    timeStep = 1.0 / sampleRate;
    // One-pole smoothing coefficients for time constants of 18 ms and 25 ms; at 48 kHz they are
    // about 0.00116 and 0.00083.
    bowGlideCoeff = 1.0 - std::exp(-1.0 / (0.018 * sampleRate));
    bowLevelCoeff = 1.0 - std::exp(-1.0 / (0.025 * sampleRate));
}

// Loads the complete coefficient set for a topology. The mode arrays are copies of the table, so
// the table itself stays unmodified when the tank's own arrays change.
template <typename Real>
void MechanicalResonatorTankT<Real>::configureTopology(TankTopology t, double decay, bool flag) {
    const int32_t requested = static_cast<int32_t>(t);
    const bool spring = isSpringTopology(requested);
    // Anything that is neither pure circuit nor plate is a spring, everywhere.
    topology = spring ? 1 : requested;
    decaySeconds = clampValue(std::isfinite(decay) ? decay : kDefaultDecay, 0.25, 12.0);
    lossless = flag;
    rebuildRateCaches();

    const TankModeTable& table = freshModeTable(spring);
    static_assert(sizeof(Real) == sizeof(float), "the tables hold float mode arrays");
    std::memcpy(modeM, table.modeM, sizeof(modeM));
    std::memcpy(modeN, table.modeN, sizeof(modeN));
    std::memcpy(modeFreqHz, table.modeFreqHz, sizeof(modeFreqHz));
    std::memcpy(baseDamping, table.baseDamping, sizeof(baseDamping));
    std::memcpy(hfDampingWeight, table.hfDampingWeight, sizeof(hfDampingWeight));
    std::memcpy(tiltWeight, table.tiltWeight, sizeof(tiltWeight));
    std::memcpy(modeRollOff, table.rollOff, sizeof(modeRollOff));
    std::memcpy(modeOmega, table.modeOmega, sizeof(modeOmega));
    std::memcpy(modeOmegaSq, table.modeOmegaSq, sizeof(modeOmegaSq));
    std::memcpy(tensionWeight, table.tensionWeight, sizeof(tensionWeight));
    std::memcpy(probeMode, table.probeMode, sizeof(probeMode));
    std::memcpy(probeSinX, table.probeSinX, sizeof(probeSinX));
    std::memcpy(probeSinY, table.probeSinY, sizeof(probeSinY));
    std::memcpy(bowWeight, table.bowWeight, sizeof(bowWeight));
    std::memcpy(bandInjection, bandInjectionPattern, sizeof(bandInjection));
    // Has to be zeroed before the diagonal is refreshed at the end, or damping meant for the
    // previous mode set would enter the new one.
    std::memset(fingerDamping, 0, sizeof(fingerDamping));
    bowMaxIndex = table.bowMaxIndex;
    maxModeM = table.maxM;
    maxModeN = table.maxN;

    const double e0 = springProfile.echoDelaySeconds[0];
    const double e1 = springProfile.echoDelaySeconds[1];
    // The last two taps are stretched copies of the fitted pair. With fitted delays of 0.0282 s
    // and 0.0321 s at 48 kHz the lengths are 1353, 1540, 1610 and 1802 samples.
    const double taps[4] = {e0, e1, 1.19 * e0, 1.17 * e1};
    for (int k = 0; k < 4; ++k) {
        const double len = std::floor(sampleRate * taps[k]);
        // The finite check comes before the cast because converting NaN to an integer is
        // undefined.
        echoLength[k] = std::isfinite(len) ? static_cast<int32_t>(clampValue(len, 1.0, 16382.0)) : 1;
    }

    // Coupling first, decay second: the first call packs blocks with the old diagonal, and the
    // second recomputes the diagonal from the new mode frequencies and packs again.
    updateSpatialCoupling();
    updateDecayAndTilt(decaySeconds, tilt);
}

template <typename Real>
void MechanicalResonatorTankT<Real>::updateDecayAndTilt(double decay, double newTilt) {
    decaySeconds = clampValue(std::isfinite(decay) ? decay : kDefaultDecay, 0.25, 12.0);
    tilt = clampValue(std::isfinite(newTilt) ? newTilt : 0.0, -1.0, 1.0);
    const FittedAcousticProfile& p = topology == 1 ? springProfile : plateProfile;
    // This is the fitted damping curve at 500 Hz, where its basis values are 1, 0.2, 0.5 and 0.25.
    // The ratio e below is therefore the fitted decay time at 500 Hz over the requested one.
    const double r0 =
        std::max(0.05, p.dampConst + 0.2 * p.dampInvFreq + 0.5 * p.dampLinear + 0.25 * p.dampQuadratic);
    const double e = (std::log(1000.0) / r0) / std::max(decaySeconds, 0.2);
    double a = e;
    double b = 0.0;
    // For shorter decays part of the scaling moves to hfDampingWeight. Since a + b = e, a mode
    // whose two weights are equal is scaled as before. For e = 2, a is 1.88 and b is 0.12.
    if (e > 1.05) {
        a = 0.12 + 0.88 * e;
        b = 0.12 * (e - 1.0);
    }
    const bool tilted = std::fabs(tilt) > 1e-4;
    for (int i = 0; i < kModes; ++i) {
        // The range applies to the untilted rate; the tilt may take it beyond.
        double r = clampValue(a * baseDamping[i] + b * hfDampingWeight[i], kMinDecayRate, kMaxDecayRate);
        // With a positive weight, positive tilt lowers the rate and lengthens the decay: tilt 1
        // and weight 1 give a factor of about 0.507.
        if (tilted) r *= clampValue(padeExp(-0.68 * tilt * tiltWeight[i]), 0.18, 5.5);
        decayRate[i] = static_cast<Real>(r);
    }
    refreshPrecomputedDiagonal();
}

template <typename Real>
void MechanicalResonatorTankT<Real>::updateSpatialCoupling() {
    const double gain = topology == 1 ? 40.0 : 16.5;
    for (int k = 0; k < 4; ++k) {
        // Entries 0 and 1 are x and y of the left pickup, 2 and 3 those of the right. Finite
        // values are used as they are, without a range check.
        if (!std::isfinite(pickupPos[k])) pickupPos[k] = k == 0 ? 0.68 : k == 1 ? 0.34 : k == 2 ? 0.32 : 0.71;
    }
    // Sines of every mode index at the four coordinates of each axis, by
    // recurrence: a pickup move (a state load, an undo) stays cheap.
    const bool series = maxModeM < kSineSeriesLength && maxModeN < kSineSeriesLength;
    // The second drive point mirrors the first: -0.717 is 0.283 - 1 and 0.629 is 1 - 0.371. The
    // side drive below relies on this.
    const double xs[4] = {pickupPos[0], pickupPos[2], 0.283, -0.717};
    const double ys[4] = {pickupPos[1], pickupPos[3], 0.371, 0.629};
    if (series) {
        for (int k = 0; k < 4; ++k) {
            sineSeries(kPi * xs[k], maxModeM + 1, spatialSines[k]);
            sineSeries(kPi * ys[k], maxModeN + 1, spatialSines[4 + k]);
        }
    }
    double el = 0.0;
    double er = 0.0;
    for (int i = 0; i < kModes; ++i) {
        const int32_t m = modeM[i];
        const int32_t n = modeN[i];
        double sx[4];
        double sy[4];
        for (int k = 0; k < 4; ++k) {
            // Indices outside the filled part of the sine tables go to std::sin, which gives the
            // same quantity without reading past the series.
            const bool inSeries = series && m >= 0 && m <= maxModeM && n >= 0 && n <= maxModeN;
            sx[k] = inSeries ? spatialSines[k][m] : std::sin(m * kPi * xs[k]);
            sy[k] = inSeries ? spatialSines[4 + k][n] : std::sin(n * kPi * ys[k]);
        }
        const double rho = modeRollOff[i];
        const double drive = sx[2] * sy[2];
        driveMid[i] = static_cast<Real>(gain * drive * rho);
        // By the mirrored positions the second product equals the first, negated when m + n is
        // even. Such modes cancel, as for (1, 1), while modes with odd m + n, as (1, 2), get twice
        // the drive.
        driveSide[i] = static_cast<Real>(1.15 * gain * (drive + sx[3] * sy[3]) * rho);
        const double pl = sx[0] * sy[0] * rho;
        const double pr = sx[1] * sy[1] * rho;
        pickupL[i] = static_cast<Real>(pl);
        pickupR[i] = static_cast<Real>(pr);
        el += pl * pl;
        er += pr * pr;
    }
    // Evens out the two spring pickups while keeping their summed energy: el = 1 and er = 4 give a
    // target of 1.581 and gains of 1.581 and 0.791. Near-zero sums are skipped, as the gains would
    // blow up.
    if (topology == 1 && el > 1e-9 && er > 1e-9) {
        const double target = std::sqrt((el + er) / 2.0);
        const double sl = target / std::sqrt(el);
        const double sr = target / std::sqrt(er);
        for (int i = 0; i < kModes; ++i) {
            pickupL[i] = static_cast<Real>(pickupL[i] * sl);
            pickupR[i] = static_cast<Real>(pickupR[i] * sr);
        }
    }
    packKernelCoefficients();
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
        // Frozen drops both the mode's own decay and the finger damping, leaving the undamped
        // diagonal.
        if (frozen) {
            d = 1.0 / (1.0 + quarterT2 * w2);
        } else {
            const double finger = static_cast<double>(fingerDamping[i]);
            // Negative or non-finite finger damping counts as none, so it cannot push the
            // denominator below 1 or spread NaN.
            const double extra = std::isfinite(finger) && finger > 0.0 ? finger : 0.0;
            d = 1.0 / (1.0 + t * (static_cast<double>(decayRate[i]) + extra) + quarterT2 * w2);
        }
        invDiag[i] = static_cast<Real>(d);
        const double w = static_cast<double>(bandInjection[i]);
        // Sums D*w^2 over each band with the rounded D. Modes of a band are contiguous, the layout
        // computeBandEnergies also assumes.
        bandInjectionEnergy[i / kModesPerBand] += static_cast<double>(invDiag[i]) * w * w;
    }
    packKernelCoefficients();
}

// Mode i goes to block i / kTankKernelBlock, lane i % kTankKernelBlock. The blocks hold copies, so
// a change to any source array needs another pack to reach them.
template <typename Real>
void MechanicalResonatorTankT<Real>::packKernelCoefficients() {
    const double h = 0.5 * static_cast<double>(static_cast<float>(timeStep));
    for (int i = 0; i < kModes; ++i) {
        TankModeBlock& b = modeBlocks[i / kTankKernelBlock];
        const int k = i % kTankKernelBlock;
        // When frozen changes, refreshPrecomputedDiagonal must run rather than this method alone:
        // with a damped D the frozen formula would turn the damping into extra stiffness.
        const double d = static_cast<double>(invDiag[i]);
        const double w = static_cast<double>(bandInjection[i]);
        // Frozen, h*w^2 equals (1 - D)/(h D); formed from the stored D that way
        // the undamped step keeps energy however D was rounded.
        const double stiff = frozen ? (1.0 - d) / (h * d) : h * static_cast<double>(modeOmegaSq[i]);
        b.invDiag[k] = invDiag[i];
        b.stiffness[k] = static_cast<float>(stiff);
        b.tension[k] = tensionWeight[i];
        b.injectionD[k] = static_cast<float>(d * w);
        b.driveMid[k] = driveMid[i];
        b.driveSide[k] = driveSide[i];
        b.pickupL[k] = pickupL[i];
        b.pickupR[k] = pickupR[i];
    }
}

// Sums kinetic and potential energy per band at unit mass: v = 2, q = 1 and a squared frequency of
// 9 add 6.5. The caller supplies room for kBands values.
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

// The member bodies live in this source file, so this instantiation is what other translation
// units link against. Another Real would need its own line and would have to pass the size check
// in configureTopology.
template class MechanicalResonatorTankT<float>;

}  // namespace varnholt::dsp
