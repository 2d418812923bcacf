// The plug-in instance: the object between the host interface, the engine, the
// presets and the editor. It holds the 30 parameter values shared between
// threads, converts them to and from the engine record, runs the audio entry
// with the time-aligned bypass, writes and reads the state blob, keeps undo,
// A/B slots and the mix lock, and passes editor gestures to the audio thread.
//
// Threads: the audio thread runs processAudio32/64. setNormalizedParam,
// getPlainParam, buildEngineParams, loadFromEngineParams, withMixLockApplied
// and the mailbox posts touch atomics only and are safe on any thread (host
// parameter and program changes may arrive on the audio thread). Everything
// else is main-thread work. stateMutex guards the slots, the undo ring, the
// preset name and stem and the favourites; the audio thread never takes it.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dsp/engine/engine_params.h"
#include "dsp/engine/varnholt_engine.h"
#include "plugin/gesture_mailbox.h"
#include "plugin/parameter_table.h"
#include "plugin/preset_revert_snapshot.h"
#include "plugin/ui_scale.h"
#include "plugin/watched_mutex.h"

namespace varnholt::plugin {

class VarnholtPluginInstance {
public:
    static constexpr int32_t kMaxChunk = 2048;
    static constexpr int32_t kDryRingSize = 256;
    static constexpr int32_t kUndoRingSize = 32;
    static constexpr size_t kStateBlobSize = 480;
    static constexpr int32_t kFactoryPresetSlots = 72;

    // Builds the engine for 48 kHz, loads the favourites and factory preset 0,
    // and seeds both A/B slots and the undo history with that preset.
    VarnholtPluginInstance();
    ~VarnholtPluginInstance();
    VarnholtPluginInstance(const VarnholtPluginInstance&) = delete;
    VarnholtPluginInstance& operator=(const VarnholtPluginInstance&) = delete;

    // ---- rate and parameters -------------------------------------------------
    // Main thread, processing stopped. The only place that allocates. Leaves
    // the engine as silent as idleReset does.
    void prepare(double newSampleRate);

    // A host-normalized value for id 0..29 (other ids ignored). Any thread.
    void setNormalizedParam(uint32_t id, double normalized) noexcept;
    // A plain value for id 0..29 (other ids ignored); the editor's edits use it.
    void storePlainValue(uint32_t id, double plain) noexcept;
    // The stored plain value, 0 for ids of 30 and above. Any thread.
    double getPlainParam(uint32_t id) const noexcept;
    // The engine record of the current values. Any thread; reads atomics only.
    dsp::VarnholtParams buildEngineParams() const noexcept;
    // Stores the values of a record (and Master Bypass); sets presetDirty when
    // a value changed. Spring Crash is left alone.
    void loadFromEngineParams(const dsp::VarnholtParams& record, bool bypassed) noexcept;
    // True when loadFromEngineParams(record) would change no stored value.
    bool valuesMatchRecord(const dsp::VarnholtParams& record) const noexcept;
    // Clamps to 0.05..0.95 and posts the pickups to the audio thread.
    void setPickupPositions(double xL, double yL, double xR, double yR) noexcept;
    // The latency the host should be told: 0 in Zero-Latency Live, else the engine's.
    int32_t reportedLatencySamples() const noexcept;
    bool isBypassed() const noexcept;
    // Routing Mode is pure circuit: no tank runs. Any thread.
    bool routesPureCircuit() const noexcept;
    // Editor scale (main thread): stored repaired into 0.75..2.0.
    void setUiScale(float scale) noexcept { uiScale = sanitizeUiScale(scale); }
    float getUiScale() const noexcept { return sanitizeUiScale(uiScale); }

    // ---- audio thread ----------------------------------------------------------
    // One host segment. Input pointers may be null; outR may be null or equal to
    // outL (mono: the average of both channels is written).
    void processAudio32(const float* inL, const float* inR, float* outL, float* outR,
                        int32_t numInputChannels, int32_t numOutputChannels, int32_t numSamples) noexcept;
    void processAudio64(const double* inL, const double* inR, double* outL, double* outR,
                        int32_t numInputChannels, int32_t numOutputChannels, int32_t numSamples) noexcept;
    // Applies pending tempo, pickups, crash, pluck, bow and finger gestures.
    void drainLockFreeUiGesturesOnAudioThread() noexcept;

    // Main thread, processing stopped: silences the engine, snaps the bypass
    // crossfade to the parameter and clears the dry rings. Values stay.
    void idleReset() noexcept;

    // ---- editor gestures (any thread) -----------------------------------------
    void postHostTempo(double bpm) noexcept { gestures.postHostTempo(bpm); }
    void postSpringCrash(float strength) noexcept { gestures.postSpringCrash(strength); }
    void postPluck(double x, double y, double strength) noexcept { gestures.postPluck(x, y, strength); }
    void postBow(bool active, double x, double y) noexcept { gestures.postBow(active, x, y); }
    void postFingerDamp(bool down, double x, double y) noexcept { gestures.postFingerDamp(down, x, y); }

    // ---- host state --------------------------------------------------------------
    // Writes the 480-byte blob; 0 when `out` is null or capacity is below 480.
    size_t saveState(uint8_t* out, size_t capacity) const;
    // Reads the current or an older layout; false (nothing changed) when none fits.
    bool loadState(const uint8_t* data, size_t length);

    // ---- undo, A/B, mix lock, revert snapshot ---------------------------------
    void pushUndoSnapshot();
    bool undo();
    bool redo();
    bool canUndo() const;
    bool canRedo() const;
    void toggleABSlot();
    void copyCurrentToOtherSlot();
    bool isSlotBActive() const;
    void setMixLock(bool engaged) noexcept { mixLock.store(engaged); }
    // Replaces mix, level match, pre-delay, sync and trim of an incoming preset
    // record with the current values while the mix lock is engaged.
    dsp::VarnholtParams withMixLockApplied(const dsp::VarnholtParams& incoming) const noexcept;
    PresetRevertSnapshot captureRevertSnapshot() const;
    void restoreRevertSnapshot(const PresetRevertSnapshot& snapshot);

    // ---- presets -----------------------------------------------------------------
    // Factory preset `index` (clamped to 0..71): bypass off, pickups kept.
    void loadPreset(int32_t index, bool recordUndo);
    // The built-in clean starting point; keeps bypass, Zero-Latency Live and the
    // active factory index.
    void loadInitPreset(bool recordUndo);
    // Makes `record` the active preset's sound: the mix lock applied, bypass set
    // to `bypassed`, the name and stem given, not modified, and the engine
    // snapped to it rather than gliding. No undo step, pickups left alone.
    void applyPresetRecord(const dsp::VarnholtParams& record, bool bypassed, const std::string& name,
                           const std::string& stem);
    // Makes factory program `index` the active preset: a later host program
    // change outranks a user, imported or Init name set before it. Lock-free,
    // any thread; the caller loads the program's values.
    void selectFactoryProgram(int32_t index) noexcept;
    // Display name of the active user, imported or Init preset (empty for
    // factory presets, and after a program change).
    std::string customNameCopy() const;
    std::string userStemCopy() const;
    void setPresetIdentity(const std::string& newCustomName, const std::string& newUserStem);

    // ---- favourites (files in the per-user folder) -------------------------
    void loadFavoritesFromDisk();
    void saveFavoritesToDisk() const;
    bool isUserPresetFavorite(const std::string& stem) const;
    void toggleUserPresetFavorite(const std::string& stem);
    void toggleActivePresetFavorite();
    bool isActivePresetFavorited() const;
    bool isFactoryPresetFavorite(int32_t index) const;

    // ---- fields ------------------------------------------------------------------
    // Engine and rate.
    dsp::VarnholtEngine engine;
    double sampleRate = 48000.0;

    // Bypass crossfade (audio thread; prepare and idleReset while stopped).
    double bypassRampCoef = 0.002;
    double bypassGain = 0.0;    // dry share: 0 processed, 1 bypassed
    double bypassTarget = 0.0;
    bool bypassRamping = false;

    // Parameters and preset identity.
    std::array<std::atomic<double>, kNumParameters> paramValue{};
    std::atomic<int32_t> activeFactoryPreset{0};
    // Counts selectFactoryProgram calls; the name below holds only while the
    // count is the one it was set at.
    std::atomic<uint32_t> factoryProgramChanges{0};
    std::atomic<bool> presetDirty{false};
    std::atomic<bool> engineSnapPending{true};
    float uiScale = 1.0f;  // main thread; kept within 0.75..2.0 by every writer
    std::atomic<bool> mixLock{false};

    // Guarded by stateMutex.
    mutable WatchedMutex stateMutex;
    bool activeSlotIsB = false;
    dsp::VarnholtParams slotA{};
    dsp::VarnholtParams slotB{};
    std::array<dsp::VarnholtParams, kUndoRingSize> undoRing{};
    int32_t undoOldest = 0;
    int32_t undoNewest = 0;
    int32_t undoCursor = 0;
    std::array<bool, kFactoryPresetSlots> factoryFavorite{};
    std::vector<std::string> userFavorites;
    std::string customName;
    std::string userStem;
    uint32_t identityProgramChanges = 0;

    // Editor gestures and host tempo on their way to the audio thread.
    GestureMailbox gestures;

private:
    // Under stateMutex: customName and userStem still name the active preset.
    bool identityIsCurrent() const noexcept;
    void storeSanitized(uint32_t id, double plain) noexcept;
    void resetDryRings() noexcept;
    void snapBypassToParameter() noexcept;
    void resetUndoHistory();
    void applyPickupsToEngine(float xL, float yL, float xR, float yR) noexcept;
    // Audio thread: equal to buildEngineParams(), kept in audioParams.
    const dsp::VarnholtParams& engineParamsForAudio() noexcept;
    template <typename Sample>
    void processAudio(const Sample* inL, const Sample* inR, Sample* outL, Sample* outR,
                      int32_t numInputChannels, int32_t numOutputChannels, int32_t numSamples) noexcept;

    // The audio thread's copy of the values as last seen (their bits), the
    // values repaired and the record composed from them.
    struct AudioParamCache {
        std::array<uint64_t, kNumParameters> bits{};
        std::array<double, kNumParameters> sane{};
        dsp::VarnholtParams record{};
        bool valid = false;
    };
    AudioParamCache audioParams;

    // Audio scratch: engine buffers, per-entry dry rings, the chunk's dry samples.
    alignas(64) float engineInL[kMaxChunk] = {};
    alignas(64) float engineInR[kMaxChunk] = {};
    alignas(64) float engineOutL[kMaxChunk] = {};
    alignas(64) float engineOutR[kMaxChunk] = {};
    float dryRing32L[kDryRingSize] = {};
    float dryRing32R[kDryRingSize] = {};
    int32_t dryRing32Write = 0;
    double dryRing64L[kDryRingSize] = {};
    double dryRing64R[kDryRingSize] = {};
    int32_t dryRing64Write = 0;
    alignas(64) double chunkDryL[kMaxChunk] = {};
    alignas(64) double chunkDryR[kMaxChunk] = {};
};

}  // namespace varnholt::plugin
