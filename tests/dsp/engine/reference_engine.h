// A plain, sample-by-sample model of the engine's block flow and both wet
// paths, for the wiring tests. It uses the drive channels, the tank and the
// oversamplers as black boxes (they have their own tests) and builds
// everything around them anew: smoothing, modulation, dry path, pre-delay,
// feedback, side saturation, tone filters, low cut, width, mix, loudness
// match, trim, limiter and the click-free transition. Slow on purpose.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>

#include "dsp/engine/engine_params.h"
#include "dsp/engine/oversampler_4x.h"
#include "dsp/engine/zero_latency_oversampler_4x.h"
#include "dsp/models/circuit/multi_topology_drive_channel.h"
#include "dsp/models/tank/mechanical_resonator_tank.h"
#include "tests/dsp/engine/reference_modulation.h"
#include "tests/dsp/engine/reference_stages.h"

namespace varnholt::dsp::reference {

// Parameters enter through applyParams and audio through processBlock. For each sample the
// smoothers, envelope and LFO are stepped, the modulated working values are formed, the dry signal
// is aligned with the wet one, and either circuitPath (topology 0) or tankPath makes the wet
// signal. Mix, loudness match, trim, limiter and click-free fade follow in that order. The
// applied... members hold what the sub-models are set to now, which is how applyParams tells what
// changed; on its first call everything counts as changed.
class ReferenceEngine {
public:
    explicit ReferenceEngine(double rate) : tank(std::make_unique<MechanicalResonatorTankT<float>>(rate)) {
        fs = clampTo(rate, 8000.0, 384000.0);
        maxCutoff = std::fmin(0.44 * fs, 20500.0);
        // Rates of 48 kHz at 4x and 96 kHz at 2x both run the drive at 192 kHz; above 120 kHz
        // nothing is oversampled.
        factor = fs <= 60000.0 ? 4 : (fs <= 120000.0 ? 2 : 1);
        latency = factor == 4 ? 114 : (factor == 2 ? 95 : 0);
        const double R = fs * factor;
        for (MultiTopologyDriveChannel* c : {&chL, &chR}) {
            c->prepare(R);
            c->selectCircuit(p.driveCircuit);
        }
        tank->prepareForSampleRate(fs);
        tone.prepare(fs);
        toneR.prepare(fs);
        tone2x.prepare(2.0 * fs);
        tone2xR.prepare(2.0 * fs);
        circuitTone.prepare(R);
        circuitToneR.prepare(R);
        lowCutL.prepare(fs);
        lowCutR.prepare(fs);
        widthLp.prepare(fs);
        loudness.prepare(fs);
        env.prepare(fs);
        env.setTimes(p.envAttackMs, p.envReleaseMs);
        lfo.prepare(fs);
        // In the order of the enum that starts with kDrive: 0.012 belongs to tension, 0.015 to the
        // LFO rate and 0.018 to the freeze gate. A change in the enum's order must be repeated
        // here and in forTargets.
        const double times[15] = {0.010, 0.010, 0.012, 0.010, 0.010, 0.010, 0.010, 0.010,
                                  0.010, 0.010, 0.010, 0.010, 0.015, 0.010, 0.018};
        for (int i = 0; i < 15; ++i) sm[i].setTime(times[i], fs);
        // Ten milliseconds: 480 samples at 48 kHz, 80 at the lowest rate of 8 kHz.
        declickLength = std::max(64, static_cast<int>(0.01 * fs));
        preDelay.prepare(fs, desiredPreDelay());
        appliedTopology = p.topology;
        appliedCircuit = p.driveCircuit;
        appliedZeroLatency = p.zeroLatencyLiveMode;
        appliedDecay = p.decaySeconds;
        appliedTilt = p.hfDampingTilt;
        tank->configureTopology(static_cast<TankTopology>(p.topology), p.decaySeconds, false);
        tank->updateDecayAndTilt(p.decaySeconds, p.hfDampingTilt);
        const double pick[4] = {0.68, 0.34, 0.32, 0.71};
        for (int i = 0; i < 4; ++i) tank->pickupPos[i] = static_cast<float>(pick[i]);
        tank->updateSpatialCoupling();
        // Puts the smoothers on the targets of the default parameters, so that they do not glide
        // before the first applyParams.
        forTargets([](Smoother& s, double v) { s.snap(v); });
    }

    // Depends on the rate alone, so it stays the same in zero latency mode, where the dry ring is
    // not used.
    int latencySamples() const { return latency; }
    const MechanicalResonatorTankT<float>& tankModel() const { return *tank; }
    double feedbackTapL() const { return fbStateL; }
    double feedbackTapR() const { return fbStateR; }

    // Takes over a new record between blocks: parts whose setting changed are reconfigured or
    // cleared, and a fade is armed if that could click. With `jump` the smoothers snap to the new
    // targets, otherwise they glide. The record must be stored in `p` before the later steps,
    // because desiredPreDelay and forTargets read it from there.
    void applyParams(const VarnholtParams& r, bool jump) {
        bool topoChanged = true, circuitChanged = true, zlChanged = true, decayChanged = true;
        bool active = false;
        if (hasParams) {
            topoChanged = r.topology != appliedTopology;
            circuitChanged = r.driveCircuit != appliedCircuit;
            zlChanged = r.zeroLatencyLiveMode != appliedZeroLatency;
            // Compared with the values last sent to the tank, not with the previous record, so
            // that a slow drift in steps below 1e-4 adds up until it passes the threshold.
            decayChanged = std::fabs(r.decaySeconds - appliedDecay) > 1e-4 ||
                           std::fabs(r.hfDampingTilt - appliedTilt) > 1e-4;
            // The peak is tested besides the last sample because a loud signal may just be
            // crossing zero at the block's end.
            active = std::fabs(lastOut[0]) > 1e-5f || std::fabs(lastOut[1]) > 1e-5f ||
                     outputPeak > 1e-4f;
        }
        p = r;
        hasParams = true;
        env.setTimes(p.envAttackMs, p.envReleaseMs);
        if (circuitChanged) {
            appliedCircuit = p.driveCircuit;
            chL.selectCircuit(p.driveCircuit);
            chR.selectCircuit(p.driveCircuit);
        }
        if (topoChanged) {
            appliedTopology = p.topology;
            // Recorded here as well, so that the next call does not take the same decay and tilt
            // for a change.
            appliedDecay = p.decaySeconds;
            appliedTilt = p.hfDampingTilt;
            tank->configureTopology(static_cast<TankTopology>(p.topology), p.decaySeconds, false);
            tank->updateDecayAndTilt(p.decaySeconds, p.hfDampingTilt);
            for (ToneFilter* f : {&tone, &toneR, &tone2x, &tone2xR, &circuitTone, &circuitToneR})
                f->clearStates();
            up2xL.clear();
            up2xR.clear();
        } else if (decayChanged) {
            appliedDecay = p.decaySeconds;
            appliedTilt = p.hfDampingTilt;
            tank->updateDecayAndTilt(p.decaySeconds, p.hfDampingTilt);
        }
        if (p.magneticFreeze != tank->frozen) {
            tank->frozen = p.magneticFreeze;
            tank->refreshPrecomputedDiagonal();
        }
        // Both oversampler families, the aligners and the dry ring are emptied, so that a mode
        // does not start with samples left from its last use.
        if (zlChanged) {
            appliedZeroLatency = p.zeroLatencyLiveMode;
            linL.reset();
            linR.reset();
            zlL.reset();
            zlR.reset();
            alignL.reset();
            alignR.reset();
            for (int i = 0; i < 256; ++i) dryRingL[i] = dryRingR[i] = 0.0f;
        }
        // Hysteresis keeps the tone filter from flipping between rates. It goes to 2x above 5800
        // Hz with resonance above 0.42 and returns only below 4800 Hz or below 0.3; at 5000 Hz and
        // 0.35 it stays at the rate it has. The record's values decide, not the smoothed or
        // modulated ones.
        const bool want2x = at2x ? (p.filterCutoffHz >= 4800.0 && p.filterResonance >= 0.3)
                                 : (p.filterCutoffHz > 5800.0 && p.filterResonance > 0.42);
        const bool rateSwitched = want2x != at2x;
        if (rateSwitched) {
            at2x = want2x;
            for (ToneFilter* f : {&tone, &toneR, &tone2x, &tone2xR}) f->clearStates();
            up2xL.clear();
            up2xR.clear();
        }
        // Only the last output is remembered here; the offset has to wait for the next sample,
        // when the new output is known.
        if (active && (jump || topoChanged || circuitChanged || zlChanged || rateSwitched)) {
            declickFrom[0] = lastOut[0];
            declickFrom[1] = lastOut[1];
            declickArmed = true;
        }
        const double pd = desiredPreDelay();
        // A jump sets the delay at once only when nothing is sounding; otherwise even a jump goes
        // through retarget.
        if (jump && !active) {
            preDelay.current = preDelay.target = pd;
            preDelay.xfade = 1.0;
        } else {
            preDelay.retarget(pd);
        }
        if (jump)
            forTargets([](Smoother& s, double v) { s.snap(v); });
        else
            forTargets([](Smoother& s, double v) { s.retarget(v); });
    }

    // Both inputs of a sample are read before its outputs are written, so processing in place
    // works. The record is fixed for the whole block, while the smoothed values move with each
    // sample.
    void processBlock(const float* inL, const float* inR, float* outL, float* outR, int n) {
        const int topo = p.topology;
        const bool zl = p.zeroLatencyLiveMode;
        const int envT = std::min(std::max(p.envTarget, 0), 5);
        const int lfoT = std::min(std::max(p.lfoTarget, 0), 5);
        float pkL = 0.0f, pkR = 0.0f;
        for (int i = 0; i < n; ++i) {
            const double xL = inL[i], xR = inR[i];
            double v[15];
            // Topology 0 has no feedback path. The feedback smoother is not stepped there, so it
            // later goes on from where it stood.
            for (int k = 0; k < 15; ++k) v[k] = (k == kFeedback && topo == 0) ? 0.0 : sm[k].step();
            Work w{v[kDrive], v[kIron], v[kTension], v[kCutoff], v[kResonance], v[kMorph],
                   v[kFeedback], v[kLowCut], v[kWidth], v[kFreeze]};
            const double mix = v[kMix];
            const double envValue = env.step(xL, xR);
            const double lfoValue = lfo.step(v[kLfoRate], p.lfoShape);
            Modulated m{w.fc, w.g, w.T, w.f, w.mu, mix};
            modulate(v[kEnvDepth], envValue, envT, v[kLfoDepth], lfoValue, lfoT, topo, maxCutoff, m);
            w.fc = m.cutoff;
            w.g = m.drive;
            w.T = m.tension;
            w.f = m.feedback;
            w.mu = m.morph;

            double dL = xL, dR = xR;
            // Zero latency mode does not delay the dry signal. In topology 0 it passes through the
            // phase aligner for the oversampling factor instead, so that it can be mixed with the
            // wet signal; for the tank it stays as it came in.
            if (zl) {
                if (topo == 0 && factor == 4) {
                    dL = alignL.processPhaseAlign4x(xL);
                    dR = alignR.processPhaseAlign4x(xR);
                } else if (topo == 0 && factor == 2) {
                    dL = alignL.processPhaseAlign2x(xL);
                    dR = alignR.processPhaseAlign2x(xR);
                }
            } else if (latency > 0) {
                dryRingL[dryIndex] = static_cast<float>(xL);
                dryRingR[dryIndex] = static_cast<float>(xR);
                // Reads `latency` samples behind the write position. At index 10 with a latency of
                // 114 the difference is -104, and adding 256 to the negative remainder gives 152.
                // The latency must stay below the ring's 256 entries.
                const int ri = ((dryIndex - latency) % 256 + 256) % 256;
                dL = dryRingL[ri];
                dR = dryRingR[ri];
                dryIndex = (dryIndex + 1) % 256;
            }

            double wL, wR;
            if (topo == 0)
                circuitPath(xL, xR, w, wL, wR);
            else
                tankPath(xL, xR, w, wL, wR);

            // The dry gain uses the unmodulated mix, so modulation of the wet level leaves the dry
            // level alone.
            double oL = (1.0 - mix) * dL + m.wet * wL;
            double oR = (1.0 - mix) * dR + m.wet * wR;
            // Runs before the trim, so the match does not see the trim and cannot cancel it.
            if (p.autoGainEnabled) loudness.apply(dL, dR, oL, oR);
            oL = limit(oL * v[kTrim]);
            oR = limit(oR * v[kTrim]);
            // The offset is the gap between the old and the new output. With 0.5 before and 0.2
            // now it is 0.3: the fade starts at 1, so the first sample is still 0.5, and halfway
            // through, at fade 0.5, 0.15 is added.
            if (declickArmed) {
                declickOffset[0] = declickFrom[0] - static_cast<float>(oL);
                declickOffset[1] = declickFrom[1] - static_cast<float>(oR);
                declickRemaining = declickLength;
                declickArmed = false;
            }
            if (declickRemaining > 0) {
                const float fade = static_cast<float>(
                    (std::cos(kPi * (1.0 - static_cast<double>(declickRemaining) / declickLength)) + 1.0) / 2.0);
                oL += fade * declickOffset[0];
                oR += fade * declickOffset[1];
                --declickRemaining;
                // The fade never takes the output past the limiter's ceiling.
                oL = clampTo(oL, -1.95, 1.95);
                oR = clampTo(oR, -1.95, 1.95);
            }
            // Magnitudes below 1e-20 become exact zeros, so that a dying tail does not reach
            // subnormal floats.
            const float yL = std::fabs(oL) < 1e-20 ? 0.0f : static_cast<float>(oL);
            const float yR = std::fabs(oR) < 1e-20 ? 0.0f : static_cast<float>(oR);
            outL[i] = yL;
            outR[i] = yR;
            lastOut[0] = yL;
            lastOut[1] = yR;
            pkL = std::fmax(pkL, std::fabs(yL));
            pkR = std::fmax(pkR, std::fabs(yR));
        }
        // Peak hold that falls to 88 percent per block, so its fall time depends on the block
        // size.
        meterL = std::fmax(0.88f * meterL, pkL);
        meterR = std::fmax(0.88f * meterR, pkR);
        outputPeak = std::fmax(meterL, meterR);
    }

private:
    enum { kDrive, kIron, kTension, kCutoff, kResonance, kMorph, kFeedback, kLowCut, kMix, kTrim,
           kEnvDepth, kLfoDepth, kLfoRate, kWidth, kFreeze };
    // The values one sample is computed with, smoothed and then partly overwritten by the
    // modulation. `z` is the freeze gate: 1 lets the input through, 0 shuts it off.
    struct Work {
        double g, h, T, fc, r, mu, f, fl, W, z;
    };

    template <class F>
    void forTargets(F f) {
        // Decibels are turned into gains before smoothing, so the glide is in linear gain. A drive
        // of 6 dB gives 1.995 * 1.228, about 2.45.
        const double t[15] = {std::pow(10.0, p.tubeDriveDb / 20.0) * 1.228,
                              260.0 + 1150.0 * p.ironSaturation,
                              p.nonLinearTension,
                              p.filterCutoffHz,
                              p.filterResonance,
                              p.filterMorph,
                              p.feedbackAmount,
                              p.lowCutHz,
                              p.dryWetMix,
                              std::pow(10.0, p.outputTrimDb / 20.0),
                              p.envDepth,
                              p.lfoDepth,
                              p.lfoRateHz,
                              p.stereoWidth,
                              p.magneticFreeze ? 0.0 : 1.0};
        for (int i = 0; i < 15; ++i) f(sm[i], t[i]);
    }

    // The pre-delay in samples. With a sync division the tempo replaces the milliseconds: at 120 a
    // quarter lasts 500 ms, division 4 takes 0.25 of it, and 125 ms are 6000 samples at 48 kHz.
    // Tempos count as at least 30 and at most 300, and divisions above 8 as 8.
    double desiredPreDelay() const {
        double ms = p.preDelayMs;
        if (p.preDelaySyncDiv >= 1) {
            static constexpr double kQuarters[9] = {0.0, 0.0625, 0.125, 1.0 / 6.0, 0.25,
                                                    1.0 / 3.0, 0.5, 0.75, 1.0};
            const double quarter = tempo < 30.0 ? 2000.0 : 60000.0 / std::fmin(tempo, 300.0);
            ms = clampTo(quarter * kQuarters[std::min(p.preDelaySyncDiv, 8)], 0.0, 1000.0);
        }
        return clampTo(ms * 0.001 * fs, 0.0, 262140.0);
    }

    // Unchanged up to 1.25, then bent smoothly towards a ceiling of 1.95; an input of 2.0 comes
    // out at about 1.80. The slope is 1 on both sides of the joint, so there is no kink.
    static double limit(double y) {
        const double a = std::fabs(y);
        if (a <= 1.25) return y;
        const double l = 1.25 + 0.7 * tanhPade((a - 1.25) / 0.7);
        return y < 0.0 ? -l : l;
    }

    // Runs f at the oversampled rate through the chosen oversampler family.
    template <class F>
    double oversampled(Oversampler4x& lin, ZeroLatencyOversampler4x& zl, double x, F f) {
        if (factor == 4) return appliedZeroLatency ? zl.process(x, f) : lin.process(x, f);
        if (factor == 2) return appliedZeroLatency ? zl.process2x(x, f) : lin.process2x(x, f);
        return f(x);
    }

    void lowCutAndWidth(double& l, double& r, double fl, double W) {
        // At 20.2 Hz or below the low cut is skipped and its filters keep their state.
        if (fl > 20.2) {
            lowCutL.aim(fl);
            lowCutR.aim(fl);
            l -= lowCutL.lowpass(l);
            r -= lowCutR.lowpass(r);
        }
        // Tapped after the low cut but before the width, so the width setting stays out of the
        // feedback loop.
        fbStateL = l;
        fbStateR = r;
        if (std::fabs(W - 1.0) > 1e-4) {
            const double M = (l + r) / 2.0;
            double S = (l - r) / 2.0;
            if (W > 1.0) {
                widthLp.aim(std::fmin(135.0, 0.48 * fs));
                // Widening adds only the side signal above the low-pass: at a width of 1.5 high
                // side content grows by half while the lows keep their level. Narrowing scales the
                // whole side signal, down to mono at 0.
                S = S + (W - 1.0) * (S - widthLp.lowpass(S));
            } else {
                S = W * S;
            }
            l = M + S;
            r = M - S;
        }
    }

    // Works on mid and side rather than left and right. The feedback is the tap of the previous
    // sample and joins after the pre-delay, so the delay does not hold it back. Mid goes through
    // the oversampled drive of chL, side through a plain soft clip at the base rate; the tank
    // turns both into left and right for the tone filter, low cut, width and final clip.
    void tankPath(double xL, double xR, const Work& w, double& wL, double& wR) {
        double fbL = 0.0, fbR = 0.0;
        if (w.f > 1e-7) {
            double sL = fbStateL, sR = fbStateR;
            // The bridge is stepped once per base-rate sample here, hence the step of 1 / fs and
            // not that of the oversampled rate.
            if (chL.circuit == 2) sL = chL.diodeBridge.stepChaosFeedback(sL, w.f, 1.0 / fs);
            if (chR.circuit == 2) sR = chR.diodeBridge.stepChaosFeedback(sR, w.f, 1.0 / fs);
            fbL = tanhPade(sL * w.f);
            fbR = tanhPade(sR * w.f);
        }
        double pL, pR;
        preDelay.step(xL * w.z, xR * w.z, pL, pR, [this] { return desiredPreDelay(); });
        const double kf = appliedTopology == 1 ? 0.030624999999999996 : 0.07424242424242423;
        const double mid = 0.5 * (pL + pR) + w.z * kf * (fbL + fbR);
        const double side = 0.5 * (pL - pR) + w.z * kf * (fbL - fbR);
        const double g = w.g, h = w.h;
        double m = oversampled(linL, zlL, mid,
                               [&](double u) { return chL.processOversampledSample(u * g, h); });
        const bool gated = p.magneticFreeze && w.z < 1e-6;
        // The drive has already run, so its state and the oversampler's keep moving; only the
        // result is dropped, and the frozen tank gets an exact zero.
        if (gated) m = 0.0;
        double s = 0.0;
        if (std::fabs(side) > 1e-9 && !gated) s = 0.92 * sideClip(side * g * 0.85);
        double tL = 0.0, tR = 0.0;
        tank->processSampleMidSide(m, s, w.T, tL, tR);
        // The 2x filter is used only at factor 4, whatever at2x says at higher rates. The left
        // filter computes the coefficients and the right one copies them, so both channels stay
        // matched.
        if (factor == 4 && at2x) {
            tone2x.update(w.fc, w.r);
            tone2xR.takeCoefficients(tone2x);
            tL = twice(up2xL, tone2x, tL, w.mu);
            tR = twice(up2xR, tone2xR, tR, w.mu);
        } else {
            tone.update(w.fc, w.r);
            toneR.takeCoefficients(tone);
            tL = tone.process(tL, w.mu);
            tR = toneR.process(tR, w.mu);
        }
        lowCutAndWidth(tL, tR, w.fl, w.W);
        wL = outClipL(tL);
        wR = outClipR(tR);
    }

    // The filter carries state, so the two half-steps must be processed in time order, `a` before
    // `b`.
    static double twice(HalfbandIir6& stage, ToneFilter& f, double x, double mu) {
        double a, b;
        stage.upsample(x, a, b);
        a = f.process(a, mu);
        b = f.process(b, mu);
        return stage.downsample(a, b);
    }

    // Left and right run separately, each with its own oversampler, drive channel and tone filter.
    // Tone filter and soft limit sit inside the oversampled function, so the harmonics they shape
    // or create are filtered on the way down. The limit is nearly linear for small values and
    // stays within 1.8.
    void circuitPath(double xL, double xR, const Work& w, double& wL, double& wR) {
        circuitTone.update(w.fc, w.r);
        circuitToneR.takeCoefficients(circuitTone);
        const double g = w.g, h = w.h, mu = w.mu;
        double l = oversampled(linL, zlL, xL, [&](double u) {
            const double y = circuitTone.process(chL.processOversampledSample(u * g, h), mu);
            return 1.8 * tanhPade(y / 1.8);
        });
        double r = oversampled(linR, zlR, xR, [&](double u) {
            const double y = circuitToneR.process(chR.processOversampledSample(u * g, h), mu);
            return 1.8 * tanhPade(y / 1.8);
        });
        lowCutAndWidth(l, r, w.fl, w.W);
        wL = l;
        wR = r;
    }

    VarnholtParams p{};
    bool hasParams = false;
    double fs = 48000.0, maxCutoff = 20500.0, tempo = 120.0;
    int factor = 4, latency = 114;
    int appliedTopology = 2, appliedCircuit = 0;
    bool appliedZeroLatency = false, at2x = false;
    double appliedDecay = 2.8, appliedTilt = 0.0;

    Oversampler4x linL, linR;
    ZeroLatencyOversampler4x zlL, zlR, alignL, alignR;
    HalfbandIir6 up2xL, up2xR;
    MultiTopologyDriveChannel chL, chR;
    std::unique_ptr<MechanicalResonatorTankT<float>> tank;
    ToneFilter tone, toneR, tone2x, tone2xR, circuitTone, circuitToneR;
    SoftClipper sideClip, outClipL, outClipR;
    OnePole lowCutL, lowCutR, widthLp;
    LoudnessMatch loudness;
    Envelope env;
    Lfo lfo;
    Smoother sm[15];
    PreDelay preDelay;

    float dryRingL[256] = {}, dryRingR[256] = {};
    int dryIndex = 0;
    double fbStateL = 0.0, fbStateR = 0.0;
    bool declickArmed = false;
    int declickLength = 480, declickRemaining = 0;
    float declickFrom[2] = {}, declickOffset[2] = {}, lastOut[2] = {};
    float meterL = 0.0f, meterR = 0.0f, outputPeak = 0.0f;
};

}  // namespace varnholt::dsp::reference
