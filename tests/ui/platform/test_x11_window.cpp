/*
 * Opens real windows on an X server and checks what the server then reports: tree, geometry,
 * pixels and events. The test's own connection, `display_`, plays the host while the window under
 * test is served by `loop_`, so waiting for either side means pumping that loop. Drawing is
 * different: present() or put() is followed directly by a pixel read. The later tests take a
 * window or its parent away in mid-use, and the last one swaps the process-wide Xlib error handler
 * and has to put it back.
 */
#include <gtest/gtest.h>

#include <X11/Xatom.h>

#include <cmath>

#include "ui/platform/linux/x11_blitter.h"
#include "ui/platform/linux/x11_window.h"
#include "ui/platform/offscreen_canvas.h"
#include "x11_test_support.h"

using namespace vuru_test;

namespace {

struct Rgb {
  int r, g, b;
};

// Reads one pixel back from the server, in window coordinates. The shifts take red from bits
// 16-23, green from 8-15 and blue from 0-7, so 0xff8000 gives {255, 128, 0}. The window has to be
// viewable, or XGetImage raises BadMatch.
Rgb pixelOf(Display* d, ::Window w, int x, int y) {
  XImage* img = XGetImage(d, w, x, y, 1, 1, AllPlanes, ZPixmap);
  if (!img) return {-1, -1, -1};
  const unsigned long p = XGetPixel(img, 0, 0);
  XDestroyImage(img);
  return {static_cast<int>((p >> 16) & 0xff), static_cast<int>((p >> 8) & 0xff), static_cast<int>(p & 0xff)};
}

// The default tolerance absorbs rounding in blending: half of 255 is 127.5 and may land on 127 or
// 128. `where` names the sample in the failure text.
void expectNear(Rgb got, Rgb want, const char* where, int tol = 2) {
  EXPECT_NEAR(got.r, want.r, tol) << where;
  EXPECT_NEAR(got.g, want.g, tol) << where;
  EXPECT_NEAR(got.b, want.b, tol) << where;
}

::Window parentOf(Display* d, ::Window w) {
  ::Window root = None, parent = None, *children = nullptr;
  unsigned n = 0;
  XQueryTree(d, w, &root, &parent, &children, &n);
  if (children) XFree(children);
  return parent;
}

using WindowTest = X11Test;

TEST_F(WindowTest, EmbedsIntoTheHostWindowAndFollowsItsResizes) {
  const ::Window host = makeParent(50, 50, 540, 360);
  window_ = openWindow(host, {1080, 720}, 0.5);
  ASSERT_NE(window_, nullptr);
  const auto child = static_cast<::Window>(window_->nativeHandle());
  EXPECT_EQ(parentOf(display_, child), host);
  EXPECT_EQ(window_->pixelSize().width, 540);
  EXPECT_NEAR(window_->logicalSize().height, 720, 1e-9);

  XResizeWindow(display_, host, 810, 540);
  XSync(display_, False);
  ASSERT_TRUE(pump([&] { return !recorder_.resized.empty(); }));
  XWindowAttributes a{};
  // The resize callback and the child's new geometry on the server need not appear together, so
  // poll for the second too. The result is dropped because the checks below report the actual size
  // after a timeout.
  pump([&] { return XGetWindowAttributes(display_, child, &a) && a.width == 810 && a.height == 540; });
  EXPECT_EQ(a.width, 810);
  EXPECT_EQ(a.height, 540);
  EXPECT_NEAR(recorder_.resized.back().width, 1620, 1e-9);  // logical = pixels / scale
  EXPECT_NEAR(recorder_.resized.back().height, 1080, 1e-9);
  ASSERT_TRUE(pump([&] { return recorder_.redraws > 0; }));  // a resize asks for a new frame
}

TEST_F(WindowTest, LogicalSizeAndScaleSetThePixelSize) {
  const ::Window host = makeParent(50, 50, 100, 100);
  up::WindowOptions o;
  o.parent = host;
  o.followParentSize = false;
  o.scale = 1.0;
  o.logicalSize = {1080, 720};
  auto w = up::createWindow(loop_, o);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->pixelSize().width, 1080);
  // A new scale keeps the logical size and changes the pixels: 1080x720 becomes 2160x1440 at 2.0
  // and 810x540 at 0.75.
  w->setScale(2.0);
  EXPECT_EQ(w->pixelSize().width, 2160);
  EXPECT_EQ(w->pixelSize().height, 1440);
  w->setScale(0.75);
  EXPECT_EQ(w->pixelSize().width, 810);
  w->setLogicalSize({400, 300});
  EXPECT_EQ(w->pixelSize().height, 225);
  w->setLogicalSize({-1, std::nan("")});  // ignored
  EXPECT_EQ(w->pixelSize().height, 225);
  XSync(display_, False);
  XWindowAttributes a{};
  XGetWindowAttributes(display_, static_cast<::Window>(w->nativeHandle()), &a);
  EXPECT_EQ(a.width, 300);
  EXPECT_EQ(a.height, 225);
}

TEST_F(WindowTest, ScaleFollowsXftDpiWhenNotGiven) {
  const Atom rm = XInternAtom(display_, "RESOURCE_MANAGER", False);
  const std::string resources = "Xft.antialias:\t1\nXft.dpi:\t192\n";
  // The property sits on the root window, shared by every client of the display, so it is in place
  // only around createWindow(). It is deleted before the first ASSERT, which could otherwise
  // return and leave 192 dpi behind.
  XChangeProperty(display_, root_, rm, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(resources.data()), static_cast<int>(resources.size()));
  XSync(display_, False);
  up::WindowOptions o;
  o.logicalSize = {200, 100};
  auto w = up::createWindow(loop_, o);
  XDeleteProperty(display_, root_, rm);
  XSync(display_, False);
  ASSERT_NE(w, nullptr);
  // 192 dpi over the usual 96 is 2.0, so 200 logical units become 400 pixels.
  EXPECT_DOUBLE_EQ(w->scale(), 2.0);
  EXPECT_EQ(w->pixelSize().width, 400);
  o.scale = 1.25;  // the host's scale wins
  auto explicitScale = up::createWindow(loop_, o);
  ASSERT_NE(explicitScale, nullptr);
  EXPECT_DOUBLE_EQ(explicitScale->scale(), 1.25);
}

TEST_F(WindowTest, NoWindowForAMissingParent) {
  up::WindowOptions o;
  o.parent = 0x7ffffff0;  // no such window
  EXPECT_EQ(up::createWindow(loop_, o), nullptr);
}

// Root layer red, GPU image as a green-to-blue gradient in its rectangle, and
// a half-transparent white overlay square: the window shows all three.
TEST_F(WindowTest, PresentComposesTheLayersOnScreen) {
  const ::Window host = makeParent(40, 40, 200, 100);
  window_ = openWindow(host, {100, 50}, 2.0);
  ASSERT_NE(window_, nullptr);
  const auto child = static_cast<::Window>(window_->nativeHandle());
  auto root = up::createOffscreenCanvas(window_->pixelSize(), 2.0);
  auto overlay = up::createOffscreenCanvas(window_->pixelSize(), 2.0);
  root->clear({1, 0, 0, 1});
  // Canvas coordinates are logical: at scale 2 this square covers pixels 140-179 by 10-49.
  overlay->fillRect({70, 5, 20, 20}, {1, 1, 1, 0.5f});
  const up::PixelSize gpuSize{60, 40};  // the rectangle 10,10 30x20 at scale 2
  std::vector<std::uint8_t> gpu(gpuSize.width * gpuSize.height * 4);
  for (int y = 0; y < gpuSize.height; ++y)
    for (int x = 0; x < gpuSize.width; ++x) {
      auto* p = &gpu[(y * gpuSize.width + x) * 4];
      p[0] = 0;
      p[1] = static_cast<std::uint8_t>(255 - x * 4);
      p[2] = static_cast<std::uint8_t>(x * 4);
      p[3] = 255;
    }
  up::Frame frame;
  frame.root = root.get();
  frame.gpuImage = {gpu, gpuSize};
  frame.gpuRect = {10, 10, 30, 20};
  frame.overlays = {overlay.get()};
  ASSERT_TRUE(window_->present(frame));
  // Shared memory needs an X server on the same machine; on a remote display this check fails.
  EXPECT_TRUE(static_cast<varnholt::ui::platform::linux_backend::X11Window*>(window_.get())->usingSharedMemory());

  expectNear(pixelOf(display_, child, 5, 5), {255, 0, 0}, "root");
  expectNear(pixelOf(display_, child, 20, 20), {0, 255, 0}, "gpu left edge");
  // This is the image's last pixel: it starts at 20,20 and is 60x40, so 20 + 59 = 79 and 20 + 39 =
  // 59.
  expectNear(pixelOf(display_, child, 79, 59), {0, 255 - 59 * 4, 59 * 4}, "gpu right edge");
  expectNear(pixelOf(display_, child, 81, 61), {255, 0, 0}, "past the gpu rectangle");
  expectNear(pixelOf(display_, child, 160, 20), {255, 128, 128}, "overlay over root");
  expectNear(pixelOf(display_, child, 195, 95), {255, 0, 0}, "corner");

  // Layers that do not match the window are refused.
  auto small = up::createOffscreenCanvas({10, 10}, 2.0);
  up::Frame bad;
  bad.root = small.get();
  EXPECT_FALSE(window_->present(bad));
  up::Frame badGpu;
  badGpu.root = root.get();
  // The root is valid here, so only the image can cause the refusal: 100 bytes instead of 60 * 40
  // * 4 = 9600.
  badGpu.gpuImage = {std::span<const std::uint8_t>(gpu).first(100), gpuSize};
  EXPECT_FALSE(window_->present(badGpu));
}

TEST_F(WindowTest, ScaledGpuImageFillsItsRectangle) {
  const ::Window host = makeParent(40, 40, 100, 100);
  window_ = openWindow(host, {100, 100}, 1.0);
  ASSERT_NE(window_, nullptr);
  auto root = up::createOffscreenCanvas(window_->pixelSize(), 1.0);
  root->clear({0, 0, 0, 1});
  const std::vector<std::uint8_t> blue = {0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255};
  up::Frame frame;
  frame.root = root.get();
  frame.gpuImage = {blue, {2, 2}};
  frame.gpuRect = {20, 20, 50, 50};
  ASSERT_TRUE(window_->present(frame));
  const auto child = static_cast<::Window>(window_->nativeHandle());
  expectNear(pixelOf(display_, child, 45, 45), {0, 0, 255}, "inside");
  // One pixel inside the lower left corner, where the scaling filter may blend in some background,
  // hence the wider tolerance.
  expectNear(pixelOf(display_, child, 21, 68), {0, 0, 255}, "near a corner", 8);
  expectNear(pixelOf(display_, child, 10, 10), {0, 0, 0}, "outside");
}

TEST_F(WindowTest, PlainImagesWorkWithoutSharedMemory) {
  const ::Window w = makeParent(10, 10, 64, 32);
  XWindowAttributes a{};
  XGetWindowAttributes(display_, w, &a);
  if (a.depth != 24) GTEST_SKIP() << "root visual is not 24-bit";
  varnholt::ui::platform::linux_backend::X11Blitter blitter(display_, w, a.visual, a.depth, false);
  cairo_surface_t* target = blitter.target({64, 32});
  ASSERT_NE(target, nullptr);
  EXPECT_FALSE(blitter.usingSharedMemory());
  cairo_t* cr = cairo_create(target);
  cairo_set_source_rgb(cr, 0.0, 0.5, 1.0);
  cairo_paint(cr);
  // Only the drawing context is released: the surface stays with the blitter, whose put() takes
  // the pixels from there.
  cairo_destroy(cr);
  ASSERT_TRUE(blitter.put());
  expectNear(pixelOf(display_, w, 30, 20), {0, 128, 255}, "blitted");
  EXPECT_EQ(blitter.target({0, 5}), nullptr);
}

TEST_F(WindowTest, RedrawRequestsAreCoalesced) {
  window_ = openWindow(makeParent(10, 10, 50, 50), {50, 50}, 1.0);
  ASSERT_NE(window_, nullptr);
  // Let the redraws caused by opening the window pass, or they would count as answers to the
  // requests below.
  settle(100ms);
  recorder_.redraws = 0;
  for (int i = 0; i < 5; ++i) window_->requestRedraw();
  ASSERT_TRUE(pump([&] { return recorder_.redraws > 0; }));
  // The wait above ends at the first redraw; this extra time lets a second one show up if the
  // requests were not merged.
  settle(50ms);
  EXPECT_EQ(recorder_.redraws, 1);
}

TEST_F(WindowTest, StandaloneWindowAsksBeforeClosing) {
  up::WindowOptions o;
  o.logicalSize = {120, 80};
  o.scale = 1.0;
  o.title = "Vuru ✓";
  auto w = up::createWindow(loop_, o);
  ASSERT_NE(w, nullptr);
  int closeRequests = 0;
  up::WindowCallbacks cb;
  cb.onCloseRequested = [&] { ++closeRequests; };
  w->setCallbacks(cb);
  w->show();
  const auto id = static_cast<::Window>(w->nativeHandle());
  waitViewable(id);
  // Without a parent option the window is a child of the root, as long as no window manager wraps
  // it in a frame.
  EXPECT_EQ(parentOf(display_, id), root_);
  // The message a window manager sends when the user clicks close: WM_PROTOCOLS with the
  // WM_DELETE_WINDOW atom in the first 32-bit slot. With an empty event mask the server delivers
  // it to the client that created the window.
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = id;
  e.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
  XSendEvent(display_, id, False, NoEventMask, &e);
  XSync(display_, False);
  ASSERT_TRUE(pump([&] { return closeRequests == 1; }));
  w->hide();
  pump([&] {
    XWindowAttributes a{};
    return XGetWindowAttributes(display_, id, &a) && a.map_state == IsUnmapped;
  });
  EXPECT_FALSE(w->isVisible());
}

}  // namespace

namespace {

// An editor may close itself from inside a callback (a close button, a host
// request arriving as an event); the window must not touch itself afterwards.
TEST_F(WindowTest, CallbacksMayDestroyTheWindow) {
  const ::Window host = makeParent(60, 60, 100, 100);
  window_ = openWindow(host, {100, 100}, 1.0);
  ASSERT_NE(window_, nullptr);
  bool destroyed = false;
  up::WindowCallbacks cb;
  cb.onPointer = [&](const up::PointerEvent& e) {
    if (e.kind == up::PointerEventKind::Down) {
      window_.reset();
      destroyed = true;
    }
  };
  window_->setCallbacks(cb);
  // Root coordinates: 100,100 is 40,40 inside the host at 60,60, so the press reaches the window.
  XTestFakeMotionEvent(display_, -1, 100, 100, CurrentTime);
  XTestFakeButtonEvent(display_, 1, True, CurrentTime);
  XTestFakeButtonEvent(display_, 1, False, CurrentTime);  // queued behind the press
  XTestFakeMotionEvent(display_, -1, 110, 105, CurrentTime);
  XSync(display_, False);
  ASSERT_TRUE(pump([&] { return destroyed; }));
  // Gives the queued release and motion time to come in after their window is gone.
  settle();
  EXPECT_EQ(window_, nullptr);
  XResizeWindow(display_, host, 50, 50);  // the parent lives on without its child
  XSync(display_, False);
  settle();
}

}  // namespace

namespace {

int gHostErrors = 0;
// Returns, where Xlib's default handler would end the process on an error like BadWindow; Xlib
// ignores the value.
int countHostError(Display*, XErrorEvent*) {
  ++gHostErrors;
  return 0;
}

// Hosts may destroy their window before removing the editor; every call on
// the orphaned window and its destruction must survive that, while errors on
// the host's own connection still reach the host's handler.
TEST_F(WindowTest, OutlivesTheHostWindow) {
  auto* hostHandler = XSetErrorHandler(countHostError);
  gHostErrors = 0;
  const ::Window host = makeParent(60, 60, 120, 80);
  window_ = openWindow(host, {120, 80}, 1.0);
  ASSERT_NE(window_, nullptr);
  auto root = up::createOffscreenCanvas(window_->pixelSize(), 1.0);
  up::Frame frame;
  frame.root = root.get();
  ASSERT_TRUE(window_->present(frame));

  XDestroyWindow(display_, host);
  // TearDown() destroys what is in `created_`; a window already gone would raise BadWindow there.
  std::erase(created_, host);
  // After this round trip the host and its child no longer exist on the server, whether or not the
  // window has read the notice.
  XSync(display_, False);
  // Before the window has heard of it: requests on a destroyed window fail quietly.
  EXPECT_FALSE(window_->present(frame));
  window_->setLogicalSize({200, 100});
  window_->show();
  window_->requestKeyboardFocus();
  EXPECT_FALSE(window_->pointerLock().lock());
  window_->clipboard().setText("orphan");
  window_->hide();
  settle();
  EXPECT_FALSE(window_->present(frame));
  // The failed requests above came from the window's own connection, so none may reach the host's
  // handler.
  EXPECT_EQ(gHostErrors, 0);

  XDestroyWindow(display_, host);  // an error of the host's own
  // X errors arrive asynchronously; the round trip makes sure this one was handled before the
  // count is read.
  XSync(display_, False);
  EXPECT_EQ(gHostErrors, 1);
  window_.reset();
  settle();
  XDestroyWindow(display_, host);
  XSync(display_, False);
  EXPECT_EQ(gHostErrors, 2);
  // XSetErrorHandler returns the previous handler, so one call both restores the host's and shows
  // that ours was still installed.
  EXPECT_EQ(XSetErrorHandler(hostHandler), countHostError);  // handed back, not left replaced
}

}  // namespace
