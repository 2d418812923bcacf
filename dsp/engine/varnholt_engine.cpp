// Engine lifecycle: construction, rate setup, reset and parameter application.
#include "dsp/engine/varnholt_engine.h"

#include <cmath>
#include <cstring>

#include "dsp/common/numeric.h"
#include "dsp/engine/engine_record_repair.h"

namespace varnholt::dsp {
namespace {

// NaN and both infinities become 48000 instead of an end of the allowed range; finite rates are
// clamped.
double sanitizedRate(double rate) noexcept {
    if (!std::isfinite(rate)) return 48000.0;
    return clampValue(rate, VarnholtEngine::kMinSampleRate, VarnholtEngine::kMaxSampleRate);
}

// 20 dB gives 10 and 0 dB gives 1, so with kDriveGainScale a drive of 0 dB targets 1.228.
double dbToGain(double db) noexcept { return std::pow(10.0, db / 20.0); }

// Drive gain per dB of preamp drive, with the fixed input pad of the channel.
constexpr double kDriveGainScale = 1.228;
constexpr double kIronFieldBase = 260.0;
constexpr double kIronFieldPerUnit = 1150.0;

// The 2x tone filter engages above 5800 Hz / 0.42 and releases below
// 4800 Hz / 0.3, so a setting near the edge does not flip every block.
bool wantsToneFilterAt2x(bool currently, double cutoffHz, double resonance) noexcept {
    // Engaging needs both values above the upper limits, while one value under its lower limit
    // releases. At 5000 Hz and 0.35 the answer is therefore whatever it was before.
    if (currently) return cutoffHz >= 4800.0 && resonance >= 0.3;
    return cutoffHz > 5800.0 && resonance > 0.42;
}

}  // namespace

// The tank is constructed before the body runs, so it gets its own sanitized rate; prepare
// sanitizes the raw argument again and arrives at the same number.
VarnholtEngine::VarnholtEngine(double rate) : tank(sanitizedRate(rate)) {
    prepare(rate);
}

VarnholtEngine::~VarnholtEngine() = default;

// Reads params, hostTempoBpm and sampleRate as they stand, so callers must store new values first.
// prepare, applyParams and setHostTempoBpm all do.
double VarnholtEngine::desiredPreDelaySamples() const noexcept {
    return StereoPreDelay::desiredSamples(params.preDelayMs, params.preDelaySyncDiv, hostTempoBpm,
                                          sampleRate);
}

// Also used by applyParams when the zero-latency setting flips, so signal history from before the
// flip is dropped in both sets of filters.
void VarnholtEngine::clearOversamplers() noexcept {
    oversamplerL.reset();
    oversamplerR.reset();
    zeroLatencyL.reset();
    zeroLatencyR.reset();
    dryAlignL.reset();
    dryAlignR.reset();
}

// Covers the tone filters of every rate, whichever set is in use. applyParams calls it on a change
// of topology, and clearWetFilterStates builds on it for a full reset.
void VarnholtEngine::clearToneFilters() noexcept {
    toneFilterL.reset();
    toneFilterR.reset();
    toneFilter2xL.reset();
    toneFilter2xR.reset();
    circuitToneFilterL.reset();
    circuitToneFilterR.reset();
}

void VarnholtEngine::clearWetFilterStates() noexcept {
    clearToneFilters();
    toneUpDown2xL.reset();
    toneUpDown2xR.reset();
    sideClipper.reset();
    outClipperL.reset();
    outClipperR.reset();
    lowCutL.reset();
    lowCutR.reset();
    widthSideLowpass.reset();
}

// These are time constants, not total glide times: after 10 ms, 480 samples at 48 kHz, a smoother
// has covered about 63 % of the way. The coefficients depend on sampleRate, so prepare must set
// that first. Current values and targets stay untouched.
void VarnholtEngine::setSmootherTimes() noexcept {
    const double fs = sampleRate;
    driveGainSmoother.setTime(0.010, fs);
    ironFieldSmoother.setTime(0.010, fs);
    tensionSmoother.setTime(0.012, fs);
    cutoffSmoother.setTime(0.010, fs);
    resonanceSmoother.setTime(0.010, fs);
    morphSmoother.setTime(0.010, fs);
    feedbackSmoother.setTime(0.010, fs);
    lowCutSmoother.setTime(0.010, fs);
    mixSmoother.setTime(0.010, fs);
    trimGainSmoother.setTime(0.010, fs);
    envDepthSmoother.setTime(0.010, fs);
    lfoDepthSmoother.setTime(0.010, fs);
    lfoRateSmoother.setTime(0.015, fs);
    widthSmoother.setTime(0.010, fs);
    freezeGainSmoother.setTime(0.018, fs);
}

// The one place that maps parameters to smoother targets, shared by snapping and gliding so both
// aim at the same numbers. It reads params, which must already hold the new record.
template <class F>
void VarnholtEngine::forEachSmootherTarget(F&& f) noexcept {
    const VarnholtParams& p = params;
    f(driveGainSmoother, dbToGain(p.tubeDriveDb) * kDriveGainScale);
    // An ironSaturation of 0.5 gives 260 + 1150 * 0.5 = 835.
    f(ironFieldSmoother, kIronFieldBase + kIronFieldPerUnit * p.ironSaturation);
    f(tensionSmoother, p.nonLinearTension);
    f(cutoffSmoother, p.filterCutoffHz);
    f(resonanceSmoother, p.filterResonance);
    f(morphSmoother, p.filterMorph);
    f(feedbackSmoother, p.feedbackAmount);
    f(lowCutSmoother, p.lowCutHz);
    f(mixSmoother, p.dryWetMix);
    f(trimGainSmoother, dbToGain(p.outputTrimDb));
    f(envDepthSmoother, p.envDepth);
    f(lfoDepthSmoother, p.lfoDepth);
    f(lfoRateSmoother, p.lfoRateHz);
    f(widthSmoother, p.stereoWidth);
    // Freeze moves the target to 0 and the smoother glides there with its longer 18 ms constant;
    // releasing freeze glides back to 1.
    f(freezeGainSmoother, p.magneticFreeze ? 0.0 : 1.0);
}

bool VarnholtEngine::allSmoothersSettled() const noexcept {
    // Must list the same smoothers as forEachSmootherTarget. One left out here could still be
    // moving while this function reports that all have settled.
    const ParamSmoother* all[] = {&driveGainSmoother, &ironFieldSmoother, &tensionSmoother,
                                  &cutoffSmoother,    &resonanceSmoother, &morphSmoother,
                                  &feedbackSmoother,  &lowCutSmoother,    &mixSmoother,
                                  &trimGainSmoother,  &envDepthSmoother,  &lfoDepthSmoother,
                                  &lfoRateSmoother,   &widthSmoother,     &freezeGainSmoother};
    for (const ParamSmoother* s : all)
        if (s->active) return false;
    return true;
}

void VarnholtEngine::snapSmoothers() noexcept {
    forEachSmootherTarget([](ParamSmoother& s, double target) { s.snap(target); });
}

// Current values stay where they are; a smoother becomes active only if its target is more than
// 1e-7 away.
void VarnholtEngine::updateSmootherTargets() noexcept {
    forEachSmootherTarget([](ParamSmoother& s, double target) { s.retarget(target); });
}

// Sets up all parts for a new rate and then configures them from the stored params and pickups, so
// settings survive a rate change. The rate, the oversampling factor and overRate come first
// because the steps below are derived from them.
void VarnholtEngine::prepare(double rate) {
    // Rate and band.
    sampleRate = sanitizedRate(rate);
    invSampleRate = 1.0 / sampleRate;
    // At 44.1 kHz the limit is 0.44 * 44100 = 19404 Hz; at 48 kHz the product is 21120 and the
    // fixed 20500 Hz wins.
    maxFilterCutoffHz = std::fmin(0.44 * sampleRate, 20500.0);
    // Keeps the inner rate high whatever the host runs at: 48 kHz times 4 and 96 kHz times 2 both
    // give 192 kHz. latencySamples has to match the chosen factor, since the two oversampling
    // modes delay by different amounts.
    if (sampleRate <= 60000.0) {
        oversampleFactor = 4;
        latencySamples = Oversampler4x::kLatency4x;
    } else if (sampleRate <= 120000.0) {
        oversampleFactor = 2;
        latencySamples = Oversampler4x::kLatency2x;
    } else {
        oversampleFactor = 1;
        latencySamples = 0;
    }
    const double overRate = sampleRate * oversampleFactor;

    clearOversamplers();
    toneUpDown2xL.reset();
    toneUpDown2xR.reset();

    driveChannelL.prepare(overRate);
    driveChannelR.prepare(overRate);
    driveChannelL.selectCircuit(params.driveCircuit);
    driveChannelR.selectCircuit(params.driveCircuit);

    tank.prepareForSampleRate(sampleRate);

    // Each set of tone filters is prepared for the rate it is named or used for: at a 48 kHz host
    // rate that is 48, 96 and 192 kHz. Coefficients from one set would tune another wrongly.
    toneFilterL.prepare(sampleRate);
    toneFilterR.prepare(sampleRate);
    toneFilter2xL.prepare(2.0 * sampleRate);
    toneFilter2xR.prepare(2.0 * sampleRate);
    circuitToneFilterL.prepare(overRate);
    circuitToneFilterR.prepare(overRate);
    sideClipper.reset();
    outClipperL.reset();
    outClipperR.reset();
    for (OnePoleTrapezoidalLowpass* lp : {&lowCutL, &lowCutR, &widthSideLowpass}) {
        lp->prepare(sampleRate);
        lp->cutoffHz = -1.0;
    }

    autoGain.prepare(sampleRate);
    envelope.prepare(sampleRate);
    envelope.setTimes(params.envAttackMs, params.envReleaseMs);
    lfo.prepare(sampleRate);

    setSmootherTimes();

    // 10 ms, or 480 samples at 48 kHz before the limits apply. The table below is filled up to and
    // including index declickLength, so declickFade needs kMaxDeclickLength + 1 entries.
    declickLength = static_cast<int32_t>(0.01 * sampleRate);
    if (declickLength < kMinDeclickLength) declickLength = kMinDeclickLength;
    if (declickLength > kMaxDeclickLength) declickLength = kMaxDeclickLength;
    declickFade[0] = 0.0f;
    for (int32_t r = 1; r <= declickLength; ++r) {
        constexpr double kPi = 3.14159265358979323846;
        // The gain rises with r along a half cosine: r = declickLength gives phase 0 and gain 1,
        // half of it gives 0.5, and r near 0 comes close to 0. Read with a falling index, the
        // table fades out smoothly.
        const double phase = 1.0 - static_cast<double>(r) / declickLength;
        declickFade[r] = static_cast<float>((std::cos(kPi * phase) + 1.0) * 0.5);
    }

    std::memset(dryDelayL, 0, sizeof(dryDelayL));
    std::memset(dryDelayR, 0, sizeof(dryDelayR));
    dryDelayIndex = 0;
    // Allocates the delay lines and may throw, so prepare, unlike reset, is not noexcept. The
    // length is computed from the rate set above.
    preDelay.prepare(sampleRate, desiredPreDelaySamples());

    std::memset(bhRingH, 0, sizeof(bhRingH));
    std::memset(bhRingB, 0, sizeof(bhRingB));
    std::memset(modRingEnv, 0, sizeof(modRingEnv));
    std::memset(modRingLfo, 0, sizeof(modRingLfo));
    bhRingIndex = 0;
    modRingIndex = 0;
    feedbackStateL = feedbackStateR = 0.0;
    lastOutput[0] = lastOutput[1] = 0.0f;
    declickArmed = false;
    declickRemaining = 0;
    for (float& n : netModAmounts) n = 0.0f;
    tankInputMid = tankInputSide = 0.0;

    // Records what is now in force, so that a later applyParams has the right values to compare
    // against.
    appliedTopology = params.topology;
    appliedCircuit = params.driveCircuit;
    appliedZeroLatency = params.zeroLatencyLiveMode;
    appliedDecaySeconds = params.decaySeconds;
    appliedTilt = params.hfDampingTilt;
    tank.configureTopology(static_cast<TankTopology>(params.topology), params.decaySeconds, false);
    tank.updateDecayAndTilt(params.decaySeconds, params.hfDampingTilt);
    // pickups holds the positions across a rate change and the tank keeps its own copy in double.
    // The copy must be in place before the coupling is rebuilt from it.
    for (int i = 0; i < 4; ++i)
        tank.pickupPos[i] = clampValue(static_cast<double>(pickups[i]), 0.05, 0.95);
    tank.updateSpatialCoupling();

    // Nothing glides after a rate change: every smoother starts on its target. The snapshot comes
    // last so that it shows the finished setup.
    snapSmoothers();
    publishTelemetrySnapshotOnAudioThread();
}

// Clears signal history but keeps params, pickups, the rate and the applied values, so the next
// applyParams still compares with the settings in force. It reuses the pre-delay lines instead of
// allocating them again.
void VarnholtEngine::reset() noexcept {
    clearOversamplers();
    toneUpDown2xL.reset();
    toneUpDown2xR.reset();
    driveChannelL.reset();
    driveChannelR.reset();
    tank.clearDynamicState();
    clearWetFilterStates();
    autoGain.reset();
    envelope.reset();
    lfo.reset();

    std::memset(dryDelayL, 0, sizeof(dryDelayL));
    std::memset(dryDelayR, 0, sizeof(dryDelayR));
    dryDelayIndex = 0;
    preDelay.reset(desiredPreDelaySamples());

    lastOutput[0] = lastOutput[1] = 0.0f;
    // A declick still pending would fade from an output that no longer exists.
    declickArmed = false;
    declickRemaining = 0;
    declickOffset[0] = declickOffset[1] = 0.0f;
    feedbackStateL = feedbackStateR = 0.0;
    for (float& n : netModAmounts) n = 0.0f;
    lastEnvValue = lastLfoValue = 0.0f;
    // With the last output and this peak at zero, applyParams sees a silent engine: it arms no
    // declick and lets a jump move the pre-delay at once.
    overallInputPeak = overallOutputPeak = 0.0f;
    tankInputMid = tankInputSide = 0.0;

    snapSmoothers();
    publishTelemetrySnapshotOnAudioThread();
}

// Finds out which settings differ from those in force, rebuilds only the parts they touch, and
// hands continuous values to the smoothers. With jump set the smoothers land on their targets at
// once, otherwise they glide. Switches that would click while sound is playing arm a fade from the
// last output.
void VarnholtEngine::applyParams(const VarnholtParams& incoming, bool jump) noexcept {
    // The rest of the function reads this repaired copy only, so the casts and comparisons below
    // never meet the raw input.
    const VarnholtParams record = repairEngineRecord(incoming);

    // The first record counts as changed throughout, since no earlier one was applied, and as
    // silent, so it cannot arm a declick.
    bool topologyChanged = true;
    bool circuitChanged = true;
    bool zeroLatencyChanged = true;
    bool decayTiltChanged = true;
    bool outputActive = false;
    if (hasParams) {
        topologyChanged = record.topology != appliedTopology;
        circuitChanged = record.driveCircuit != appliedCircuit;
        zeroLatencyChanged = record.zeroLatencyLiveMode != appliedZeroLatency;
        // Compared with the values last applied, not with the previous record, so tiny moves add
        // up. Three steps of 0.00005 s each end 0.00015 s away, and the third one triggers the
        // rebuild.
        decayTiltChanged = std::fabs(record.decaySeconds - appliedDecaySeconds) > 1e-4 ||
                           std::fabs(record.hfDampingTilt - appliedTilt) > 1e-4;
        // The last sample alone could sit at a zero crossing in the middle of loud sound, so the
        // output peak is tested as well.
        outputActive = std::fabs(lastOutput[0]) > 1e-5f || std::fabs(lastOutput[1]) > 1e-5f ||
                       overallOutputPeak > 1e-4f;
    }

    // Must come before the pre-delay and smoother steps below, which read params rather than
    // record.
    params = record;
    hasParams = true;

    envelope.setTimes(record.envAttackMs, record.envReleaseMs);

    if (circuitChanged) {
        appliedCircuit = record.driveCircuit;
        driveChannelL.selectCircuit(record.driveCircuit);
        driveChannelR.selectCircuit(record.driveCircuit);
    }

    // Each of the tank calls below ends by rebuilding the damping diagonal
    // and the kernels' coefficients from the freeze flag and the tilt it
    // holds. Both are set first, so a preset or state load that changes the
    // tank type, the decay and the freeze at once rebuilds them once, not
    // three times, on the audio thread. The record's tilt is already inside
    // the tank's range.
    //
    // The pure circuit never runs the tank, and leaving it always configures
    // the tank afresh from the record; so while it is selected the tank keeps
    // the configuration it had and every rebuild waits for that switch.
    const bool tankIdle = record.topology == 0;
    // Has to be taken before the next line overwrites the tank's flag.
    const bool freezeChanged = record.magneticFreeze != tank.frozen;
    tank.frozen = record.magneticFreeze;
    // Decay and tilt are marked as applied here too, because a new topology takes them along.
    // Otherwise the next call would see them as changed and rebuild the tank again.
    if (topologyChanged) {
        appliedTopology = record.topology;
        appliedDecaySeconds = record.decaySeconds;
        appliedTilt = record.hfDampingTilt;
        if (!tankIdle) {
            tank.tilt = record.hfDampingTilt;
            tank.configureTopology(static_cast<TankTopology>(record.topology), record.decaySeconds,
                                   false);
        }
        // States built up under the old topology would otherwise ring on into the new one.
        clearToneFilters();
        toneUpDown2xL.reset();
        toneUpDown2xR.reset();
    } else if (decayTiltChanged) {
        appliedDecaySeconds = record.decaySeconds;
        appliedTilt = record.hfDampingTilt;
        if (!tankIdle) tank.updateDecayAndTilt(record.decaySeconds, record.hfDampingTilt);
    } else if (freezeChanged && !tankIdle) {
        // Reached when freeze changed but neither the topology nor the decay and tilt did; the
        // other two branches already take the new flag into account.
        tank.refreshPrecomputedDiagonal();
    }

    if (zeroLatencyChanged) {
        appliedZeroLatency = record.zeroLatencyLiveMode;
        clearOversamplers();
        // dryDelayIndex can stay where it is, since every entry now holds the same zero.
        std::memset(dryDelayL, 0, sizeof(dryDelayL));
        std::memset(dryDelayR, 0, sizeof(dryDelayR));
    }

    // Decides on the new target values, not on the smoothed ones, so the rate switches once per
    // record instead of somewhere along a glide.
    const bool at2x = wantsToneFilterAt2x(toneFilterAt2x, record.filterCutoffHz,
                                          record.filterResonance);
    const bool toneRateSwitched = at2x != toneFilterAt2x;
    if (toneRateSwitched) {
        toneFilterAt2x = at2x;
        // Both rates start from silence, so the set taking over does not continue from an old
        // state.
        toneFilterL.reset();
        toneFilterR.reset();
        toneFilter2xL.reset();
        toneFilter2xR.reset();
        toneUpDown2xL.reset();
        toneUpDown2xR.reset();
    }

    // Ordinary changes of level, cutoff or decay do not arm the fade; without jump, smoothed
    // values glide instead. The last output is captured now, before the changed engine produces
    // its next sample.
    if (outputActive &&
        (jump || topologyChanged || circuitChanged || zeroLatencyChanged || toneRateSwitched)) {
        declickFrom[0] = lastOutput[0];
        declickFrom[1] = lastOutput[1];
        declickArmed = true;
    }

    const double p = desiredPreDelaySamples();
    // A jump skips the crossfade only when nothing is sounding. Otherwise retarget decides: at 48
    // kHz, 10 to 10.4 ms is 19.2 samples and moves directly, while 10 to 20 ms is 480 samples and
    // crossfades.
    if (jump && !outputActive)
        preDelay.jumpTo(p);
    else
        preDelay.retarget(p);

    if (jump)
        snapSmoothers();
    else
        updateSmootherTargets();
}

void VarnholtEngine::setHostTempoBpm(double bpm) noexcept {
    // An unusable tempo leaves the previous one in force; 20 and 360 themselves are accepted.
    if (!std::isfinite(bpm) || bpm < 20.0 || bpm > 360.0) return;
    // Stored even when sync is off, so a division chosen later starts from the current tempo.
    hostTempoBpm = bpm;
    if (params.preDelaySyncDiv > 0 && !preDelay.crossfading())
        preDelay.retarget(desiredPreDelaySamples());
}

void VarnholtEngine::setPickupPositions(float xL, float yL, float xR, float yR) noexcept {
    const float in[4] = {xL, yL, xR, yR};
    bool moved = false;
    for (int i = 0; i < 4; ++i) {
        // NaN keeps the previous position.
        const float v = std::isfinite(in[i]) ? clampValue(in[i], 0.05f, 0.95f) : pickups[i];
        pickups[i] = v;
        // Must be compared before the next line stores the new value. Widening a float to double
        // is exact, so an unchanged pickup compares equal.
        moved = moved || tank.pickupPos[i] != static_cast<double>(v);
        tank.pickupPos[i] = v;
    }
    // A state load or an undo hands over the same pickups as often as not;
    // the coupling then stays as it is and the audio thread is spared its
    // rebuild. The pure circuit leaves it to the switch back to a tank.
    if (moved && appliedTopology != 0) tank.updateSpatialCoupling();
}

}  // namespace varnholt::dsp
