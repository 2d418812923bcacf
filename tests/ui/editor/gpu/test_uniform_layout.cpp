/*
 * Checks that the CPU record and the shader's uniform block agree on where each listed field lies.
 * A table pairs a GLSL expression with a setter for the same field, and its order gives each entry
 * an index. The test generates a shader that shows entry i in pixel i, writes a different level
 * through each setter, renders one row and compares the red bytes. The index ties shader branch,
 * pixel and expected level together, so all three must come from the same list.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "tests/ui/editor/gpu/gpu_test_support.h"

using namespace varnholt::ui::gpu;
using namespace varnholt::ui::gpu::test;

namespace {

// Every field of the record, read on the GPU through the block declaration the
// canvas shader uses. A field at the wrong offset reads another field's value.
struct Field {
  const char* glsl;                             // expression giving the field as float
  // Must store v so that the glsl expression gives v back; integer fields therefore scale by 255
  // here and divide by 255 there.
  std::function<void(GPUUniformsV1CPU&, float)> set;
};

std::vector<Field> fields() {
  std::vector<Field> f;
  auto add = [&](const char* glsl, std::function<void(GPUUniformsV1CPU&, float)> set) { f.push_back({glsl, set}); };
  // Arrays are sampled at a few indices, mostly near their ends, where a wrong stride or start
  // would show.
  add("waveAt(0)", [](auto& u, float v) { u.waveGrid256[0] = v; });
  add("waveAt(137)", [](auto& u, float v) { u.waveGrid256[137] = v; });
  add("waveAt(255)", [](auto& u, float v) { u.waveGrid256[255] = v; });
  add("U.bandEnergy[0]", [](auto& u, float v) { u.bandEnergy[0] = v; });
  add("U.bandEnergy[3]", [](auto& u, float v) { u.bandEnergy[3] = v; });
  add("bhHAt(0)", [](auto& u, float v) { u.bhH[0] = v; });
  add("bhHAt(127)", [](auto& u, float v) { u.bhH[127] = v; });
  add("bhBAt(1)", [](auto& u, float v) { u.bhB[1] = v; });
  add("bhBAt(127)", [](auto& u, float v) { u.bhB[127] = v; });
  add("modEnvAt(66)", [](auto& u, float v) { u.modEnv[66] = v; });
  add("modLfoAt(0)", [](auto& u, float v) { u.modLfo[0] = v; });
  add("modLfoAt(127)", [](auto& u, float v) { u.modLfo[127] = v; });
  add("U.pickL_x", [](auto& u, float v) { u.pickL_x = v; });
  add("U.pickL_y", [](auto& u, float v) { u.pickL_y = v; });
  add("U.pickR_x", [](auto& u, float v) { u.pickR_x = v; });
  add("U.pickR_y", [](auto& u, float v) { u.pickR_y = v; });
  add("U.sagVolts", [](auto& u, float v) { u.sagVolts = v; });
  add("U.envNow", [](auto& u, float v) { u.envNow = v; });
  add("U.lfoNow", [](auto& u, float v) { u.lfoNow = v; });
  add("U.timeSec", [](auto& u, float v) { u.timeSec = v; });
  // v * 255 may land just under a whole number in float, so it is rounded; a plain cast could
  // store 129 for 130.
  add("float(U.topology) / 255.0", [](auto& u, float v) { u.topology = static_cast<int>(std::lround(v * 255)); });
  add("float(U.driveCircuit) / 255.0", [](auto& u, float v) { u.driveCircuit = static_cast<int>(std::lround(v * 255)); });
  add("float(U.frozen) / 255.0", [](auto& u, float v) { u.frozen = static_cast<int>(std::lround(v * 255)); });
  add("float(U.pad1) / 255.0", [](auto& u, float v) { u.pad1 = static_cast<int>(std::lround(v * 255)); });
  add("U.inDbL", [](auto& u, float v) { u.inDbL = v; });
  add("U.inDbR", [](auto& u, float v) { u.inDbR = v; });
  add("U.outDbL", [](auto& u, float v) { u.outDbL = v; });
  add("U.outDbR", [](auto& u, float v) { u.outDbR = v; });
  add("U.inHoldL", [](auto& u, float v) { u.inHoldL = v; });
  add("U.inHoldR", [](auto& u, float v) { u.inHoldR = v; });
  add("U.outHoldL", [](auto& u, float v) { u.outHoldL = v; });
  add("U.outHoldR", [](auto& u, float v) { u.outHoldR = v; });
  add("U.autoGainDb", [](auto& u, float v) { u.autoGainDb = v; });
  add("U.padF1", [](auto& u, float v) { u.padF1 = v; });
  add("U.padF2", [](auto& u, float v) { u.padF2 = v; });
  add("U.padF3", [](auto& u, float v) { u.padF3 = v; });
  return f;
}

TEST(GpuUniformLayout, EveryFieldReadsBackFromTheSameBytesOnTheGpu) {
  const auto list = fields();
  std::string src(gpuUniformsBlockGlsl());
  // One branch per entry, since the fields have different names and cannot be indexed in GLSL.
  src += "float probe(int i) {\n";
  for (std::size_t i = 0; i < list.size(); ++i)
    src += "  if (i == " + std::to_string(i) + ") return " + list[i].glsl + ";\n";
  src += "  return 0.0;\n}\n";
  // At the centre of pixel i, uv.x is (i + 0.5) / size, so the product is i + 0.5 and int() cuts
  // it to i.
  src += "void main() { int i = int(uv.x * " + std::to_string(list.size()) +
         ".0); fragColor = vec4(probe(i), 0.0, 0.0, 1.0); }\n";
  auto gpu = varnholt::ui::platform::createGpuCanvas(src, kGpuUniformsBlockName);
  // Diagnostics starting with "EGL" skip the test; any other failure, such as a shader that does
  // not compile, fails it below.
  if (!gpu->available() && gpu->diagnostics().rfind("EGL", 0) == 0) GTEST_SKIP() << gpu->diagnostics();
  ASSERT_TRUE(gpu->available()) << gpu->diagnostics();

  GPUUniformsV1CPU u;
  // Elements no setter touches stay 0, a level no entry expects.
  std::memset(&u, 0, sizeof u);
  // Distinct levels, none zero, so a shifted read shows.
  for (std::size_t i = 0; i < list.size(); ++i) list[i].set(u, static_cast<float>(10 + 6 * i) / 255.0f);
  // One pixel per entry: 36 entries reach level 10 + 6 * 35 = 220. Beyond 41 entries the level
  // would pass 255 and no longer fit a byte.
  const int w = static_cast<int>(list.size());
  const auto rgba = gpu->render({w, 1}, std::as_bytes(std::span(&u, 1)));
  ASSERT_EQ(rgba.size(), static_cast<std::size_t>(w) * 4);
  // Four bytes per pixel, with the probe's value in the first; level 10 is written as 10 / 255 and
  // reads back as byte 10.
  for (std::size_t i = 0; i < list.size(); ++i)
    EXPECT_EQ(rgba[i * 4], 10 + 6 * i) << list[i].glsl;
}

}  // namespace
