// AVX-512 build of the tank kernels: the passes 16 modes wide, the chirp chain
// four sections wide, the solve as in the AVX2/FMA build. This file alone is
// compiled with -mavx512f -mavx512dq -mavx512vl -mfma and is only entered
// after a run-time processor and operating-system check.
#include "dsp/models/tank/tank_cascade_pattern.h"
#include "dsp/models/tank/tank_mode_kernels.h"

#if defined(__AVX512F__) && defined(__AVX512DQ__) && defined(__AVX512VL__) && defined(__FMA__)
#include <immintrin.h>

namespace varnholt::dsp::tank_kernels_avx512 {
namespace {
#include "dsp/models/tank/tank_mode_kernels_body.h"
#include "dsp/models/tank/tank_mode_kernels_wide16.h"
}  // namespace
extern const TankModeKernels kTable = kWide16Table;
extern const bool kAvailable = true;
}  // namespace varnholt::dsp::tank_kernels_avx512
#else
namespace varnholt::dsp::tank_kernels_avx512 {
namespace {
#include "dsp/models/tank/tank_mode_kernels_body.h"
}  // namespace
extern const TankModeKernels kTable = kBuiltTable;
extern const bool kAvailable = false;
}  // namespace varnholt::dsp::tank_kernels_avx512
#endif
