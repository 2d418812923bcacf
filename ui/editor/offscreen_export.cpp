/*
 * Paints the editor picture at a fixed scale into an off-screen canvas and saves it as PNG,
 * reporting the first step that fails as null or false.
 */
#include "ui/editor/offscreen_export.h"

#include <string_view>

#include "presets/atomic_file.h"
#include "ui/editor/layout.h"

namespace varnholt::ui::editor {

std::unique_ptr<platform::OffscreenCanvas> renderOffscreenPicture(ChassisPainter& painter, const ChassisInputs& in) {
  const platform::PixelSize pixels{static_cast<int>(layout::kDesignWidth * kExportPixelScale),
                                   static_cast<int>(layout::kDesignHeight * kExportPixelScale)};
  // The canvas gets the pixel size and the scale, so the painter keeps working in design units:
  // 1080 x 720 at scale 2 gives 2160 x 1440 pixels.
  auto canvas = platform::createOffscreenCanvas(pixels, kExportPixelScale);
  if (!canvas) return nullptr;
  painter.paint(*canvas, in, kExportPixelScale);
  return canvas;
}

bool exportOffscreenRetinaPng(ChassisPainter& painter, const ChassisInputs& in, const std::filesystem::path& path) {
  if (path.empty()) return false;
  auto canvas = renderOffscreenPicture(painter, in);
  if (!canvas) return false;
  const auto png = canvas->encodePng();
  if (png.empty()) return false;
  return plugin::replaceFileAtomically(
      path, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
}

}  // namespace varnholt::ui::editor
