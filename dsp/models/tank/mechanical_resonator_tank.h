// The reverberator: 1024 damped modal oscillators standing for a quad-filament
// helical spring or a steel plate, coupled non-linearly through a four-band
// tension cascade. Mode arrays are float (structure of arrays, cache-line
// aligned); scalar work is double. Only instantiated for float.
#pragma once

#include <cstdint>

#include "dsp/engine/engine_params.h"
#include "dsp/models/tank/fitted_acoustic_profile.h"
#include "dsp/models/tank/quad_dispersive_chirp_chain_160.h"
#include "dsp/models/tank/tank_kernel_isa.h"
#include "dsp/models/tank/tank_mode_kernels.h"
#include "dsp/models/tank/tank_mode_table.h"

namespace varnholt::dsp {

template <typename Real>
class MechanicalResonatorTankT {
public:
    static constexpr int kModes = 1024;
    static constexpr int kBands = 4;
    static constexpr int kModesPerBand = 256;
    static constexpr int kBowModes = 48;
    static constexpr int kProbeModes = 48;
    static constexpr int kProbeCells = 16;
    static constexpr int kEchoSize = 16384;
    static constexpr int kWaveGridSize = 256;
    static constexpr int kHalfPageBytes = 2048;
    static constexpr int kChainPagePadBytes = 4096 - 2432;

    explicit MechanicalResonatorTankT(double sampleRate = 48000.0);

    // Sets up every mode table for a topology; keeps the modal state. Copies
    // the table prepareForSampleRate built (it only builds one itself when the
    // rate or the profiles changed behind the tank's back).
    void configureTopology(TankTopology topology, double decaySeconds, bool lossless);
    void updateDecayAndTilt(double decaySeconds, double tilt);
    void updateSpatialCoupling();
    // invDiag and bandInjectionEnergy from the damping, the finger and the freeze flag.
    void refreshPrecomputedDiagonal();

    void processSampleMidSide(double mid, double side, double tension, double& left,
                              double& right);

    // First pass over one band (the bow applies only to band 0). Fills the
    // predicted mean velocities of the band into scratch[firstMode...].
    void pass1BandKernel(int32_t firstMode, bool bowApplies, float bowForce, bool strikeApplies,
                         float strikeLevel, bool sidePresent, float mid, float side, float h,
                         float tensionCoeff, float injectionCoeff, float* scratch, double& s1,
                         double& s2, double& s3, double& s4);

    // Strike and finger tables of the gestures, from the tables built with the
    // modes: a crash copies its table, a pluck and a finger take the mode
    // shapes at their point by sine recurrences. The finger refreshes invDiag.
    void loadCrashShape();
    void loadPluckShape(double x, double y);
    void loadFingerDamping(bool down, double x, double y, double strength);

    // 256 display values: a 16 x 16 grid (row-major, row along y) for the plate,
    // 256 points along the spring otherwise.
    void sampleWaveFieldGrid256(float* out) const;

    // The constructor's rate sequence: rate, both profiles, chain, the mode
    // tables of both topologies (unless they were built for exactly this rate
    // and these fits), modes, cleared state. Not for the audio thread.
    void prepareForSampleRate(double newSampleRate);
    // Zeroes the modal state, cascade variables, counter, strike, bow, echo and chain states.
    void clearDynamicState();
    // Sum of 0.5*(v^2 + w^2 q^2) per band, in double.
    void computeBandEnergies(double energy[kBands]) const;

    // Kernel selection; Avx2Fma is refused (false) on processors without it.
    bool selectKernelIsa(TankKernelIsa isa);
    TankKernelIsa kernelIsa() const { return activeIsa; }

    // How many topology tables were built so far: prepareForSampleRate at a
    // new rate builds two; a routing change after it builds none.
    int32_t modeTableBuilds() const { return tableBuildCount; }

    // Members in declaration order. Each float mode array is followed by one
    // cache line of padding: arrays of exactly 4 KiB would otherwise all map to
    // the same level-1 cache sets and evict each other inside the passes. The
    // velocities start half a page after the displacements (modulo 4 KiB):
    // the passes store one while loading the other a few modes on, and
    // addresses that agree in their low 12 bits would make such loads wait
    // on the stores.
    double sampleRate = 48000.0;
    double timeStep = 1.0 / 48000.0;
    int32_t topology = 2;
    double decaySeconds = 2.8;
    double tilt = 0.0;
    bool lossless = false;
    bool frozen = false;
    int32_t sampleCounter = 0;
    double cachedTension = -1.0;
    double cascadeA[4][4] = {};
    double cascadeB[4][4] = {};
    FittedAcousticProfile plateProfile;
    FittedAcousticProfile springProfile;
    alignas(64) int32_t modeM[kModes] = {};
    alignas(64) int32_t modeN[kModes] = {};
    alignas(64) double modeFreqHz[kModes] = {};
    alignas(64) double baseDamping[kModes] = {};
    alignas(64) double hfDampingWeight[kModes] = {};
    alignas(64) double tiltWeight[kModes] = {};
    alignas(64) Real modeOmega[kModes] = {};
    unsigned char cachePad0[64] = {};
    alignas(64) Real modeOmegaSq[kModes] = {};
    unsigned char cachePad1[64] = {};
    alignas(64) Real tensionWeight[kModes] = {};
    unsigned char cachePad2[64] = {};
    alignas(64) Real bandInjection[kModes] = {};
    unsigned char cachePad3[64] = {};
    alignas(64) Real decayRate[kModes] = {};
    unsigned char cachePad4[64] = {};
    alignas(64) Real fingerDamping[kModes] = {};
    unsigned char cachePad5[64] = {};
    alignas(64) Real invDiag[kModes] = {};
    unsigned char cachePad6[64] = {};
    alignas(64) Real driveMid[kModes] = {};
    unsigned char cachePad7[64] = {};
    alignas(64) Real driveSide[kModes] = {};
    unsigned char cachePad8[64] = {};
    alignas(64) Real pickupL[kModes] = {};
    unsigned char cachePad9[64] = {};
    alignas(64) Real pickupR[kModes] = {};
    unsigned char cachePad10[64] = {};
    alignas(64) Real modeDisplacement[kModes] = {};
    unsigned char cachePad11[kHalfPageBytes] = {};
    alignas(64) Real modeVelocity[kModes] = {};
    unsigned char cachePad12[64] = {};
    double cascadeZ[4] = {};
    double bandInjectionEnergy[4] = {};
    double pickupPos[4] = {0.68, 0.34, 0.32, 0.71};
    bool fingerActive = false;
    double fingerPos[2] = {0.5, 0.5};
    double fingerStrength = 35.0;
    alignas(64) Real strikeShape[kModes] = {};
    unsigned char cachePad13[64] = {};
    double strikePhase = 1.0;
    double strikeStep = 0.0;
    double strikeAmp = 0.0;
    alignas(64) Real bowShape[kBowModes] = {};
    bool bowActive = false;
    double bowPos[2] = {0.5, 0.5};
    double bowTarget[2] = {0.5, 0.5};
    double bowLevel = 0.0;
    QuadDispersiveChirpChain160 chirpChain;
    // The chain's arrays a page apart made it 2432 bytes longer modulo a page;
    // this pad gives them back, so that the members after it, the passes'
    // coefficient blocks among them, keep their places modulo a page.
    unsigned char chainPagePad[kChainPagePadBytes] = {};
    alignas(64) Real echoL[kEchoSize] = {};
    alignas(64) Real echoR[kEchoSize] = {};
    int32_t echoWrite = 0;
    int32_t echoLength[4] = {512, 540, 610, 632};
    int32_t probeMode[kProbeModes] = {};
    Real probeSinX[kProbeModes][kProbeCells] = {};
    Real probeSinY[kProbeModes][kProbeCells] = {};

private:
    static constexpr int kSineSeriesLength = 512;

    void rebuildRateCaches();
    // The kernels' folded coefficients from invDiag, the mode tables and the couplings.
    void packKernelCoefficients();
    const TankModeTable& freshModeTable(bool spring);
    const TankModeTable& activeModeTable() const { return modeTables[topology == 1 ? 0 : 1]; }
    // sin(m pi x) and sin(n pi y) of every mode into out; false when an index
    // is beyond the series (the caller then takes the library sine).
    bool modeSinesAt(double x, double y, double* sx, double* sy) const;
    void recoverFromNonFiniteState();
    void rebuildAuxiliaryPieces();
    // The bow's mode shapes at its point into bowShape and its friction force
    // (zero where not finite). Out of line: its sine tables would otherwise
    // make every sample's frame large and save registers the bowless samples
    // never need.
    [[gnu::noinline]] double bowFrictionForce();

    // The first pass's scratch for the second: the predicted mean velocities
    // and D*c*q. Placed in scratchArea a quarter and three quarters of a page
    // after the displacements (modulo 4 KiB), away from the state the passes
    // load while they store (see cachePad11); scratchBase is where the
    // velocities start, the same for every tank.
    static constexpr int kPageFloats = 1024;
    static constexpr int kScratchFloats = kPageFloats + kPageFloats + kPageFloats / 2 + kModes;
    Real* predictedVelocity() { return scratchArea + scratchBase; }
    Real* tensionDisplacement() { return scratchArea + scratchBase + kPageFloats + kPageFloats / 2; }
    alignas(64) Real scratchArea[kScratchFloats] = {};
    int32_t scratchBase = 0;
    // The kernels' coefficients of all modes.
    alignas(64) TankModeBlock modeBlocks[kModes / kTankKernelBlock] = {};
    // Bow friction weight 0.48/(1 + (f/620)^2.2) of the bowed modes, zero for
    // the odd modes above index 12 that the bow never drives.
    double bowWeight[kBowModes] = {};
    int32_t bowMaxIndex = 1;  // largest m or n among the bowed modes
    // h*sqrt(2 s) and h*sqrt(s) for the current cascade and time step.
    double cascadeH = 0.0;
    double auxScaleA = 0.0;
    double auxScaleB = 0.0;
    // Roll-off of the spatial coupling per mode, from the active table.
    double modeRollOff[kModes] = {};
    int32_t maxModeM = 1;
    int32_t maxModeN = 1;
    // sin(k*pi*x) series of the two pickups and the two drive points.
    double spatialSines[8][kSineSeriesLength] = {};
    // [0] spring, [1] plate.
    TankModeTable modeTables[2] = {};
    float bandInjectionPattern[kModes] = {};
    int32_t tableBuildCount = 0;
    double bowGlideCoeff = 0.0;
    double bowLevelCoeff = 0.0;
    const TankModeKernels* kernels = nullptr;
    TankKernelIsa activeIsa = TankKernelIsa::Baseline;
};

using MechanicalResonatorTank = MechanicalResonatorTankT<float>;

}  // namespace varnholt::dsp
