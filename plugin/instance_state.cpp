// Writing and reading the host state blob.
#include <cstring>
#include <mutex>

#include "dsp/common/crc32.h"
#include "plugin/byte_order.h"
#include "plugin/state_blob_layout.h"
#include "plugin/varnholt_plugin_instance.h"
#include "presets/active_preset_record.h"
#include "presets/factory_presets.h"

namespace varnholt::plugin {
namespace {

// The checksum covers the bytes in front of its own field. The caller must first check that the
// data is as long as the layout, since nothing here tests it.
bool outerCrcMatches(const uint8_t* data, const StateBlobLayout& layout) noexcept {
    return getU32(data + layout.crcAt) == computeCrc32(data, layout.crcAt);
}

}  // namespace

size_t VarnholtPluginInstance::saveState(uint8_t* out, size_t capacity) const {
    const StateBlobLayout& a = kStateLayoutA;
    // A short buffer is left untouched and 0 is returned; the blob is built locally and copied out
    // only when complete.
    if (out == nullptr || capacity < a.totalSize) return 0;
    uint8_t blob[kStateBlobSize] = {};
    const double xL = gestures.xL.load(std::memory_order_relaxed);
    const double yL = gestures.yL.load(std::memory_order_relaxed);
    const double xR = gestures.xR.load(std::memory_order_relaxed);
    const double yR = gestures.yR.load(std::memory_order_relaxed);
    serializeParamsToBuffer(buildEngineParams(), xL, yL, xR, yR, blob, a.recordSize);

    dsp::VarnholtParams inactive;
    bool bActive;
    {
        std::lock_guard<WatchedMutex> lock(stateMutex);
        bActive = activeSlotIsB;
        // The first record is the live state, so only the slot that is not active needs saving.
        // Both records carry the same pickup positions.
        inactive = bActive ? slotA : slotB;
    }
    serializeParamsToBuffer(inactive, xL, yL, xR, yR, blob + a.secondRecordAt, a.recordSize);

    blob[a.bypassAt] = isBypassed() ? 1 : 0;
    blob[a.mixLockAt] = mixLock.load() ? 1 : 0;
    blob[a.slotFlagAt] = bActive ? 1 : 0;
    putI32(blob + a.presetIndexAt, clampFactoryPresetIndex(activeFactoryPreset.load()));
    putF32(blob + a.uiScaleAt, sanitizeUiScale(uiScale));
    // Must come after the other fields are written, or the checksum would not match when the blob
    // is loaded.
    putU32(blob + a.crcAt, computeCrc32(blob, a.crcAt));
    std::memcpy(out, blob, a.totalSize);
    return a.totalSize;
}

// Nothing in the instance changes until a layout or a bare record has been accepted, so a false
// return leaves the earlier state in place.
bool VarnholtPluginInstance::loadState(const uint8_t* data, size_t length) {
    if (data == nullptr) return false;

    static constexpr const StateBlobLayout* kLayouts[] = {&kStateLayoutA, &kStateLayoutB, &kStateLayoutC,
                                                          &kStateLayoutD};
    const StateBlobLayout* found = nullptr;
    dsp::VarnholtParams first;
    double xL = 0.0, yL = 0.0, xR = 0.0, yR = 0.0;
    for (const StateBlobLayout* layout : kLayouts) {
        // A layout is accepted only if the length suffices, its checksum matches and its first
        // record parses. Extra bytes at the end are tolerated, and the earliest match in the list
        // wins.
        if (length < layout->totalSize || !outerCrcMatches(data, *layout)) continue;
        if (!deserializeParamsFromBuffer(data, layout->recordSize, first, xL, yL, xR, yR)) continue;
        found = layout;
        break;
    }

    bool bypassed = false;
    if (found == nullptr) {
        // A bare record: parameters and pickups only, bypass off.
        if (!deserializeParamsFromBuffer(data, length, first, xL, yL, xR, yR)) return false;
    } else {
        const StateBlobLayout& l = *found;
        bypassed = data[l.bypassAt] != 0;
        activeFactoryPreset.store(clampFactoryPresetIndex(getI32(data + l.presetIndexAt)));
        // A negative offset marks a field the layout lacks; the instance then keeps the value it
        // has.
        if (l.uiScaleAt >= 0) uiScale = sanitizeUiScale(getF32(data + l.uiScaleAt));
        if (l.mixLockAt >= 0) mixLock.store(data[l.mixLockAt] != 0);
        if (l.slotFlagAt >= 0) {
            const bool slotBActive = data[l.slotFlagAt] != 0;
            dsp::VarnholtParams second;
            double ignored[4];
            const bool secondOk = deserializeParamsFromBuffer(data + l.secondRecordAt, l.recordSize, second,
                                                              ignored[0], ignored[1], ignored[2], ignored[3]);
            std::lock_guard<WatchedMutex> lock(stateMutex);
            activeSlotIsB = slotBActive;
            // If the second record can't be read, both slots keep their contents, while the active
            // flag and the live parameters still come from the blob.
            if (secondOk) {
                (slotBActive ? slotB : slotA) = first;
                (slotBActive ? slotA : slotB) = second;
            }
        }
    }

    // The pickups go through the mailbox, so the audio thread applies them at its next drain, and
    // saveState reads them back from the same fields.
    gestures.postPickups(xL, yL, xR, yR);
    loadFromEngineParams(first, bypassed);
    // A reopened project is modified only when its values left the preset it
    // names, not whenever they differ from what the instance held before.
    presetDirty.store(valuesDifferFromActivePreset(*this));
    // Only the full layouts carry the slots, so only they start a fresh history.
    if (found != nullptr && found->slotFlagAt >= 0) resetUndoHistory();
    // Comes last, so the jump it requests finds the loaded values already in place.
    engineSnapPending.store(true);
    return true;
}

}  // namespace varnholt::plugin
