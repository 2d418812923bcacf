// Brings an engine record into the ranges the engine is built for: a
// non-finite field takes its default, everything else is clamped. Where a
// stage clamps a value itself (decay, envelope times, LFO rate) the wider
// range of that stage is kept so its own rule stays in force.
#pragma once

#include "dsp/engine/engine_params.h"

namespace varnholt::dsp {

VarnholtParams repairEngineRecord(const VarnholtParams& record) noexcept;

}  // namespace varnholt::dsp
