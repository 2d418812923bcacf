// Everything the preset browser needs to put back when the user cancels browsing.
#pragma once

#include <cstdint>
#include <string>

#include "dsp/engine/engine_params.h"

namespace varnholt::plugin {

struct PresetRevertSnapshot {
    bool valid = false;
    dsp::VarnholtParams params{};
    double xL = 0.0, yL = 0.0, xR = 0.0, yR = 0.0;
    int32_t factoryPresetIdx = 0;
    std::string customName;
    std::string userStem;
    bool dirty = false;
    bool bypassed = false;
};

}  // namespace varnholt::plugin
