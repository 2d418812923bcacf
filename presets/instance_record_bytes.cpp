/*
 * Turns an instance's current sound into record bytes and loads such bytes back. Pickup positions
 * travel beside the engine parameters because they are held in the gesture mailbox.
 */
#include "presets/instance_record_bytes.h"

#include "plugin/param_record.h"
#include "plugin/varnholt_plugin_instance.h"

namespace varnholt::plugin {

ParamRecordBytes serializeCurrentRecord(const VarnholtPluginInstance& instance) {
    ParamRecordBytes bytes{};
    const GestureMailbox& g = instance.gestures;
    serializeParamsToBuffer(instance.buildEngineParams(), g.xL.load(), g.yL.load(), g.xR.load(), g.yR.load(),
                            bytes.data(), bytes.size());
    return bytes;
}

bool loadRecordBytesAsPreset(VarnholtPluginInstance& instance, const ParamRecordBytes& bytes, const std::string& name,
                             const std::string& stem) {
    dsp::VarnholtParams record;
    double xL = 0.0, yL = 0.0, xR = 0.0, yR = 0.0;
    // Decodes into locals, so a failure returns before the undo step or any change.
    if (!deserializeParamsFromBuffer(bytes.data(), bytes.size(), record, xL, yL, xR, yR)) return false;
    // The snapshot must come first to capture the old sound. Pickups follow, before
    // applyPresetRecord raises engineSnapPending.
    instance.pushUndoSnapshot();
    instance.setPickupPositions(xL, yL, xR, yR);
    instance.applyPresetRecord(record, instance.isBypassed(), name, stem);
    return true;
}

}  // namespace varnholt::plugin
