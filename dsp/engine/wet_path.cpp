// The two wet paths: the tank path (pre-delay, mid/side with feedback
// injection, oversampled preamp on the mid, tank, tone filter) and the pure
// circuit path (both channels through the oversampled preamp and tone filter).
#include <cmath>

#include "dsp/common/numeric.h"
#include "dsp/engine/varnholt_engine.h"
#include "dsp/engine/varnholt_engine_working.h"
#include "dsp/engine/wet_path_stages.h"
#include "dsp/models/circuit/circuit_lanes.h"
#include "dsp/models/circuit/drive_channel_pair.h"

namespace varnholt::dsp {
namespace {

// Share of the feedback tap injected into the tank, per tank type.
constexpr double kSpringFeedbackInjection = 0.030624999999999996;
constexpr double kPlateFeedbackInjection = 0.07424242424242423;
constexpr double kFeedbackThreshold = 1e-7;
constexpr double kSideThreshold = 1e-9;

// One host sample into its n = 1, 2 or 4 oversampled samples and back.
template <class Oversampler>
void upsampleBy(Oversampler& o, int n, double x, double* u) noexcept {
    if (n == 4)
        o.upsample4(x, u);
    else if (n == 2)
        o.upsample2(x, u);
    else
        u[0] = x;
}

template <class Oversampler>
double downsampleBy(Oversampler& o, int n, const double* y) noexcept {
    return n == 4 ? o.downsample4(y) : (n == 2 ? o.downsample2(y) : y[0]);
}

// Both channels of the zero-latency oversamplers at once.
void upsamplePairBy(ZeroLatencyOversampler4x& l, ZeroLatencyOversampler4x& r, int n, double xL, double xR,
                    double* uL, double* uR) noexcept {
    lanes::Pair u[4];
    const lanes::Pair x = {xL, xR};
    if (n == 4)
        ZeroLatencyOversampler4x::upsample4Pair(l, r, x, u);
    else if (n == 2)
        ZeroLatencyOversampler4x::upsample2Pair(l, r, x, u);
    else
        u[0] = x;
    for (int k = 0; k < n; ++k) {
        uL[k] = u[k][0];
        uR[k] = u[k][1];
    }
}

lanes::Pair downsamplePairBy(ZeroLatencyOversampler4x& l, ZeroLatencyOversampler4x& r, int n, const double* yL,
                             const double* yR) noexcept {
    lanes::Pair y[4];
    for (int k = 0; k < n; ++k) y[k] = lanes::Pair{yL[k], yR[k]};
    if (n == 4) return ZeroLatencyOversampler4x::downsample4Pair(l, r, y);
    if (n == 2) return ZeroLatencyOversampler4x::downsample2Pair(l, r, y);
    return y[0];
}

}  // namespace

// Inline: both callers are below, and a call would pass the two values through memory.
inline void VarnholtEngine::applyLowCutAndWidth(double& l, double& r, double lowCutHz,
                                         double width) noexcept {
    applyWetLowCut(l, r, lowCutHz, lowCutL, lowCutR);
    feedbackStateL = l;
    feedbackStateR = r;
    applyStereoWidth(l, r, width, widthSideLowpass);
}

void VarnholtEngine::processTankPath(double xL, double xR, const Working& w, double& wetL,
                                     double& wetR) noexcept {
    const double z = w.freezeGain;
    const double g = w.driveGain;
    const double h = w.ironField;

    // Feedback tap of the previous sample; the diode bridge's oscillator
    // modulates it while that circuit is selected.
    double fbL = 0.0, fbR = 0.0;
    if (w.feedback > kFeedbackThreshold) {
        double sL = feedbackStateL;
        double sR = feedbackStateR;
        if (driveChannelL.circuit == 2)
            sL = driveChannelL.diodeBridge.stepChaosFeedback(sL, w.feedback, invSampleRate);
        if (driveChannelR.circuit == 2)
            sR = driveChannelR.diodeBridge.stepChaosFeedback(sR, w.feedback, invSampleRate);
        const lanes::Pair fb = lanes::tanhPade(lanes::Pair{sL, sR} * w.feedback);
        fbL = fb[0];
        fbR = fb[1];
    }

    double pL = 0.0, pR = 0.0;
    preDelay.process(xL * z, xR * z, pL, pR, [this] { return desiredPreDelaySamples(); });

    const double kf = appliedTopology == 1 ? kSpringFeedbackInjection : kPlateFeedbackInjection;
    const double mid = 0.5 * (pL + pR) + z * kf * (fbL + fbR);
    const double side = 0.5 * (pL - pR) + z * kf * (fbL - fbR);

    // The mid's oversampled samples go through the drive channel as one run,
    // which overlaps each sample's circuit stage with the core of the one before.
    double u[4];
    const int n = oversampleFactor == 4 ? 4 : (oversampleFactor == 2 ? 2 : 1);
    if (appliedZeroLatency)
        upsampleBy(zeroLatencyL, n, mid, u);
    else
        upsampleBy(oversamplerL, n, mid, u);
    for (int k = 0; k < n; ++k) u[k] *= g;
    driveChannelL.processOversampledRun(u, u, n, h);
    double m = appliedZeroLatency ? downsampleBy(zeroLatencyL, n, u) : downsampleBy(oversamplerL, n, u);

    if (w.freezeGated) m = 0.0;
    double s = 0.0;
    if (std::fabs(side) > kSideThreshold && !w.freezeGated)
        s = 0.92 * sideClipper.process(side * g * 0.85);

    tankInputMid = m;
    tankInputSide = s;
    double tL = 0.0, tR = 0.0;
    tank.processSampleMidSide(m, s, w.tension, tL, tR);

    // Both channels' tone filters and clippers run side by side in one
    // register; each channel's values are those of its own scalar calls.
    if (oversampleFactor == 4 && toneFilterAt2x) {
        toneFilter2xL.updateCoefficients(w.cutoffHz, w.resonance);
        toneFilter2xR.copyCoefficientsFrom(toneFilter2xL);
        lanes::Pair a, b;
        IirHalfbandStage<6>::upsamplePair(toneUpDown2xL, toneUpDown2xR, lanes::Pair{tL, tR}, a, b);
        a = processZdfPairPrecomputed(toneFilter2xL, toneFilter2xR, a, w.morph);
        b = processZdfPairPrecomputed(toneFilter2xL, toneFilter2xR, b, w.morph);
        const lanes::Pair t = IirHalfbandStage<6>::downsamplePair(toneUpDown2xL, toneUpDown2xR, a, b);
        tL = t[0];
        tR = t[1];
    } else {
        toneFilterL.updateCoefficients(w.cutoffHz, w.resonance);
        toneFilterR.copyCoefficientsFrom(toneFilterL);
        const lanes::Pair t = processZdfPairPrecomputed(toneFilterL, toneFilterR, lanes::Pair{tL, tR}, w.morph);
        tL = t[0];
        tR = t[1];
    }

    applyLowCutAndWidth(tL, tR, w.lowCutHz, w.width);
    const lanes::Pair y = AdaaSoftClipper::processPair(outClipperL, outClipperR, lanes::Pair{tL, tR});
    wetL = y[0];
    wetR = y[1];
}

void VarnholtEngine::processCircuitPath(double xL, double xR, const Working& w, double& wetL,
                                        double& wetR) noexcept {
    const double g = w.driveGain;
    const double h = w.ironField;
    const double mu = w.morph;
    circuitToneFilterL.updateCoefficients(w.cutoffHz, w.resonance);
    circuitToneFilterR.copyCoefficientsFrom(circuitToneFilterL);

    // Both channels' oversampled samples go through the drive channels as
    // one pair; the tone filters and soft clip follow per channel.
    double uL[4], uR[4], yL[4], yR[4];
    const int n = oversampleFactor == 4 ? 4 : (oversampleFactor == 2 ? 2 : 1);
    if (appliedZeroLatency) {
        upsamplePairBy(zeroLatencyL, zeroLatencyR, n, xL, xR, uL, uR);
    } else {
        upsampleBy(oversamplerL, n, xL, uL);
        upsampleBy(oversamplerR, n, xR, uR);
    }
    for (int k = 0; k < n; ++k) {
        uL[k] *= g;
        uR[k] *= g;
    }
    processDriveChannelPair(driveChannelL, driveChannelR, uL, uR, yL, yR, n, h);
    // The tone filters and the soft clip take both channels in one vector:
    // same operations per channel, half the divisions.
    for (int k = 0; k < n; ++k) {
        const lanes::Pair f =
            processZdfPairPrecomputed(circuitToneFilterL, circuitToneFilterR, lanes::Pair{yL[k], yR[k]}, mu);
        const lanes::Pair c = 1.8 * lanes::tanhPade(f / 1.8);
        yL[k] = c[0];
        yR[k] = c[1];
    }

    double l, r;
    if (appliedZeroLatency) {
        const lanes::Pair d = downsamplePairBy(zeroLatencyL, zeroLatencyR, n, yL, yR);
        l = d[0];
        r = d[1];
    } else {
        l = downsampleBy(oversamplerL, n, yL);
        r = downsampleBy(oversamplerR, n, yR);
    }

    applyLowCutAndWidth(l, r, w.lowCutHz, w.width);
    wetL = l;
    wetR = r;
}

void VarnholtEngine::recoverWetPath() noexcept {
    // A non-finite value inside the loop would otherwise circulate for good:
    // clear everything it can live in and start the wet signal from silence.
    ++wetPathRecoveries;
    clearOversamplers();
    driveChannelL.reset();
    driveChannelR.reset();
    tank.clearDynamicState();
    tank.cachedTension = -1.0;
    clearWetFilterStates();
    for (NonLinearZdfFilter* f : {&toneFilterL, &toneFilterR, &toneFilter2xL, &toneFilter2xR,
                                  &circuitToneFilterL, &circuitToneFilterR}) {
        f->keyCutoffHz = -1.0;
        f->keyResonance = -1.0;
    }
    feedbackStateL = feedbackStateR = 0.0;
    tankInputMid = tankInputSide = 0.0;
}

}  // namespace varnholt::dsp
