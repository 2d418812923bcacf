// GPU canvas on EGL and desktop OpenGL 3.3 core, headless: the display comes
// from the surfaceless platform and frames render into a framebuffer object.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/glcorearb.h>
#include <GL/glx.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "ui/platform/gpu_canvas.h"

namespace varnholt::ui::platform {
namespace {

// Limit in pixels for either side of a frame. It bounds the readback buffer in render(): 8192 x
// 8192 x 4 bytes is 256 MiB.
constexpr int kMaxTargetSide = 8192;

// Corners come from gl_VertexID alone, so no vertex buffer is needed, but the draw call must ask
// for exactly four vertices. ID 2 gives p = (0, 1), hence clip position (-1, -1) and uv (0, 0):
// the first pixel GL reads back is the top left of the picture.
const char* const kVertexSource = R"(#version 330 core
out vec2 uv;
void main() {
  // A full-screen triangle strip; uv.y grows downwards. The picture is drawn
  // upside down in clip space so that GL's bottom-up rows read back top row first.
  vec2 p = vec2(float(gl_VertexID & 1), float((gl_VertexID >> 1) & 1));
  uv = vec2(p.x, 1.0 - p.y);
  gl_Position = vec4(p.x * 2.0 - 1.0, 1.0 - p.y * 2.0, 0.0, 1.0);
}
)";

// The GL entry points used, loaded through EGL so no GL library is needed at link time.
struct Gl {
  PFNGLCREATESHADERPROC CreateShader;
  PFNGLSHADERSOURCEPROC ShaderSource;
  PFNGLCOMPILESHADERPROC CompileShader;
  PFNGLGETSHADERIVPROC GetShaderiv;
  PFNGLGETSHADERINFOLOGPROC GetShaderInfoLog;
  PFNGLDELETESHADERPROC DeleteShader;
  PFNGLCREATEPROGRAMPROC CreateProgram;
  PFNGLATTACHSHADERPROC AttachShader;
  PFNGLLINKPROGRAMPROC LinkProgram;
  PFNGLGETPROGRAMIVPROC GetProgramiv;
  PFNGLGETPROGRAMINFOLOGPROC GetProgramInfoLog;
  PFNGLDELETEPROGRAMPROC DeleteProgram;
  PFNGLUSEPROGRAMPROC UseProgram;
  PFNGLGETUNIFORMBLOCKINDEXPROC GetUniformBlockIndex;
  PFNGLUNIFORMBLOCKBINDINGPROC UniformBlockBinding;
  PFNGLGETACTIVEUNIFORMBLOCKIVPROC GetActiveUniformBlockiv;
  PFNGLGENBUFFERSPROC GenBuffers;
  PFNGLDELETEBUFFERSPROC DeleteBuffers;
  PFNGLBINDBUFFERPROC BindBuffer;
  PFNGLBUFFERDATAPROC BufferData;
  PFNGLBINDBUFFERBASEPROC BindBufferBase;
  PFNGLGENVERTEXARRAYSPROC GenVertexArrays;
  PFNGLDELETEVERTEXARRAYSPROC DeleteVertexArrays;
  PFNGLBINDVERTEXARRAYPROC BindVertexArray;
  PFNGLGENFRAMEBUFFERSPROC GenFramebuffers;
  PFNGLDELETEFRAMEBUFFERSPROC DeleteFramebuffers;
  PFNGLBINDFRAMEBUFFERPROC BindFramebuffer;
  PFNGLGENRENDERBUFFERSPROC GenRenderbuffers;
  PFNGLDELETERENDERBUFFERSPROC DeleteRenderbuffers;
  PFNGLBINDRENDERBUFFERPROC BindRenderbuffer;
  PFNGLRENDERBUFFERSTORAGEPROC RenderbufferStorage;
  PFNGLFRAMEBUFFERRENDERBUFFERPROC FramebufferRenderbuffer;
  PFNGLCHECKFRAMEBUFFERSTATUSPROC CheckFramebufferStatus;
  PFNGLVIEWPORTPROC Viewport;
  PFNGLCLEARCOLORPROC ClearColor;
  PFNGLCLEARPROC Clear;
  PFNGLDRAWARRAYSPROC DrawArrays;
  PFNGLREADPIXELSPROC ReadPixels;
  PFNGLPIXELSTOREIPROC PixelStorei;
  PFNGLFINISHPROC Finish;
  PFNGLGETERRORPROC GetError;
  PFNGLGETINTEGERVPROC GetIntegerv;

  // Tries every entry point even after one is missing and returns false if any was, so a failed
  // load can leave a mix of null and usable pointers.
  bool load() {
    bool ok = true;
    // The target type is deduced from the field, so each cast matches its own pointer type.
    // decltype(fn) is a reference here, which has to be stripped before the cast.
    auto get = [&ok](auto& fn, const char* name) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(eglGetProcAddress(name));
      ok = ok && fn != nullptr;
    };
    get(CreateShader, "glCreateShader");
    get(ShaderSource, "glShaderSource");
    get(CompileShader, "glCompileShader");
    get(GetShaderiv, "glGetShaderiv");
    get(GetShaderInfoLog, "glGetShaderInfoLog");
    get(DeleteShader, "glDeleteShader");
    get(CreateProgram, "glCreateProgram");
    get(AttachShader, "glAttachShader");
    get(LinkProgram, "glLinkProgram");
    get(GetProgramiv, "glGetProgramiv");
    get(GetProgramInfoLog, "glGetProgramInfoLog");
    get(DeleteProgram, "glDeleteProgram");
    get(UseProgram, "glUseProgram");
    get(GetUniformBlockIndex, "glGetUniformBlockIndex");
    get(UniformBlockBinding, "glUniformBlockBinding");
    get(GetActiveUniformBlockiv, "glGetActiveUniformBlockiv");
    get(GenBuffers, "glGenBuffers");
    get(DeleteBuffers, "glDeleteBuffers");
    get(BindBuffer, "glBindBuffer");
    get(BufferData, "glBufferData");
    get(BindBufferBase, "glBindBufferBase");
    get(GenVertexArrays, "glGenVertexArrays");
    get(DeleteVertexArrays, "glDeleteVertexArrays");
    get(BindVertexArray, "glBindVertexArray");
    get(GenFramebuffers, "glGenFramebuffers");
    get(DeleteFramebuffers, "glDeleteFramebuffers");
    get(BindFramebuffer, "glBindFramebuffer");
    get(GenRenderbuffers, "glGenRenderbuffers");
    get(DeleteRenderbuffers, "glDeleteRenderbuffers");
    get(BindRenderbuffer, "glBindRenderbuffer");
    get(RenderbufferStorage, "glRenderbufferStorage");
    get(FramebufferRenderbuffer, "glFramebufferRenderbuffer");
    get(CheckFramebufferStatus, "glCheckFramebufferStatus");
    get(Viewport, "glViewport");
    get(ClearColor, "glClearColor");
    get(Clear, "glClear");
    get(DrawArrays, "glDrawArrays");
    get(ReadPixels, "glReadPixels");
    get(PixelStorei, "glPixelStorei");
    get(Finish, "glFinish");
    get(GetError, "glGetError");
    get(GetIntegerv, "glGetIntegerv");
    return ok;
  }
};

// Matches whole names in a space-separated list: looking for "EGL_KHR_image" in
// "EGL_KHR_image_base EGL_KHR_image" rejects the first hit, which is followed by "_", and accepts
// the second. A null list, which eglQueryString returns on error, counts as not found. The name
// must not be empty, since the scan advances by its length.
bool hasExtension(const char* list, const char* name) {
  if (!list) return false;
  const std::size_t n = std::strlen(name);
  for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += n) {
    // The start-of-list test comes first so that p[-1] is not read before the beginning of the
    // string.
    if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0')) return true;
  }
  return false;
}

// Keeps whatever context the thread had (the host's, another editor's) and
// puts it back. A host's GLX context is set aside meanwhile: one thread cannot
// have a GLX and an EGL context current at the same time.
class CurrentContextGuard {
 public:
  // Has to be constructed before the first eglMakeCurrent of a scope, because it records what is
  // current at that moment.
  CurrentContextGuard()
      : display_(eglGetCurrentDisplay()),
        draw_(eglGetCurrentSurface(EGL_DRAW)),
        read_(eglGetCurrentSurface(EGL_READ)),
        context_(eglGetCurrentContext()),
        glxContext_(glXGetCurrentContext()) {
    if (glxContext_) {
      glxDisplay_ = glXGetCurrentDisplay();
      glxDraw_ = glXGetCurrentDrawable();
      glxRead_ = glXGetCurrentReadDrawable();
      // If the GLX context could not be set aside it is still current, so the pointer is cleared
      // and the destructor leaves GLX alone.
      if (!glxDisplay_ || !glXMakeContextCurrent(glxDisplay_, None, None, nullptr)) glxContext_ = nullptr;
    }
  }
  ~CurrentContextGuard() {
    // No current display means that no EGL context was current before, and there is nothing to
    // make current again.
    if (display_ != EGL_NO_DISPLAY) {
      eglMakeCurrent(display_, draw_, read_, context_);
    }
    if (glxContext_) {
      // Drops the thread's EGL state before GLX takes over, so that the two are not current
      // together.
      if (display_ == EGL_NO_DISPLAY) eglReleaseThread();
      glXMakeContextCurrent(glxDisplay_, glxDraw_, glxRead_, glxContext_);
    }
  }
  // A copy would put the saved contexts back a second time, at some later point.
  CurrentContextGuard(const CurrentContextGuard&) = delete;
  CurrentContextGuard& operator=(const CurrentContextGuard&) = delete;

 private:
  EGLDisplay display_;
  EGLSurface draw_, read_;
  EGLContext context_;
  // Non-null also serves as the mark that a GLX context was set aside and must be restored.
  GLXContext glxContext_;
  Display* glxDisplay_ = nullptr;
  GLXDrawable glxDraw_ = None, glxRead_ = None;
};

// The constructor builds context and program once; render() then makes the context current, draws,
// reads back and releases it again. Because nothing stays current between calls, successive calls
// may come from different threads. Calls must not overlap, though: the target, the uniform buffer
// and padded_ are shared without a lock.
class EglGpuCanvas final : public GpuCanvas {
 public:
  // Failure is not thrown but recorded: available_ stays false and diagnostics_ holds the reason.
  // buildProgram() runs only after createContext() succeeded, as it needs a current context and
  // loaded entry points.
  EglGpuCanvas(std::string_view fragmentSource, std::string_view blockName) {
    // Declared first so that it is destroyed last, after release() has detached this canvas's own
    // context.
    CurrentContextGuard keep;
    const bool haveContext = createContext();
    if (haveContext && buildProgram(fragmentSource, blockName)) {
      available_ = true;
      diagnostics_.clear();
    }
    // createContext() can fail with or without a usable display; only with one can a context have
    // been made current, and eglMakeCurrent needs a display to release it.
    if (display_ != EGL_NO_DISPLAY) release();
  }

  ~EglGpuCanvas() override {
    if (display_ == EGL_NO_DISPLAY) return;
    if (context_ != EGL_NO_CONTEXT) {
      CurrentContextGuard keep;
      // GL objects can only be deleted with their context current. If that fails, destroying the
      // context below still frees them, since it shares objects with no other context.
      if (eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_)) {
        // The pointers are tested as well as the names because load() may have failed part of the
        // way.
        if (gl_.DeleteProgram && program_) gl_.DeleteProgram(program_);
        if (gl_.DeleteBuffers && ubo_) gl_.DeleteBuffers(1, &ubo_);
        if (gl_.DeleteVertexArrays && vao_) gl_.DeleteVertexArrays(1, &vao_);
        destroyTarget();
        // EGL defers the destruction of a context that is still current, so it is released first.
        release();
      }
      eglDestroyContext(display_, context_);
    }
    // eglTerminate is left out on purpose: the display is shared by every
    // canvas of the process and terminating it would break the others.
  }

  bool available() const override { return available_; }
  const std::string& diagnostics() const override { return diagnostics_; }

  // Returns tightly packed RGBA bytes, top row first, or an empty vector on any failure; a 2 x 3
  // frame gives 24 bytes. The block's bytes are uploaded unchanged, so the caller must lay them
  // out as the shader declares them.
  std::vector<std::uint8_t> render(PixelSize pixels, std::span<const std::byte> block) override {
    if (!available_ || pixels.width <= 0 || pixels.height <= 0 || pixels.width > kMaxTargetSide ||
        pixels.height > kMaxTargetSide)
      return {};
    CurrentContextGuard keep;
    if (!eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_)) return {};
    std::vector<std::uint8_t> out;
    if (ensureTarget(pixels)) {
      // With an empty block nothing is uploaded, and the buffer contents and binding of an earlier
      // call stay in effect.
      if (!block.empty() && blockIndex_ != GL_INVALID_INDEX) {
        gl_.BindBuffer(GL_UNIFORM_BUFFER, ubo_);
        // The block's declared size can exceed what the caller passes; pad with zeros.
        const std::size_t size = std::max<std::size_t>(block.size(), static_cast<std::size_t>(blockSize_));
        // A 20-byte block for a declared size of 32 takes the second branch and gains 12 zero
        // bytes. A block larger than declared is uploaded whole. In both branches BufferData
        // copies the data before returning, so the caller's span need only last for this call.
        if (size == block.size()) {
          gl_.BufferData(GL_UNIFORM_BUFFER, static_cast<GLsizeiptr>(size), block.data(), GL_STREAM_DRAW);
        } else {
          // assign() overwrites every byte, so nothing from a previous frame remains, while the
          // vector's capacity is reused.
          padded_.assign(size, std::byte{0});
          std::memcpy(padded_.data(), block.data(), block.size());
          gl_.BufferData(GL_UNIFORM_BUFFER, static_cast<GLsizeiptr>(size), padded_.data(), GL_STREAM_DRAW);
        }
        // Binding point 0 must match the one given to UniformBlockBinding in buildProgram().
        gl_.BindBufferBase(GL_UNIFORM_BUFFER, 0, ubo_);
      }
      gl_.BindFramebuffer(GL_FRAMEBUFFER, fbo_);
      // The viewport is context state and does not follow the framebuffer's size, so it is set for
      // each frame.
      gl_.Viewport(0, 0, pixels.width, pixels.height);
      gl_.ClearColor(0, 0, 0, 1);
      gl_.Clear(GL_COLOR_BUFFER_BIT);
      gl_.UseProgram(program_);
      // The core profile refuses to draw without a bound vertex array, even though this one has no
      // attributes.
      gl_.BindVertexArray(vao_);
      gl_.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
      const std::size_t row = static_cast<std::size_t>(pixels.width) * 4;
      out.resize(row * pixels.height);
      gl_.PixelStorei(GL_PACK_ALIGNMENT, 1);
      // Reading into client memory waits for the draw to complete, so no separate Finish is
      // needed.
      gl_.ReadPixels(0, 0, pixels.width, pixels.height, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
      // GL errors are sticky, so this also catches a failed upload or draw above; an empty result
      // is returned instead of a doubtful picture.
      if (gl_.GetError() != GL_NO_ERROR) out.clear();
    }
    // Also reached when no target could be made. The guard does not detach this context if the
    // thread had no EGL or GLX context before, so without this call it would stay current.
    release();
    return out;
  }

 private:
  // Returns false so that a bool method can record the reason and leave in one statement.
  bool fail(std::string why) {
    diagnostics_ = std::move(why);
    return false;
  }

  void release() { eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT); }

  // On success the new context is left current, which buildProgram() relies on. On failure
  // whatever was already created stays in the members for the constructor and destructor to deal
  // with.
  bool createContext() {
    // Asking with EGL_NO_DISPLAY yields the client extensions, which are known before any display
    // exists.
    const char* clientExts = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!hasExtension(clientExts, "EGL_MESA_platform_surfaceless"))
      return fail("EGL: surfaceless platform not supported");
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) return fail("EGL: eglGetPlatformDisplayEXT missing");
    display_ = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display_ == EGL_NO_DISPLAY) return fail("EGL: no surfaceless display");
    EGLint major = 0, minor = 0;
    if (!eglInitialize(display_, &major, &minor)) {
      // Reset so that the constructor and destructor treat the display as absent and make no calls
      // on it.
      display_ = EGL_NO_DISPLAY;
      return fail("EGL: initialisation failed");
    }
    // This is a display extension, listed separately from the client ones. It is required because
    // the context is made current with EGL_NO_SURFACE throughout.
    if (!hasExtension(eglQueryString(display_, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context"))
      return fail("EGL: surfaceless contexts not supported");
    // The bound API decides which kind of context eglCreateContext makes, and EGL's default is
    // OpenGL ES.
    if (!eglBindAPI(EGL_OPENGL_API)) return fail("EGL: desktop OpenGL not available");
    // Surface type 0 is given explicitly because the default asks for window support, which an
    // off-screen configuration may not have.
    const EGLint configAttribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_SURFACE_TYPE, 0, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // eglChooseConfig can succeed with no match at all, hence the separate test of the count.
    if (!eglChooseConfig(display_, configAttribs, &config, 1, &count) || count < 1)
      return fail("EGL: no OpenGL configuration");
    const EGLint contextAttribs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                     EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                     EGL_NONE};
    context_ = eglCreateContext(display_, config, EGL_NO_CONTEXT, contextAttribs);
    if (context_ == EGL_NO_CONTEXT) return fail("EGL: no OpenGL 3.3 core context");
    if (!eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_))
      return fail("EGL: context cannot be made current");
    if (!gl_.load()) return fail("GL: entry points missing");
    return true;
  }

  // Returns the shader, which the caller must delete, or 0 after storing the compiler's log in
  // diagnostics_.
  GLuint compile(GLenum type, const std::string& source, const char* stage) {
    const GLuint shader = gl_.CreateShader(type);
    const char* text = source.c_str();
    // A null length array tells GL that the text ends at its terminating zero, which is why the
    // source is a std::string and not a view.
    gl_.ShaderSource(shader, 1, &text, nullptr);
    gl_.CompileShader(shader);
    GLint ok = GL_FALSE;
    gl_.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
      GLint len = 0;
      gl_.GetShaderiv(shader, GL_INFO_LOG_LENGTH, &len);
      // At least one zero byte is allocated, so the buffer is a valid C string even when the
      // driver reports no log. The reported length includes the terminator, which c_str() drops
      // again below.
      std::string log(static_cast<std::size_t>(std::max(len, 1)), '\0');
      gl_.GetShaderInfoLog(shader, len, nullptr, log.data());
      fail(std::string(stage) + " shader: " + log.c_str());
      gl_.DeleteShader(shader);
      return 0;
    }
    return shader;
  }

  // Needs the context current and the entry points loaded. A program that fails to link stays in
  // program_ and is deleted by the destructor.
  bool buildProgram(std::string_view fragmentSource, std::string_view blockName) {
    const std::string fragment = "#version 330 core\nin vec2 uv;\nout vec4 fragColor;\n" +
                                 std::string(fragmentSource);
    const GLuint vs = compile(GL_VERTEX_SHADER, kVertexSource, "vertex");
    if (!vs) return false;
    const GLuint fs = compile(GL_FRAGMENT_SHADER, fragment, "fragment");
    if (!fs) {
      gl_.DeleteShader(vs);
      return false;
    }
    program_ = gl_.CreateProgram();
    gl_.AttachShader(program_, vs);
    gl_.AttachShader(program_, fs);
    gl_.LinkProgram(program_);
    // GL keeps attached shaders alive until the program is deleted, so they can be given up here
    // whether or not the link succeeded.
    gl_.DeleteShader(vs);
    gl_.DeleteShader(fs);
    GLint ok = GL_FALSE;
    gl_.GetProgramiv(program_, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
      GLint len = 0;
      gl_.GetProgramiv(program_, GL_INFO_LOG_LENGTH, &len);
      std::string log(static_cast<std::size_t>(std::max(len, 1)), '\0');
      gl_.GetProgramInfoLog(program_, len, nullptr, log.data());
      return fail("link: " + std::string(log.c_str()));
    }
    const std::string name(blockName);
    // No name, or a block the linked program does not use, gives GL_INVALID_INDEX. That is not an
    // error: render() then skips the upload.
    blockIndex_ = name.empty() ? GL_INVALID_INDEX : gl_.GetUniformBlockIndex(program_, name.c_str());
    if (blockIndex_ != GL_INVALID_INDEX) {
      gl_.UniformBlockBinding(program_, blockIndex_, 0);
      gl_.GetActiveUniformBlockiv(program_, blockIndex_, GL_UNIFORM_BLOCK_DATA_SIZE, &blockSize_);
      GLint maxBlock = 0;
      gl_.GetIntegerv(GL_MAX_UNIFORM_BLOCK_SIZE, &maxBlock);
      if (blockSize_ > maxBlock) return fail("uniform block larger than the device allows");
    }
    gl_.GenBuffers(1, &ubo_);
    gl_.GenVertexArrays(1, &vao_);
    if (gl_.GetError() != GL_NO_ERROR) return fail("GL: set-up failed");
    return true;
  }

  // Keeps one target and reuses it while the size is unchanged; a different size rebuilds it, so
  // alternating between two sizes reallocates on each call. The context must be current.
  bool ensureTarget(PixelSize pixels) {
    if (fbo_ && targetSize_.width == pixels.width && targetSize_.height == pixels.height) return true;
    destroyTarget();
    gl_.GenFramebuffers(1, &fbo_);
    gl_.GenRenderbuffers(1, &colour_);
    gl_.BindRenderbuffer(GL_RENDERBUFFER, colour_);
    gl_.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, pixels.width, pixels.height);
    gl_.BindFramebuffer(GL_FRAMEBUFFER, fbo_);
    gl_.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_);
    if (gl_.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      // Clears fbo_ as well, so the next render() starts afresh instead of reusing an incomplete
      // framebuffer.
      destroyTarget();
      return false;
    }
    // Recorded only once the framebuffer is complete, since the early return above trusts it.
    targetSize_ = pixels;
    return true;
  }

  // Copes with a target that is absent or half built, because a zero name is skipped. Zeroing the
  // names afterwards prevents a second deletion and makes ensureTarget() build again.
  void destroyTarget() {
    if (fbo_) gl_.DeleteFramebuffers(1, &fbo_);
    if (colour_) gl_.DeleteRenderbuffers(1, &colour_);
    fbo_ = colour_ = 0;
    targetSize_ = {};
  }

  // The braces set every pointer to null, which the destructor's tests need when createContext()
  // stops before load().
  Gl gl_{};
  EGLDisplay display_ = EGL_NO_DISPLAY;
  EGLContext context_ = EGL_NO_CONTEXT;
  GLuint program_ = 0, ubo_ = 0, vao_ = 0, fbo_ = 0, colour_ = 0;
  GLuint blockIndex_ = GL_INVALID_INDEX;
  GLint blockSize_ = 0;
  PixelSize targetSize_;
  std::vector<std::byte> padded_;
  bool available_ = false;
  // Replaced by the reason of a failure, or cleared once the constructor succeeds.
  std::string diagnostics_ = "not initialised";
};

}  // namespace

// Does not return null when the GPU is unusable: callers must check available() and can read the
// cause from diagnostics(). Both strings are copied during construction and need not outlive the
// call.
std::unique_ptr<GpuCanvas> createGpuCanvas(std::string_view fragmentSource, std::string_view uniformBlockName) {
  return std::make_unique<EglGpuCanvas>(fragmentSource, uniformBlockName);
}

}  // namespace varnholt::ui::platform
