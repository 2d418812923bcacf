/*
 * Keeps the parameter values in atomics and converts them to the engine's record and back. Host
 * and editor writes are repaired by the parameter table and go through one store function, which
 * also decides whether the preset counts as modified. On the way out the values are repaired again
 * and composed into a record, directly for other callers or through a cache for the audio thread.
 * The two mappings must stay mirror images, or loading a record and rebuilding it would change the
 * sound. Preset name and stem sit under stateMutex, but a lock-free program change outdates them
 * through a counter.
 */
#include "plugin/varnholt_plugin_instance.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <mutex>

#include "dsp/common/numeric.h"

namespace varnholt::plugin {
namespace {

using dsp::clampValue;
using dsp::roundHalfAwayToInt;

// Differences up to this size count as unchanged, so rounding in a trip from percent to fraction
// and back does not mark a preset modified.
constexpr double kChangeEpsilon = 1e-9;

double load(const std::atomic<double>& v) noexcept { return v.load(); }

// Parameter value repaired by the table: default for non-finite, clamped,
// stepped values to the nearest integer.
double sane(const std::array<std::atomic<double>, kNumParameters>& values, uint32_t id) noexcept {
    // Indexes without a range check, so pass only the named parameter constants; ids from outside
    // are checked in the public setters and getter.
    return sanitizePlainValue(id, load(values[id]));
}

}  // namespace

VarnholtPluginInstance::VarnholtPluginInstance() : engine(48000.0) {
    loadFavoritesFromDisk();
    loadPreset(0, false);
    // Built after the preset is loaded, so both slots start from the values as stored and
    // repaired.
    const dsp::VarnholtParams current = buildEngineParams();
    {
        // WatchedMutex is not recursive, so this scope ends before the undo history, guarded by
        // the same mutex, is reset.
        std::lock_guard<WatchedMutex> lock(stateMutex);
        slotA = current;
        slotB = current;
    }
    resetUndoHistory();
    // Cleared last, so nothing stored by the steps above leaves a new instance marked modified.
    presetDirty.store(false);
}

VarnholtPluginInstance::~VarnholtPluginInstance() = default;

void VarnholtPluginInstance::prepare(double newSampleRate) {
    // NaN compares false with both bounds, so non-finite rates are replaced before the clamp. A
    // rate of 0 is finite and becomes 8000.
    double rate = std::isfinite(newSampleRate) ? newSampleRate : 48000.0;
    rate = clampValue(rate, 8000.0, 384000.0);
    sampleRate = rate;
    engine.prepare(rate);
    // A rate setup is a fresh start: whatever ran since the last idle reset
    // (a host may process a deactivated plug-in, or set up again without
    // stopping) must not carry into the next render.
    engine.reset();
    // Pickup positions and parameter values live outside the engine, so both are handed over again
    // once it has been prepared and reset.
    applyPickupsToEngine(gestures.xL.load(std::memory_order_relaxed), gestures.yL.load(std::memory_order_relaxed),
                         gestures.xR.load(std::memory_order_relaxed), gestures.yR.load(std::memory_order_relaxed));
    engine.applyParams(buildEngineParams(), true);
    // Per-sample step of an exponential approach with a time constant of 8 ms: at 48000 Hz that is
    // 384 samples and a step of about 0.0026.
    bypassRampCoef = 1.0 - std::exp(-1.0 / std::max(rate * 0.008, 1.0));
    snapBypassToParameter();
    resetDryRings();
}

void VarnholtPluginInstance::applyPickupsToEngine(float xL, float yL, float xR, float yR) noexcept {
    engine.setPickupPositions(xL, yL, xR, yR);  // clamps and recomputes the tank's coupling
}

void VarnholtPluginInstance::snapBypassToParameter() noexcept {
    // Gain and target are set together and the ramp is switched off, so no crossfade is left over
    // from the previous run.
    bypassGain = bypassTarget = isBypassed() ? 1.0 : 0.0;
    bypassRamping = false;
}

// Expects an id already checked and a value already repaired. The exchange returns the old value
// in the same atomic step, so when two threads raise the crash at once only one of them sees the
// rising edge.
void VarnholtPluginInstance::storeSanitized(uint32_t id, double plain) noexcept {
    const double old = paramValue[id].exchange(plain);
    if (id == kParamSpringCrash) {
        // A rising edge strikes the tank once; the crash is a trigger, not a
        // setting, so without a tank to strike it is dropped.
        if (old < 0.5 && plain >= 0.5 && !routesPureCircuit()) gestures.postSpringCrash(1.1f);
        // Returns before the modified check, so a strike does not mark the preset modified.
        return;
    }
    // The negated comparison makes a NaN difference count as a change. Master Bypass is left out
    // because it is not part of a preset's sound record.
    if (id != kParamMasterBypass && !(std::fabs(old - plain) <= kChangeEpsilon)) presetDirty.store(true);
}

void VarnholtPluginInstance::setNormalizedParam(uint32_t id, double normalized) noexcept {
    // Both infinities become 0 here, so positive infinity gives the low end, not the 1 that the
    // clamp alone would give.
    if (!std::isfinite(normalized)) normalized = 0.0;
    normalized = clampValue(normalized, 0.0, 1.0);
    if (id >= kNumParameters) return;
    storeSanitized(id, sanitizePlainValue(id, normalizedToPlain(id, normalized)));
}

void VarnholtPluginInstance::storePlainValue(uint32_t id, double plain) noexcept {
    if (id >= kNumParameters) return;
    storeSanitized(id, sanitizePlainValue(id, plain));
}

double VarnholtPluginInstance::getPlainParam(uint32_t id) const noexcept {
    return id < kNumParameters ? paramValue[id].load() : 0.0;
}

bool VarnholtPluginInstance::routesPureCircuit() const noexcept {
    // Repairs and rounds exactly as the record's topology does, so this answer and the engine's
    // routing agree for the same stored value.
    return roundHalfAwayToInt(sane(paramValue, kParamRoutingMode)) == 0;
}

bool VarnholtPluginInstance::isBypassed() const noexcept {
    return paramValue[kParamMasterBypass].load() >= 0.5;
}

int32_t VarnholtPluginInstance::reportedLatencySamples() const noexcept {
    return paramValue[kParamZeroLatency].load() >= 0.5 ? 0 : engine.latencySamples;
}

namespace {

// The engine record from repaired values; value(id) gives the one of `id`.
template <class Value>
dsp::VarnholtParams composeRecord(Value&& value) noexcept {
    // The accessor lets live and cached values share this one mapping. Choices are rounded to
    // integers, switches turn on from 0.5, and percentages become fractions, so a mix of 35 gives
    // 0.35. Master Bypass and Spring Crash have no field.
    dsp::VarnholtParams r;
    r.topology = roundHalfAwayToInt(value(kParamRoutingMode));
    r.driveCircuit = roundHalfAwayToInt(value(kParamDriveCircuit));
    r.tubeDriveDb = value(kParamPreampDrive);
    r.ironSaturation = value(kParamTransformerIron);
    r.nonLinearTension = value(kParamPlateShimmer);
    r.decaySeconds = value(kParamReverbDecay);
    r.filterCutoffHz = value(kParamToneCutoff);
    r.filterResonance = value(kParamFilterResonance);
    r.filterMorph = value(kParamFilterMorph);
    r.feedbackAmount = value(kParamTankFeedback) * 0.01;
    r.lowCutHz = value(kParamWetLowCut);
    r.dryWetMix = value(kParamDryWetMix) * 0.01;
    r.autoGainEnabled = value(kParamLevelMatch) >= 0.5;
    r.zeroLatencyLiveMode = value(kParamZeroLatency) >= 0.5;
    r.envAttackMs = value(kParamEnvAttack);
    r.envReleaseMs = value(kParamEnvRelease);
    r.envDepth = value(kParamEnvDepth) * 0.01;
    r.envTarget = roundHalfAwayToInt(value(kParamEnvTarget));
    r.lfoRateHz = value(kParamLfoRate);
    r.lfoShape = roundHalfAwayToInt(value(kParamLfoShape));
    r.lfoDepth = value(kParamLfoDepth) * 0.01;
    r.lfoTarget = roundHalfAwayToInt(value(kParamLfoTarget));
    r.preDelayMs = value(kParamPreDelay);
    r.preDelaySyncDiv = roundHalfAwayToInt(value(kParamPreDelaySync));
    r.stereoWidth = value(kParamStereoWidth) * 0.01;
    r.magneticFreeze = value(kParamFreeze) >= 0.5;
    r.hfDampingTilt = value(kParamTailBrightness) * 0.01;
    r.outputTrimDb = value(kParamOutputTrim);
    return r;
}

}  // namespace

dsp::VarnholtParams VarnholtPluginInstance::buildEngineParams() const noexcept {
    // Each value is loaded separately, so a record built during a concurrent load can mix old and
    // new values.
    return composeRecord([this](uint32_t id) { return sane(paramValue, id); });
}

// Audio thread only, as the cache has no synchronization. The returned reference points into it,
// and the next call may rewrite the record.
const dsp::VarnholtParams& VarnholtPluginInstance::engineParamsForAudio() noexcept {
    // Most segments change no value, and the ones split at a host point change
    // one or two: only a value whose stored bits moved is repaired again, and
    // the record is composed again only when one did.
    bool moved = !audioParams.valid;
    for (uint32_t id = 0; id < kNumParameters; ++id) {
        const double v = paramValue[id].load();
        const auto b = std::bit_cast<uint64_t>(v);
        // Comparing bits lets an unchanged NaN count as unchanged, which a floating-point
        // comparison would not. Until the cache is valid no entry is skipped, so the first call
        // fills them all.
        if (audioParams.valid && b == audioParams.bits[id]) continue;
        audioParams.bits[id] = b;
        audioParams.sane[id] = sanitizePlainValue(id, v);
        moved = true;
    }
    if (moved) {
        audioParams.record = composeRecord([this](uint32_t id) { return audioParams.sane[id]; });
        audioParams.valid = true;
    }
    return audioParams.record;
}

// Calls f(id, plain) for the 28 record parameters, in the values the table stores.
template <class F>
void forEachRecordValue(const dsp::VarnholtParams& r, F&& f) noexcept {
    // Finite negatives become 0 before the table sees them; non-finite values pass through to
    // receive the table's default.
    auto nonNegative = [](double v) { return std::isfinite(v) && v < 0.0 ? 0.0 : v; };
    auto flag = [](bool b) { return b ? 1.0 : 0.0; };
    auto put = [&](uint32_t id, double value) { f(id, sanitizePlainValue(id, value)); };
    put(kParamRoutingMode, r.topology);
    put(kParamDriveCircuit, r.driveCircuit);
    put(kParamPreampDrive, r.tubeDriveDb);
    put(kParamTransformerIron, r.ironSaturation);
    put(kParamPlateShimmer, r.nonLinearTension);
    put(kParamReverbDecay, r.decaySeconds);
    put(kParamToneCutoff, r.filterCutoffHz);
    put(kParamFilterResonance, r.filterResonance);
    put(kParamFilterMorph, nonNegative(r.filterMorph));
    // Reverses the 0.01 factor in composeRecord, so 0.35 is stored as 35. A scale changed on one
    // side must be changed on the other.
    put(kParamTankFeedback, r.feedbackAmount * 100.0);
    put(kParamWetLowCut, r.lowCutHz);
    put(kParamDryWetMix, r.dryWetMix * 100.0);
    put(kParamLevelMatch, flag(r.autoGainEnabled));
    put(kParamZeroLatency, flag(r.zeroLatencyLiveMode));
    put(kParamEnvAttack, r.envAttackMs);
    put(kParamEnvRelease, r.envReleaseMs);
    put(kParamEnvDepth, r.envDepth * 100.0);
    put(kParamEnvTarget, r.envTarget);
    put(kParamLfoRate, r.lfoRateHz);
    put(kParamLfoShape, r.lfoShape);
    put(kParamLfoDepth, r.lfoDepth * 100.0);
    put(kParamLfoTarget, r.lfoTarget);
    put(kParamPreDelay, nonNegative(r.preDelayMs));
    put(kParamPreDelaySync, r.preDelaySyncDiv);
    put(kParamStereoWidth, r.stereoWidth * 100.0);
    put(kParamFreeze, flag(r.magneticFreeze));
    put(kParamTailBrightness, r.hfDampingTilt * 100.0);
    put(kParamOutputTrim, r.outputTrimDb);
}

void VarnholtPluginInstance::loadFromEngineParams(const dsp::VarnholtParams& r, bool bypassed) noexcept {
    bool changed = false;
    forEachRecordValue(r, [&](uint32_t id, double plain) {
        const double old = paramValue[id].exchange(plain);
        if (!(std::fabs(old - plain) <= kChangeEpsilon)) changed = true;
    });
    // Stored outside the change check, so a different bypass state alone does not mark the preset
    // modified.
    paramValue[kParamMasterBypass].exchange(bypassed ? 1.0 : 0.0);
    // The flag is only ever raised here. A caller loading a preset that should show as unmodified
    // has to clear it afterwards.
    if (changed) presetDirty.store(true);
}

bool VarnholtPluginInstance::valuesMatchRecord(const dsp::VarnholtParams& r) const noexcept {
    bool same = true;
    forEachRecordValue(r, [&](uint32_t id, double plain) {
        // The record's values arrive repaired as a load would store them, so an out-of-range field
        // matches its clamped value.
        if (!(std::fabs(paramValue[id].load() - plain) <= kChangeEpsilon)) same = false;
    });
    return same;
}

void VarnholtPluginInstance::selectFactoryProgram(int32_t index) noexcept {
    // The index is stored before the count rises, so a thread that sees the new count also sees
    // the new index. It is stored unclamped, and readers clamp it.
    activeFactoryPreset.store(index);
    factoryProgramChanges.fetch_add(1);
}

void VarnholtPluginInstance::setPickupPositions(double xL, double yL, double xR, double yR) noexcept {
    gestures.postPickups(xL, yL, xR, yR);
}

bool VarnholtPluginInstance::identityIsCurrent() const noexcept {
    // With a name set at count 4, a program change makes the count 5 and the name reads as empty,
    // although the strings are untouched and no lock was taken.
    return identityProgramChanges == factoryProgramChanges.load();
}

std::string VarnholtPluginInstance::customNameCopy() const {
    std::lock_guard<WatchedMutex> lock(stateMutex);
    return identityIsCurrent() ? customName : std::string();
}

std::string VarnholtPluginInstance::userStemCopy() const {
    std::lock_guard<WatchedMutex> lock(stateMutex);
    return identityIsCurrent() ? userStem : std::string();
}

void VarnholtPluginInstance::setPresetIdentity(const std::string& newCustomName, const std::string& newUserStem) {
    std::lock_guard<WatchedMutex> lock(stateMutex);
    customName = newCustomName;
    userStem = newUserStem;
    // Ties the new strings to the present count: they outrank program changes counted so far, and
    // the next one outranks them.
    identityProgramChanges = factoryProgramChanges.load();
}

}  // namespace varnholt::plugin
