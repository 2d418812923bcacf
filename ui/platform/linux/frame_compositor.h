#pragma once

#include <cairo.h>

#include "ui/platform/frame.h"

namespace varnholt::ui::platform::linux_backend {

// Composes `frame` into `target` (an RGB24 or ARGB32 image surface of the
// window's pixel size; logical units are `scale` pixels). False when a 2-D
// layer is not a surface of exactly that size.
bool composeFrame(const Frame& frame, double scale, cairo_surface_t* target);

}  // namespace varnholt::ui::platform::linux_backend
