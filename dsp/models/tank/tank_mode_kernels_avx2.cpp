// AVX2/FMA build of the tank kernels; this file alone is compiled with
// -mavx2 -mfma and is only entered after a run-time processor check.
#include "dsp/models/tank/tank_cascade_pattern.h"
#include "dsp/models/tank/tank_mode_kernels.h"

#if defined(__AVX2__) && defined(__FMA__)
namespace varnholt::dsp::tank_kernels_avx2 {
namespace {
#include "dsp/models/tank/tank_mode_kernels_body.h"
}  // namespace
extern const TankModeKernels kTable = kBuiltTable;
extern const bool kAvailable = true;
}  // namespace varnholt::dsp::tank_kernels_avx2
#else
namespace varnholt::dsp::tank_kernels_avx2 {
namespace {
#include "dsp/models/tank/tank_mode_kernels_body.h"
}  // namespace
extern const TankModeKernels kTable = kBuiltTable;
extern const bool kAvailable = false;
}  // namespace varnholt::dsp::tank_kernels_avx2
#endif
