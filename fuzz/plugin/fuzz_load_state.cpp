// Arbitrary bytes as host state: loading must never crash, must either refuse
// or leave every parameter repaired into its range, and whatever was loaded
// must save into a blob that loads again.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "plugin/varnholt_plugin_instance.h"

namespace {

using varnholt::plugin::VarnholtPluginInstance;

VarnholtPluginInstance& instance() {
    static auto inst = std::make_unique<VarnholtPluginInstance>();
    return *inst;
}

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    VarnholtPluginInstance& inst = instance();
    if (!inst.loadState(data, size)) return 0;
    const auto& meta = varnholt::plugin::getParameterMetadata();
    for (uint32_t id = 0; id < varnholt::plugin::kNumParameters; ++id) {
        const double v = inst.getPlainParam(id);
        check(std::isfinite(v) && v >= meta[id].minValue && v <= meta[id].maxValue);
    }
    check(inst.uiScale >= 0.75f && inst.uiScale <= 2.0f);
    check(inst.activeFactoryPreset.load() >= 0 && inst.activeFactoryPreset.load() <= 71);
    uint8_t blob[VarnholtPluginInstance::kStateBlobSize];
    check(inst.saveState(blob, sizeof blob) == sizeof blob);
    check(inst.loadState(blob, sizeof blob));
    return 0;
}
