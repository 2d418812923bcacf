// Undo ring, A/B slots, mix lock and the preset browser's revert snapshot.
#include <mutex>

#include "dsp/common/numeric.h"
#include "plugin/varnholt_plugin_instance.h"
#include "presets/factory_presets.h"

namespace varnholt::plugin {
namespace {

constexpr int32_t next(int32_t i) noexcept { return (i + 1) % VarnholtPluginInstance::kUndoRingSize; }
// Adding the size before subtracting keeps the operand positive; in C++ -1 % n is -1, not n - 1.
// From slot 0 this gives the last slot.
constexpr int32_t previous(int32_t i) noexcept {
    return (i + VarnholtPluginInstance::kUndoRingSize - 1) % VarnholtPluginInstance::kUndoRingSize;
}

}  // namespace

// Leaves a single entry holding the present state, so neither undo nor redo has anywhere to go.
void VarnholtPluginInstance::resetUndoHistory() {
    const dsp::VarnholtParams current = buildEngineParams();
    std::lock_guard<WatchedMutex> lock(stateMutex);
    undoRing[0] = current;
    undoOldest = undoNewest = undoCursor = 0;
}

// Call this before changing parameters: it records the state to come back to, not the result of
// the change.
void VarnholtPluginInstance::pushUndoSnapshot() {
    const dsp::VarnholtParams current = buildEngineParams();
    std::lock_guard<WatchedMutex> lock(stateMutex);
    undoRing[static_cast<size_t>(undoCursor)] = current;
    undoCursor = next(undoCursor);
    // A new step ends the redo branch, because entries past the cursor belong to a future that no
    // longer follows.
    undoNewest = undoCursor;
    // Oldest equal to cursor means nothing to undo, so a full ring must give up one entry. In a
    // ring of 4, three pushes after a reset bring the cursor to 3; the fourth wraps it to 0 and
    // moves oldest to 1, leaving three steps.
    if (undoCursor == undoOldest) undoOldest = next(undoCursor);  // drop the oldest step
    // Stands for the state after the coming change; undo refreshes it before leaving.
    undoRing[static_cast<size_t>(undoCursor)] = current;
}

bool VarnholtPluginInstance::undo() {
    dsp::VarnholtParams target;
    {
        std::lock_guard<WatchedMutex> lock(stateMutex);
        if (undoOldest == undoCursor) return false;
        // Example: one push after a reset leaves the old state in slots 0 and 1 with the cursor at
        // 1. A knob then moves. Undo saves the moved value in slot 1, steps to 0 and loads the old
        // state, and redo finds the moved value in slot 1.
        undoRing[static_cast<size_t>(undoCursor)] = buildEngineParams();
        undoCursor = previous(undoCursor);
        target = undoRing[static_cast<size_t>(undoCursor)];
    }
    loadFromEngineParams(target, isBypassed());  // bypass is not part of the history
    // Raised after the values are stored. The audio thread passes it to the engine as a jump;
    // raised earlier, it could be used up on the old values.
    engineSnapPending.store(true);
    return true;
}

bool VarnholtPluginInstance::redo() {
    dsp::VarnholtParams target;
    {
        std::lock_guard<WatchedMutex> lock(stateMutex);
        if (undoNewest == undoCursor) return false;
        undoCursor = next(undoCursor);
        target = undoRing[static_cast<size_t>(undoCursor)];
    }
    loadFromEngineParams(target, isBypassed());
    engineSnapPending.store(true);
    return true;
}

bool VarnholtPluginInstance::canUndo() const {
    std::lock_guard<WatchedMutex> lock(stateMutex);
    return undoOldest != undoCursor;
}

bool VarnholtPluginInstance::canRedo() const {
    std::lock_guard<WatchedMutex> lock(stateMutex);
    return undoNewest != undoCursor;
}

// The live values are saved into the slot being left before the other one is loaded, so edits
// survive a round trip. No undo step is pushed here.
void VarnholtPluginInstance::toggleABSlot() {
    dsp::VarnholtParams incoming;
    {
        std::lock_guard<WatchedMutex> lock(stateMutex);
        if (activeSlotIsB) {
            slotB = buildEngineParams();
            activeSlotIsB = false;
            incoming = slotA;
        } else {
            slotA = buildEngineParams();
            activeSlotIsB = true;
            incoming = slotB;
        }
    }
    loadFromEngineParams(incoming, isBypassed());
    engineSnapPending.store(true);
}

void VarnholtPluginInstance::copyCurrentToOtherSlot() {
    const dsp::VarnholtParams current = buildEngineParams();
    std::lock_guard<WatchedMutex> lock(stateMutex);
    (activeSlotIsB ? slotA : slotB) = current;
}

bool VarnholtPluginInstance::isSlotBActive() const {
    std::lock_guard<WatchedMutex> lock(stateMutex);
    return activeSlotIsB;
}

// Returns a copy of the incoming set in which, with the lock on, the mix, level match, pre-delay,
// its sync and the output trim keep their live values.
dsp::VarnholtParams VarnholtPluginInstance::withMixLockApplied(const dsp::VarnholtParams& incoming) const noexcept {
    dsp::VarnholtParams r = incoming;
    if (!mixLock.load()) return r;
    // The parameter is a percentage and the engine field a fraction: 35 becomes 0.35.
    r.dryWetMix = sanitizePlainValue(kParamDryWetMix, getPlainParam(kParamDryWetMix)) * 0.01;
    r.autoGainEnabled = getPlainParam(kParamLevelMatch) >= 0.5;
    r.preDelayMs = sanitizePlainValue(kParamPreDelay, getPlainParam(kParamPreDelay));
    r.preDelaySyncDiv = dsp::clampValue<int32_t>(dsp::roundHalfAwayToInt(getPlainParam(kParamPreDelaySync)), 0, 8);
    r.outputTrimDb = sanitizePlainValue(kParamOutputTrim, getPlainParam(kParamOutputTrim));
    return r;
}

PresetRevertSnapshot VarnholtPluginInstance::captureRevertSnapshot() const {
    PresetRevertSnapshot s;
    s.valid = true;
    s.params = buildEngineParams();
    // The mailbox keeps its payload after a drain, which clears only the flag, so these are the
    // last posted positions whether or not the audio thread has taken them.
    s.xL = gestures.xL.load(std::memory_order_relaxed);
    s.yL = gestures.yL.load(std::memory_order_relaxed);
    s.xR = gestures.xR.load(std::memory_order_relaxed);
    s.yR = gestures.yR.load(std::memory_order_relaxed);
    s.factoryPresetIdx = clampFactoryPresetIndex(activeFactoryPreset.load());
    {
        std::lock_guard<WatchedMutex> lock(stateMutex);
        // When the stored identity is not current, both names stay at their defaults in the
        // snapshot.
        if (identityIsCurrent()) {
            s.customName = customName;
            s.userStem = userStem;
        }
    }
    s.dirty = presetDirty.load();
    s.bypassed = isBypassed();
    return s;
}

void VarnholtPluginInstance::restoreRevertSnapshot(const PresetRevertSnapshot& s) {
    if (!s.valid) return;
    // Pushed before anything is overwritten, so the revert can itself be undone.
    pushUndoSnapshot();
    activeFactoryPreset.store(clampFactoryPresetIndex(s.factoryPresetIdx));
    gestures.postPickups(s.xL, s.yL, s.xR, s.yR);
    loadFromEngineParams(s.params, s.bypassed);
    setPresetIdentity(s.customName, s.userStem);
    presetDirty.store(s.dirty);
    engineSnapPending.store(true);
}

}  // namespace varnholt::plugin
