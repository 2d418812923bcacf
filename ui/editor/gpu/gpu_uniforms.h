// The per-frame record the canvas shader reads, byte for byte as the GLSL
// block `GPUUniforms` lays it out under std140 (arrays packed into vec4s).
#pragma once

#include <cstddef>
#include <cstdint>

namespace varnholt::ui::gpu {

struct GPUUniformsV1CPU {
  float waveGrid256[256];  // 16 x 16 tank wave field, row-major
  float bandEnergy[4];     // 0..1
  float bhH[128];          // transformer trace, oldest first
  float bhB[128];
  float modEnv[128];       // envelope history, oldest first
  float modLfo[128];       // LFO history, oldest first
  float pickL_x, pickL_y, pickR_x, pickR_y;  // fractions of the plate
  float sagVolts;
  float envNow, lfoNow;
  float timeSec;           // animation clock; 0 while nothing animates with it
  std::int32_t topology;      // routing mode: 0 circuit, 1 spring, 2 plate
  std::int32_t driveCircuit;  // 0 pentode, 1 dual triode, 2 diode bridge
  std::int32_t frozen;        // non-zero: freeze palette
  std::int32_t pad1;
  float inDbL, inDbR, outDbL, outDbR;
  float inHoldL, inHoldR, outHoldL, outHoldR;
  float autoGainDb;
  float padF1, padF2, padF3;
};

static_assert(sizeof(GPUUniformsV1CPU) == 3184);
static_assert(offsetof(GPUUniformsV1CPU, waveGrid256) == 0);
static_assert(offsetof(GPUUniformsV1CPU, bandEnergy) == 1024);
static_assert(offsetof(GPUUniformsV1CPU, bhH) == 1040);
static_assert(offsetof(GPUUniformsV1CPU, bhB) == 1552);
static_assert(offsetof(GPUUniformsV1CPU, modEnv) == 2064);
static_assert(offsetof(GPUUniformsV1CPU, modLfo) == 2576);
static_assert(offsetof(GPUUniformsV1CPU, pickL_x) == 3088);
static_assert(offsetof(GPUUniformsV1CPU, pickR_y) == 3100);
static_assert(offsetof(GPUUniformsV1CPU, sagVolts) == 3104);
static_assert(offsetof(GPUUniformsV1CPU, timeSec) == 3116);
static_assert(offsetof(GPUUniformsV1CPU, topology) == 3120);
static_assert(offsetof(GPUUniformsV1CPU, driveCircuit) == 3124);
static_assert(offsetof(GPUUniformsV1CPU, frozen) == 3128);
static_assert(offsetof(GPUUniformsV1CPU, pad1) == 3132);
static_assert(offsetof(GPUUniformsV1CPU, inDbL) == 3136);
static_assert(offsetof(GPUUniformsV1CPU, inHoldL) == 3152);
static_assert(offsetof(GPUUniformsV1CPU, outHoldR) == 3164);
static_assert(offsetof(GPUUniformsV1CPU, autoGainDb) == 3168);
static_assert(offsetof(GPUUniformsV1CPU, padF3) == 3180);

}  // namespace varnholt::ui::gpu
