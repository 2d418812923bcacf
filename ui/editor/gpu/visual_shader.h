// Fragment shader of the editor's canvas panel: the tank picture, the level
// meters and the scopes, drawn from one GPUUniformsV1CPU record per frame.
#pragma once

#include <string>
#include <string_view>

namespace varnholt::ui::gpu {

inline constexpr std::string_view kGpuUniformsBlockName = "GPUUniforms";

// The std140 block declaration (instance name `U`) matching GPUUniformsV1CPU,
// with accessors waveAt/bhHAt/bhBAt/modEnvAt/modLfoAt for the packed arrays.
std::string_view gpuUniformsBlockGlsl();

// Block declaration, helpers and main(): the fragment body the GPU canvas compiles.
const std::string& visualShaderSource();

}  // namespace varnholt::ui::gpu
