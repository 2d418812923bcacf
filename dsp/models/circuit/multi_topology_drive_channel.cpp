/*
 * Prepares, resets and runs one drive channel that holds three circuits, their shared filters and
 * an output transformer. prepare() derives the rate-dependent coefficients and clears the
 * memories, so it comes before processing and again after a rate change. reset() clears the
 * memories alone, and selectCircuit() switches circuit and alloy without clearing anything. Audio
 * then passes in blocks of up to four samples through a kernel built for AVX2/FMA or for the
 * baseline, and the channel object carries the state from block to block.
 */
#include "dsp/models/circuit/multi_topology_drive_channel.h"

#include <cmath>
#include <numbers>

#include "dsp/common/numeric.h"
#include "dsp/models/circuit/circuit_kernel_isa.h"
#include "dsp/models/circuit/drive_channel_kernel.h"
#include "dsp/models/circuit/drive_channel_pipeline.h"

namespace varnholt::dsp {

namespace {

// First-order lift with gain 1 at DC and t / A at Nyquist, where t is the prewarped pole and A the
// prewarped zero. At 192 kHz the pole sits at 72 kHz, so a 21.5 kHz zero gives about 2.41 / 0.367,
// or 6.6. Clears the section's memory as well.
void setLift(FirstOrderSection& s, double t, double zeroHz, double rate) noexcept {
    const double A = tanPade(std::numbers::pi * zeroHz / rate);
    const double b0 = (t / A) * (1.0 + A) / (1.0 + t);
    s.setCoefficients(b0, b0 * (A - 1.0) / (A + 1.0), (t - 1.0) / (t + 1.0));
    s.reset();
}

}  // namespace

// Zero, negative and infinite rates also take the 192000 default. The circuit choice survives,
// while the audio state is lost.
void MultiTopologyDriveChannel::prepare(double rate) noexcept {
    // A rate that is not a number falls back to the construction default;
    // very low ones would put the emphasis and shelf corners past Nyquist
    // and make those sections unstable, so 8 kHz is the floor.
    const double fs = !(rate > 0.0) || !std::isfinite(rate) ? 192000.0 : (rate < kMinSampleRate ? kMinSampleRate : rate);
    sampleRate = fs;

    pentode.sampleRate = fs;
    pentode.timeStep = 1.0 / fs;
    pentode.reset();
    triode.sampleRate = fs;
    triode.timeStep = 1.0 / fs;
    triode.reset();
    diodeBridge.prepare(fs);

    inputLowpass.prepare(fs);
    inputLowpass.setCutoff(21500.0);
    postStageLowpass.prepare(fs);
    postStageLowpass.setCutoff(22000.0);

    const double h = fs > 8000.0 ? fs : 8000.0;
    // One-pole coefficient for a 5 Hz corner, about 0.99984 at 192 kHz.
    dcBlockR = std::exp(-2.0 * std::numbers::pi * 5.0 / h);
    dcBlockY = 0.0;
    dcBlockX = 0.0;

    // Emphasis pair around 780 Hz: gain 1 at DC, 1/22 at high frequencies, and its inverse.
    const double m = std::tan(std::numbers::pi * 780.0 / fs);
    const double k = 1.0 / 22.0;
    preEmphasis.setCoefficients((m + k) / (m + 1.0), (m - k) / (m + 1.0), (m - 1.0) / (m + 1.0));
    deEmphasis.setCoefficients((m + 1.0) / (m + k), (m - 1.0) / (m + k), (m - k) / (m + k));
    preEmphasis.reset();
    deEmphasis.reset();
    preEmphasisTriodeZ = 0.0;
    deEmphasisTriodeZ = 0.0;

    // Pole and zeros stay at fixed fractions below Nyquist when the rate is low, which keeps their
    // tangents finite and positive.
    const double fP = std::fmax(2000.0, std::fmin(0.42 * fs, 72000.0));
    const double t = tanPade(std::numbers::pi * fP / fs);
    setLift(ultrasonicLift1, t, std::fmin(0.45 * fs, 21500.0), fs);
    setLift(ultrasonicLift2, t, std::fmin(0.45 * fs, 22000.0), fs);
    setLift(ultrasonicLift3, t, std::fmin(0.45 * fs, 22000.0), fs);

    // Low shelf from the ratio of two time constants, 0.042 s over 0.01 s.
    const double p = 0.01 / (0.01 + 1.0 / h);
    const double q = 0.042 / (0.042 + 1.0 / h);
    // The zero lies at p and the pole at q, as q / p times p is q. Gain is 0.042 / 0.01 = 4.2 at
    // DC and close to 1 at high frequencies.
    lowShelf.setCoefficients(q / p, -q, -q);
    lowShelf.reset();

    triodeHpY = 0.0;
    triodeHpX = 0.0;

    // The rate must be set before configureAlloy, which derives the shelves from it. Reconfiguring
    // with the held alloy refreshes them even when circuit is outside 0..2 and the last line below
    // does nothing.
    transformer.sampleRate = fs;
    transformer.configureAlloy(transformer.alloy);
    transformer.clearState();
    if (circuit >= 0 && circuit <= 2) transformer.configureAlloy(alloyForCircuit(circuit));
}

// Keeps the sample rate, coefficients, circuit and alloy.
void MultiTopologyDriveChannel::reset() noexcept {
    pentode.reset();
    triode.reset();
    diodeBridge.clearState();
    inputLowpass.reset();
    postStageLowpass.reset();
    transformer.clearState();
    ultrasonicLift1.reset();
    ultrasonicLift2.reset();
    ultrasonicLift3.reset();
    lowShelf.reset();
    triodeHpY = 0.0;
    triodeHpX = 0.0;
    dcBlockY = 0.0;
    dcBlockX = 0.0;
    preEmphasis.reset();
    deEmphasis.reset();
    preEmphasisTriodeZ = 0.0;
    deEmphasisTriodeZ = 0.0;
}

// A number outside 0..2 is stored, but the transformer keeps its present alloy instead of taking
// the default. The magnetization carries over, clamped to the new saturation: 300000 under circuit
// 1 becomes 285000 under circuit 0.
void MultiTopologyDriveChannel::selectCircuit(int32_t newCircuit) noexcept {
    circuit = newCircuit;
    if (newCircuit >= 0 && newCircuit <= 2) transformer.configureAlloy(alloyForCircuit(newCircuit));
}

namespace {

// Up to four samples, one host sample's worth at 4x.
VURU_CIRCUIT_INLINE void runKernel(MultiTopologyDriveChannel& ch, const double* x, double* y, int n,
                                   double ironField) noexcept {
    double u[4], v[4];  // local, see runPipelined
    // n must not exceed 4, the size of the local arrays. The whole block is read before y is
    // written, so x and y may be the same buffer.
    for (int i = 0; i < n; ++i) u[i] = x[i];
    circuit_kernels::driveChannelRun(ch, ch, u, v, n, ironField);
    for (int i = 0; i < n; ++i) y[i] = v[i];
}

void runBaseline(MultiTopologyDriveChannel& ch, const double* x, double* y, int n, double ironField) noexcept {
    runKernel(ch, x, y, n, ironField);
}

#if VURU_CIRCUIT_HAS_AVX2_KERNELS
VURU_CIRCUIT_AVX2_FMA void runAvx2(MultiTopologyDriveChannel& ch, const double* x, double* y, int n,
                                   double ironField) noexcept {
    runKernel(ch, x, y, n, ironField);
}
#endif

}  // namespace

void MultiTopologyDriveChannel::processOversampledRun(const double* x, double* y, int n, double ironField) noexcept {
    if (!std::isfinite(ironField)) ironField = 0.0;
    // A run of 10 samples is cut into 4, 4 and 2; n of 0 or less does nothing.
    for (int i = 0; i < n; i += 4) {
        const int m = n - i < 4 ? n - i : 4;
#if VURU_CIRCUIT_HAS_AVX2_KERNELS
        if (circuit_isa::useAvx2Fma()) {
            runAvx2(*this, x + i, y + i, m, ironField);
            continue;
        }
#endif
        runBaseline(*this, x + i, y + i, m, ironField);
    }
}

double MultiTopologyDriveChannel::processOversampledSample(double x, double ironField) noexcept {
    double y = 0.0;
    processOversampledRun(&x, &y, 1, ironField);
    return y;
}

}  // namespace varnholt::dsp
