/*
 * Builds one window frame in a cairo image surface by stacking up to three kinds of content from
 * back to front. composeFrame lays down the root layer or zeroes, then places the GPU image in its
 * scaled rectangle, then blends the overlays over both. A root of the wrong type or size ends the
 * work at once, while a bad GPU image or overlay is left out and only turns the result false. Raw
 * pixel writes and cairo drawing share the target, so flush and mark-dirty calls separate them.
 */
#include "ui/platform/linux/frame_compositor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ui/platform/linux/cairo_canvas.h"

namespace varnholt::ui::platform::linux_backend {
namespace {

// Gives null for a null layer, another canvas class or a size that differs by even one pixel. The
// surface is borrowed: composeFrame never destroys it.
cairo_surface_t* layerSurface(const OffscreenCanvas* layer, int width, int height) {
  const auto* c = dynamic_cast<const CairoOffscreenCanvas*>(layer);
  if (!c || c->pixelSize().width != width || c->pixelSize().height != height) return nullptr;
  return c->surface();
}

// Opaque copy of straight RGBA into the target's native pixels, clipped to the target.
void copyRgbaInto(const RgbaPixels& src, int dx, int dy, unsigned char* dst, int dstStride, int dstW, int dstH) {
  // With dx = -5 the copy starts at target column 0 and source column 5. A rectangle wholly
  // outside leaves x1 <= x0 or y1 <= y0, so neither loop writes.
  const int x0 = std::max(0, dx), y0 = std::max(0, dy);
  const int x1 = std::min(dstW, dx + src.size.width), y1 = std::min(dstH, dy + src.size.height);
  for (int y = y0; y < y1; ++y) {
    const std::uint8_t* s = src.data.data() + (static_cast<std::size_t>(y - dy) * src.size.width + (x0 - dx)) * 4;
    auto* d = reinterpret_cast<std::uint32_t*>(dst + static_cast<std::size_t>(dstStride) * y) + x0;
    for (int x = x0; x < x1; ++x, s += 4)
      *d++ = 0xff000000u | (std::uint32_t{s[0]} << 16) | (std::uint32_t{s[1]} << 8) | s[2];
  }
}

}  // namespace

bool composeFrame(const Frame& frame, double scale, cairo_surface_t* target) {
  const int w = cairo_image_surface_get_width(target);
  const int h = cairo_image_surface_get_height(target);
  const int stride = cairo_image_surface_get_stride(target);
  // Drawing that cairo still holds back must reach memory before the pixels are touched directly.
  cairo_surface_flush(target);
  unsigned char* dst = cairo_image_surface_get_data(target);
  bool ok = true;

  // Root layer: a straight copy when the layouts agree.
  if (frame.root) {
    // Checked before the first write, so a false result from here leaves the target's pixels as
    // they were.
    cairo_surface_t* root = layerSurface(frame.root, w, h);
    if (!root) return false;
    cairo_surface_flush(root);
    const unsigned char* src = cairo_image_surface_get_data(root);
    const int srcStride = cairo_image_surface_get_stride(root);
    if (srcStride == stride) {
      // Equal strides let one copy take the rows with their padding; otherwise only the w * 4
      // pixel bytes of each row may be copied.
      std::memcpy(dst, src, static_cast<std::size_t>(stride) * h);
    } else {
      for (int y = 0; y < h; ++y)
        std::memcpy(dst + static_cast<std::size_t>(stride) * y, src + static_cast<std::size_t>(srcStride) * y,
                    static_cast<std::size_t>(w) * 4);
    }
  } else {
    std::memset(dst, 0, static_cast<std::size_t>(stride) * h);
  }
  cairo_surface_mark_dirty(target);

  // GPU image: copied 1:1 when it already has the rectangle's pixel size, else scaled.
  const RgbaPixels& gpu = frame.gpuImage;
  const std::size_t needed = static_cast<std::size_t>(std::max(0, gpu.size.width)) *
                             static_cast<std::size_t>(std::max(0, gpu.size.height)) * 4;
  if (gpu.size.width > 0 && gpu.size.height > 0 && gpu.data.size() >= needed) {
    // Logical units become whole pixels, halves rounding away from zero: x = 10.5 at scale 1.5 is
    // 15.75, so 16. Position and size are rounded separately.
    const int rx = static_cast<int>(std::lround(frame.gpuRect.x * scale));
    const int ry = static_cast<int>(std::lround(frame.gpuRect.y * scale));
    const int rw = static_cast<int>(std::lround(frame.gpuRect.width * scale));
    const int rh = static_cast<int>(std::lround(frame.gpuRect.height * scale));
    if (rw == gpu.size.width && rh == gpu.size.height) {
      // Direct writes again, so cairo is flushed before them and told afterwards that the pixels
      // changed.
      cairo_surface_flush(target);
      copyRgbaInto(gpu, rx, ry, dst, stride, w, h);
      cairo_surface_mark_dirty(target);
    } else if (rw > 0 && rh > 0) {
      auto image = makeStraightRgbaImage(gpu.size.width, gpu.size.height,
                                         static_cast<std::size_t>(gpu.size.width) * 4, gpu.data);
      if (image) {
        cairo_t* cr = cairo_create(target);
        CairoCanvas canvas(cr);
        canvas.drawImage(*image, Rect{double(rx), double(ry), double(rw), double(rh)}, 1.0f);
        cairo_destroy(cr);
      }
    }
  } else if (gpu.size.width > 0 || !gpu.data.empty()) {
    ok = false;  // a GPU image whose buffer does not match its size
  }

  // Transparent layers over everything.
  if (!frame.overlays.empty()) {
    cairo_t* cr = cairo_create(target);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    for (const OffscreenCanvas* layer : frame.overlays) {
      // A null entry is skipped without counting as a failure, unlike a layer of the wrong size.
      if (!layer) continue;
      cairo_surface_t* s = layerSurface(layer, w, h);
      if (!s) {
        ok = false;
        continue;
      }
      cairo_set_source_surface(cr, s, 0, 0);
      cairo_paint(cr);
    }
    cairo_destroy(cr);
  }
  // Callers may read the pixels directly, so the overlays must have landed in memory by now.
  cairo_surface_flush(target);
  return ok;
}

}  // namespace varnholt::ui::platform::linux_backend
