#include "ui/editor/gpu/offscreen_panel.h"

#include <span>
#include <thread>

namespace varnholt::ui::gpu {

std::vector<std::uint8_t> renderPanelOffscreen(const GPUUniformsV1CPU& block, platform::PixelSize pixels,
                                               const CanvasRenderer::CanvasFactory& factory) {
  std::vector<std::uint8_t> rgba;
  std::thread worker([&] {
    auto canvas = factory();
    if (canvas && canvas->available()) rgba = canvas->render(pixels, std::as_bytes(std::span(&block, 1)));
  });
  worker.join();
  return rgba;
}

}  // namespace varnholt::ui::gpu
