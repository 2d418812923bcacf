/*
 * Turns the embedded artwork into images and makes resized copies of them. The backdrop is decoded
 * from PNG, while the knob cap and emblem are built from premultiplied pixels with a given side
 * and row length. A resize that cannot be done yields null, which callers must test for.
 */
#include "ui/editor/chassis_art.h"

#include "ui/editor/pbr_assets.h"

namespace varnholt::ui::editor {

namespace {

ChassisArt decodeEmbedded() {
  ChassisArt art;
  art.backdrop = platform::decodePngImage(pbr::kChassisBackdropPng);
  art.knobCap = platform::makePremultipliedRgbaImage(pbr::kKnobCapSide, pbr::kKnobCapSide, pbr::kKnobCapRowBytes,
                                                     pbr::kKnobCapPremulRgba);
  art.tubeEmblem = platform::makePremultipliedRgbaImage(pbr::kTubeEmblemSide, pbr::kTubeEmblemSide,
                                                        pbr::kTubeEmblemRowBytes, pbr::kTubeEmblemPremulRgba);
  return art;
}

}  // namespace

ChassisArt ChassisArt::fromEmbedded() {
  // Decoded once per process; the images are immutable and shared.
  static const ChassisArt art = decodeEmbedded();
  return art;
}

std::shared_ptr<const platform::Image> resampleImage(const platform::Image* image, platform::PixelSize pixels) {
  if (!image || pixels.width <= 0 || pixels.height <= 0) return nullptr;
  // At scale 1.0 one drawing unit is one pixel, so the target rectangle covers the canvas exactly.
  auto canvas = platform::createOffscreenCanvas(pixels, 1.0);
  if (!canvas) return nullptr;
  canvas->drawImage(*image, {0, 0, double(pixels.width), double(pixels.height)});
  return canvas->snapshot();
}

}  // namespace varnholt::ui::editor
