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

}  // namespace varnholt::plugin
