// The per-sample block loop: smoothing, modulation, dry path, wet path, mix,
// loudness match, trim, limiter, click-free transition, meters, snapshot.
#include <cmath>

#include "dsp/engine/denormal_flush_scope.h"
#include "dsp/engine/modulation_matrix.h"
#include "dsp/engine/varnholt_engine.h"
#include "dsp/engine/varnholt_engine_working.h"
#include "dsp/engine/wet_path_stages.h"

namespace varnholt::dsp {
namespace {

// Input beyond this magnitude (about +36 dBFS) is taken as a fault of the
// caller, not as signal; it is held there so that no stage can overflow.
constexpr double kInputCeiling = 64.0;
// The limiter's ceiling; the declick fade is kept inside it as well.
constexpr double kOutputCeiling = 1.95;

double conditionedInput(float x) noexcept {
    if (!std::isfinite(x)) return 0.0;
    const double v = x;
    return v > kInputCeiling ? kInputCeiling : (v < -kInputCeiling ? -kInputCeiling : v);
}

// Non-finite samples are left out so that a meter can never get stuck.
float peakOf(float peak, float x) noexcept {
    const float a = std::fabs(x);
    return a > peak && std::isfinite(a) ? a : peak;
}

}  // namespace

void VarnholtEngine::processBlock(const float* inL, const float* inR, float* outL, float* outR,
                                  int numSamples) noexcept {
    if (outL == nullptr || outR == nullptr || numSamples < 1) return;
    DenormalFlushScope flushScope;

    const int topology = params.topology;
    const bool zeroLatency = params.zeroLatencyLiveMode;
    const bool autoGainOn = params.autoGainEnabled;
    const LfoWaveform lfoShape = static_cast<LfoWaveform>(params.lfoShape);
    ModulationSources mod;
    mod.envTarget = clampValue(params.envTarget, 0, 5);
    mod.lfoTarget = clampValue(params.lfoTarget, 0, 5);
    const int latency = latencySamples;
    const int factor = oversampleFactor;

    float peakInL = 0.0f, peakInR = 0.0f, peakOutL = 0.0f, peakOutR = 0.0f;
    ModulationNetAmounts net{};
    ModulationNetAmounts lastNet{};
    bool anyModulation = false;

    // A smoother only settles inside a block; once all of them have, every
    // step of this block returns the targets, so they are read once.
    const bool settled = allSmoothersSettled();
    Working settledW;
    double settledMix = 0.0, settledTrim = 0.0, settledLfoRate = 0.0;
    if (settled) {
        settledW.driveGain = driveGainSmoother.target;
        settledW.ironField = ironFieldSmoother.target;
        settledW.tension = tensionSmoother.target;
        settledW.cutoffHz = cutoffSmoother.target;
        settledW.resonance = resonanceSmoother.target;
        settledW.morph = morphSmoother.target;
        settledW.feedback = topology != 0 ? feedbackSmoother.target : 0.0;
        settledW.lowCutHz = lowCutSmoother.target;
        settledMix = mixSmoother.target;
        settledTrim = trimGainSmoother.target;
        mod.envDepth = envDepthSmoother.target;
        mod.lfoDepth = lfoDepthSmoother.target;
        settledLfoRate = lfoRateSmoother.target;
        settledW.width = widthSmoother.target;
        settledW.freezeGain = freezeGainSmoother.target;
        settledW.freezeGated = params.magneticFreeze && settledW.freezeGain < 1e-6;
    }

    // With both depths settled at zero the matrix reads neither source, so
    // the envelope's curve and a pure LFO shape are only evaluated where the
    // display reads them (the ring and the block end); the values are the same.
    const bool sourcesUnread =
        settled && !(std::fabs(mod.envDepth) > 1e-6) && !(std::fabs(mod.lfoDepth) > 1e-6);
    const bool lfoDeferred = sourcesUnread && MultiShapeModLfo::isPureShape(lfoShape);

    Working w;
    for (int i = 0; i < numSamples; ++i) {
        // 1. Input; every sample is read before the same index is written.
        const float fl = inL != nullptr ? inL[i] : 0.0f;
        const float fr = inR != nullptr ? inR[i] : fl;
        peakInL = peakOf(peakInL, fl);
        peakInR = peakOf(peakInR, fr);
        const double xL = conditionedInput(fl);
        const double xR = conditionedInput(fr);

        // 2. Smoothers, in fixed order. Settled, the wet path reads the
        // block's record in place; a stepped or modulated sample fills w.
        const Working* wp = &settledW;
        double mix = settledMix, trim = settledTrim, lfoRate = settledLfoRate;
        if (!settled) {
            wp = &w;
            w.driveGain = driveGainSmoother.step();
            w.ironField = ironFieldSmoother.step();
            w.tension = tensionSmoother.step();
            w.cutoffHz = cutoffSmoother.step();
            w.resonance = resonanceSmoother.step();
            w.morph = morphSmoother.step();
            w.feedback = topology != 0 ? feedbackSmoother.step() : 0.0;
            w.lowCutHz = lowCutSmoother.step();
            mix = mixSmoother.step();
            trim = trimGainSmoother.step();
            mod.envDepth = envDepthSmoother.step();
            mod.lfoDepth = lfoDepthSmoother.step();
            lfoRate = lfoRateSmoother.step();
            w.width = widthSmoother.step();
            w.freezeGain = freezeGainSmoother.step();
            w.freezeGated = params.magneticFreeze && w.freezeGain < 1e-6;
        }

        // 3. Modulation sources and matrix.
        if (sourcesUnread) {
            envelope.track(xL, xR);
            if (lfoDeferred)
                lfo.advance(lfoRate);
            else
                lfo.processSample(lfoRate, lfoShape);
        } else {
            mod.envValue = envelope.process(xL, xR);
            mod.lfoValue = lfo.processSample(lfoRate, lfoShape);
        }
        ModulationWorkingValues v;
        v.cutoffHz = wp->cutoffHz;
        v.driveGain = wp->driveGain;
        v.tension = wp->tension;
        v.feedback = wp->feedback;
        v.morph = wp->morph;
        v.wetGain = mix;
        if (applyModulationMatrix(mod, topology, maxFilterCutoffHz, v, net)) {
            lastNet = net;
            anyModulation = true;
            if (wp != &w) w = *wp;
            wp = &w;
            w.cutoffHz = v.cutoffHz;
            w.driveGain = v.driveGain;
            w.tension = v.tension;
            w.feedback = v.feedback;
            w.morph = v.morph;
        }
        const double wetGain = v.wetGain;

        // 4. Dry path, as late as (or phase-matched to) the wet path.
        double dL = xL, dR = xR;
        if (zeroLatency) {
            if (topology == 0) {
                if (factor == 4 || factor == 2) {
                    const lanes::Pair x = {xL, xR};
                    const lanes::Pair d = factor == 4
                                              ? ZeroLatencyOversampler4x::phaseAlign4xPair(dryAlignL, dryAlignR, x)
                                              : ZeroLatencyOversampler4x::phaseAlign2xPair(dryAlignL, dryAlignR, x);
                    dL = d[0];
                    dR = d[1];
                }
            }
        } else if (latency > 0) {
            const int wi = dryDelayIndex;
            dryDelayL[wi] = static_cast<float>(xL);
            dryDelayR[wi] = static_cast<float>(xR);
            const int ri = (wi - latency) & (kDryRingSize - 1);
            dL = dryDelayL[ri];
            dR = dryDelayR[ri];
            dryDelayIndex = (wi + 1) & (kDryRingSize - 1);
        }

        // 5. Wet path.
        double wL = 0.0, wR = 0.0;
        if (topology == 0)
            processCircuitPath(xL, xR, *wp, wL, wR);
        else
            processTankPath(xL, xR, *wp, wL, wR);
        if (!std::isfinite(wL) || !std::isfinite(wR)) {
            recoverWetPath();
            wL = wR = 0.0;
        }

        // 6. Display traces.
        const uint64_t c = sampleCounter++;
        if ((c & 15u) == 0u) {
            const MultiTopologyDriveChannel* ch = &driveChannelL;
            if (topology == 0 && std::fabs(driveChannelR.displayH()) > std::fabs(driveChannelL.displayH()))
                ch = &driveChannelR;
            bhRingH[bhRingIndex] = ch->displayH();
            bhRingB[bhRingIndex] = ch->displayB();
            bhRingIndex = (bhRingIndex + 1) & (kTraceRingSize - 1);
        }
        if ((c & 255u) == 0u) {
            if (sourcesUnread) {
                mod.envValue = envelope.shape();
                mod.lfoValue = lfoDeferred ? lfo.settle(lfoShape) : lfo.output;
            }
            modRingEnv[modRingIndex] = static_cast<float>(mod.envValue);
            modRingLfo[modRingIndex] = static_cast<float>(mod.lfoValue);
            modRingIndex = (modRingIndex + 1) & (kTraceRingSize - 1);
        }

        // 7. Mix: modulation of the mix moves the wet level only.
        double oL = (1.0 - mix) * dL + wetGain * wL;
        double oR = (1.0 - mix) * dR + wetGain * wR;

        // 8.-10. Loudness match, trim, limiter.
        if (autoGainOn) {
            autoGain.process(dL, dR, oL, oR);
            if (!std::isfinite(autoGain.gainCurrent)) autoGain.reset();
        }
        oL = limitOutput(oL * trim);
        oR = limitOutput(oR * trim);

        // 11. Click-free transition from the last output before a structural change.
        if (declickArmed) {
            declickOffset[0] = declickFrom[0] - static_cast<float>(oL);
            declickOffset[1] = declickFrom[1] - static_cast<float>(oR);
            declickRemaining = declickLength;
            declickArmed = false;
        }
        if (declickRemaining > 0) {
            const float fade = declickFade[declickRemaining];
            oL += static_cast<double>(fade * declickOffset[0]);
            oR += static_cast<double>(fade * declickOffset[1]);
            --declickRemaining;
            oL = clampValue(oL, -kOutputCeiling, kOutputCeiling);
            oR = clampValue(oR, -kOutputCeiling, kOutputCeiling);
        }

        // 12. Write.
        const float yL = std::fabs(oL) < 1e-20 || !std::isfinite(oL) ? 0.0f : static_cast<float>(oL);
        const float yR = std::fabs(oR) < 1e-20 || !std::isfinite(oR) ? 0.0f : static_cast<float>(oR);
        outL[i] = yL;
        outR[i] = yR;
        lastOutput[0] = yL;
        lastOutput[1] = yR;
        peakOutL = peakOf(peakOutL, yL);
        peakOutR = peakOf(peakOutR, yR);
    }

    // Meters decay once per call, whatever the block length.
    meterInL = std::fmax(0.88f * meterInL, peakInL);
    meterInR = std::fmax(0.88f * meterInR, peakInR);
    meterOutL = std::fmax(0.88f * meterOutL, peakOutL);
    meterOutR = std::fmax(0.88f * meterOutR, peakOutR);
    overallInputPeak = std::fmax(meterInL, meterInR);
    overallOutputPeak = std::fmax(meterOutL, meterOutR);
    if (sourcesUnread) envelope.shape();
    if (lfoDeferred) lfo.settle(lfoShape);
    lastEnvValue = static_cast<float>(envelope.envValue);
    lastLfoValue = static_cast<float>(lfo.output);
    for (int t = 0; t < 6; ++t)
        netModAmounts[t] = anyModulation ? static_cast<float>(lastNet[static_cast<size_t>(t)]) : 0.0f;

    if (static_cast<int64_t>(samplesSincePublish) + numSamples > 799) {
        samplesSincePublish = 0;
        publishTelemetrySnapshotOnAudioThread();
    } else {
        samplesSincePublish += numSamples;
    }
}

}  // namespace varnholt::dsp
