/*
 * Manages the pixel memory behind a window and sends it to the X server. target hands out a cairo
 * surface, reallocating only when the size changes, and put transfers what was drawn there.
 * allocate tries a shared memory segment first and falls back to heap memory; the XImage and the
 * cairo surface both point at that one block. release undoes either variant, including a
 * half-finished one, so allocate also uses it on its error paths.
 */
#include "ui/platform/linux/x11_blitter.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdlib>

#include "ui/platform/linux/x11_error_trap.h"

namespace varnholt::ui::platform::linux_backend {

X11Blitter::X11Blitter(Display* display, ::Window window, Visual* visual, int depth, bool allowSharedMemory)
    : display_(display), window_(window), visual_(visual), depth_(depth) {
  int major = 0, minor = 0;
  Bool pixmaps = False;
  // This only shows that the server knows the extension; whether it can attach a segment is found
  // out in allocate.
  shmAllowed_ = allowSharedMemory && XShmQueryVersion(display_, &major, &minor, &pixmaps);
  gc_ = XCreateGC(display_, window_, 0, nullptr);
}

X11Blitter::~X11Blitter() {
  release();
  if (gc_) XFreeGC(display_, gc_);
}

// The order matters: the surface and the image refer to the pixels, so they go before the memory
// does. Each step checks its own member, and resetting them makes a second call harmless.
void X11Blitter::release() {
  if (surface_) cairo_surface_destroy(surface_);
  surface_ = nullptr;
  if (shmAttached_) {
    XShmDetach(display_, &shm_);
    // Waits until the server has processed the detach before the segment is unmapped here.
    XSync(display_, False);
    shmAttached_ = false;
  }
  if (image_) {
    image_->data = nullptr;  // the pixels are ours, not Xlib's
    XDestroyImage(image_);
    image_ = nullptr;
  }
  if (shm_.shmaddr && shm_.shmaddr != reinterpret_cast<char*>(-1)) shmdt(shm_.shmaddr);
  shm_ = {};
  std::free(heapPixels_);
  heapPixels_ = nullptr;
  size_ = {};
}

bool X11Blitter::allocate(PixelSize size) {
  // The old surface dies here even if the new allocation fails, so a pointer from an earlier
  // target call must not be kept across a size change.
  release();
  if (size.width <= 0 || size.height <= 0) return false;
  const std::size_t stride = static_cast<std::size_t>(size.width) * 4;
  const std::size_t bytes = stride * static_cast<std::size_t>(size.height);
  unsigned char* pixels = nullptr;

  if (shmAllowed_) {
    // The image keeps a pointer to shm_, which therefore has to be a member that outlives it.
    image_ = XShmCreateImage(display_, visual_, static_cast<unsigned>(depth_), ZPixmap, nullptr, &shm_,
                             static_cast<unsigned>(size.width), static_cast<unsigned>(size.height));
    // The cairo surface below assumes 4 bytes per pixel and no row padding, 3200 bytes for a width
    // of 800. Any other layout takes the heap path.
    if (image_ && image_->bytes_per_line == static_cast<int>(stride) && image_->bits_per_pixel == 32) {
      shm_.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
      if (shm_.shmid >= 0) {
        shm_.shmaddr = static_cast<char*>(shmat(shm_.shmid, nullptr, 0));
        shm_.readOnly = False;
        if (shm_.shmaddr != reinterpret_cast<char*>(-1)) {
          // A refused attach arrives as an X error and not as a return value, so the trap decides.
          X11ErrorTrap trap(display_);
          XShmAttach(display_, &shm_);
          shmAttached_ = !trap.failed();
        }
        // Marked for removal now: it goes away once both sides detach.
        shmctl(shm_.shmid, IPC_RMID, nullptr);
      }
    }
    if (shmAttached_) {
      image_->data = shm_.shmaddr;
      pixels = reinterpret_cast<unsigned char*>(shm_.shmaddr);
    } else {
      // A remote display or a refused segment: fall back to plain images.
      if (image_) {
        image_->data = nullptr;
        XDestroyImage(image_);
        image_ = nullptr;
      }
      if (shm_.shmaddr && shm_.shmaddr != reinterpret_cast<char*>(-1)) shmdt(shm_.shmaddr);
      shm_ = {};
      // One failure turns shared memory off for good, so later resizes go straight to the heap.
      shmAllowed_ = false;
    }
  }

  if (!pixels) {
    heapPixels_ = static_cast<unsigned char*>(std::calloc(bytes, 1));
    if (!heapPixels_) return false;
    image_ = XCreateImage(display_, visual_, static_cast<unsigned>(depth_), ZPixmap, 0,
                          reinterpret_cast<char*>(heapPixels_), static_cast<unsigned>(size.width),
                          static_cast<unsigned>(size.height), 32, static_cast<int>(stride));
    if (!image_) {
      release();
      return false;
    }
    pixels = heapPixels_;
  }

  surface_ = cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_RGB24, size.width, size.height,
                                                 static_cast<int>(stride));
  // Cairo reports failure through an error surface, never a null pointer.
  if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
    release();
    return false;
  }
  size_ = size;
  return true;
}

cairo_surface_t* X11Blitter::target(PixelSize size) {
  if (surface_ && size.width == size_.width && size.height == size_.height) return surface_;
  return allocate(size) ? surface_ : nullptr;
}

bool X11Blitter::put() {
  if (!surface_ || !image_) return false;
  cairo_surface_flush(surface_);
  if (shmAttached_) {
    XShmPutImage(display_, window_, gc_, image_, 0, 0, 0, 0, static_cast<unsigned>(size_.width),
                 static_cast<unsigned>(size_.height), False);
  } else {
    XPutImage(display_, window_, gc_, image_, 0, 0, 0, 0, static_cast<unsigned>(size_.width),
              static_cast<unsigned>(size_.height));
  }
  // The next frame writes into the same memory: wait until the server is done.
  XSync(display_, False);
  return true;
}

}  // namespace varnholt::ui::platform::linux_backend
