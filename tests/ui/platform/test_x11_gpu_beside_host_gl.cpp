/*
 * Creates, uses and destroys a GPU canvas while a GLX context is current on the same thread. After
 * each of the three steps the GLX context must still be the current one, and after the first two
 * its drawable is checked as well. The rendered pixels are checked too, so the canvas has to
 * really draw.
 */
#include <gtest/gtest.h>

#include <GL/glx.h>

#include "ui/platform/gpu_canvas.h"

using namespace varnholt::ui::platform;

namespace {

// Hosts that draw with GLX keep their context current on the UI thread; the
// GPU canvas has to work beside it and hand it back untouched.
TEST(GpuCanvasBesideHostGl, WorksWhileAGlxContextIsCurrentAndRestoresIt) {
  const char* const kShader = "void main() { fragColor = vec4(1.0, 0.5, 0.0, 1.0); }";
  // Probed before any GLX context exists, so a machine without a GPU canvas skips here and a
  // failure further down points to the GLX context.
  if (!createGpuCanvas(kShader, "")->available()) GTEST_SKIP() << "no GPU canvas at all";
  Display* d = XOpenDisplay(nullptr);
  if (!d) GTEST_SKIP() << "no X display";
  int attrs[] = {GLX_RGBA, GLX_DOUBLEBUFFER, None};
  XVisualInfo* vi = glXChooseVisual(d, DefaultScreen(d), attrs);
  if (!vi) {
    XCloseDisplay(d);
    GTEST_SKIP() << "no GLX visual";
  }
  GLXContext host = glXCreateContext(d, vi, nullptr, True);
  XSetWindowAttributes a{};
  a.colormap = XCreateColormap(d, DefaultRootWindow(d), vi->visual, AllocNone);
  const ::Window w = XCreateWindow(d, DefaultRootWindow(d), 0, 0, 16, 16, 0, vi->depth, InputOutput, vi->visual,
                                   CWColormap, &a);
  ASSERT_TRUE(host);
  ASSERT_TRUE(glXMakeCurrent(d, w, host));

  auto gpu = createGpuCanvas(kShader, "");
  EXPECT_EQ(glXGetCurrentContext(), host);
  EXPECT_EQ(glXGetCurrentDrawable(), w);
  ASSERT_TRUE(gpu->available()) << gpu->diagnostics();
  const auto px = gpu->render({4, 4}, {});
  // 4 x 4 pixels of 4 bytes make 64. Green is 0.5 * 255 = 127.5, which may round either way, hence
  // the tolerance of 1.
  ASSERT_EQ(px.size(), 64u);
  EXPECT_EQ(px[0], 255);
  EXPECT_NEAR(px[1], 128, 1);
  EXPECT_EQ(glXGetCurrentContext(), host);
  EXPECT_EQ(glXGetCurrentDrawable(), w);
  gpu.reset();
  EXPECT_EQ(glXGetCurrentContext(), host);

  // The context is released first, because GLX puts off destroying a context that is still
  // current.
  glXMakeCurrent(d, None, nullptr);
  glXDestroyContext(d, host);
  XDestroyWindow(d, w);
  XFreeColormap(d, a.colormap);
  XFree(vi);
  XCloseDisplay(d);
}

}  // namespace
