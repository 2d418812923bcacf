// Baseline x86-64 build of the tank kernels.
#include "dsp/models/tank/tank_cascade_pattern.h"
#include "dsp/models/tank/tank_mode_kernels.h"

namespace varnholt::dsp::tank_kernels_baseline {
namespace {
#include "dsp/models/tank/tank_mode_kernels_body.h"
}  // namespace
extern const TankModeKernels kTable = kBuiltTable;
}  // namespace varnholt::dsp::tank_kernels_baseline
