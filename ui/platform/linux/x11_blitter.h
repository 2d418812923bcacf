#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <cairo.h>

#include "ui/platform/geometry.h"

namespace varnholt::ui::platform::linux_backend {

// The window's back buffer: a cairo image surface shared with the X server
// through MIT-SHM where possible, sent with XPutImage otherwise.
class X11Blitter {
 public:
  X11Blitter(Display* display, ::Window window, Visual* visual, int depth, bool allowSharedMemory = true);
  ~X11Blitter();
  X11Blitter(const X11Blitter&) = delete;
  X11Blitter& operator=(const X11Blitter&) = delete;

  // (Re)allocates for `size`; returns the surface to compose into, or null.
  cairo_surface_t* target(PixelSize size);
  // Copies the buffer to the window and waits until the server has read it.
  bool put();
  bool usingSharedMemory() const { return shmAttached_; }

 private:
  void release();
  bool allocate(PixelSize size);

  Display* display_;
  ::Window window_;
  Visual* visual_;
  int depth_;
  bool shmAllowed_;
  GC gc_ = nullptr;
  XImage* image_ = nullptr;
  XShmSegmentInfo shm_{};
  bool shmAttached_ = false;
  unsigned char* heapPixels_ = nullptr;
  cairo_surface_t* surface_ = nullptr;
  PixelSize size_;
};

}  // namespace varnholt::ui::platform::linux_backend
