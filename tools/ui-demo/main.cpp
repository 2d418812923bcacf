// vuru-ui-demo: opens a window with a test scene drawn through every platform
// interface (2-D canvas, images, text, GPU canvas, layered composition) and
// logs every event. Keys: c copies a line, v pastes, p writes a PNG of the
// scene, o opens that PNG with the desktop, Escape quits. Dragging the knob
// locks the pointer; dropping files lists them.
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "ui/platform/desktop_open.h"
#include "ui/platform/event_loop.h"
#include "ui/platform/gpu_canvas.h"
#include "ui/platform/image.h"
#include "ui/platform/media_clock.h"
#include "ui/platform/offscreen_canvas.h"
#include "ui/platform/preferred_languages.h"
#include "ui/platform/window.h"

using namespace varnholt::ui::platform;

namespace {

// Scene coordinates use this fixed space at any window size: redraw stretches it to the window's
// pixels and onPointer maps positions back into it. A new hit area needs the same conversion.
constexpr Size kLogical{1080, 720};
constexpr Rect kGpuRect{18, 88, 1044, 322};
constexpr Rect kKnob{480, 470, 120, 120};

// The block name must match the string given to createGpuCanvas, and its one vec4 matches the four
// floats packed in redraw. The shader uses uv and fragColor without declaring them, so the GPU
// canvas has to supply both. The factor 3.24 is the width to height ratio of kGpuRect (1044 /
// 322), which keeps the ring round; its radius is 0.2 + 0.1 * knob, so 0.24 at knob 0.4.
const char* const kShader = R"(
layout(std140) uniform DemoBlock {
  vec4 timeAndLevel;  // x: seconds, y: knob value 0..1
};
void main() {
  float t = timeAndLevel.x;
  vec2 p = uv * vec2(3.24, 1.0);
  float wave = sin(18.0 * p.x - 3.0 * t) * 0.5 + 0.5;
  float ring = exp(-40.0 * abs(length(p - vec2(1.62, 0.5)) - 0.2 - 0.1 * timeAndLevel.y));
  vec3 c = mix(vec3(0.02, 0.03, 0.05), vec3(0.25, 0.85, 1.0), wave * 0.35) + vec3(1.0, 0.6, 0.2) * ring;
  fragColor = vec4(c, 1.0);
}
)";

// With no default case, a compiler that warns about unhandled enumerators can point out a newly
// added kind. The "?" covers values outside the enum.
const char* kindName(PointerEventKind k) {
  switch (k) {
    case PointerEventKind::Down: return "down";
    case PointerEventKind::Up: return "up";
    case PointerEventKind::Move: return "move";
    case PointerEventKind::Drag: return "drag";
    case PointerEventKind::Enter: return "enter";
    case PointerEventKind::Leave: return "leave";
  }
  return "?";
}

const char* buttonName(MouseButton b) {
  switch (b) {
    case MouseButton::Left: return "left";
    case MouseButton::Right: return "right";
    case MouseButton::Middle: return "middle";
    default: return "-";
  }
}

const char* phaseName(ScrollPhase p) {
  switch (p) {
    case ScrollPhase::Begin: return "begin";
    case ScrollPhase::Changed: return "changed";
    case ScrollPhase::End: return "end";
    default: return "none";
  }
}

// Each name is added with a trailing '+', and the last one is cut at the end: Shift with Alt gives
// "Shift+Alt(Option)", no modifier gives "-".
std::string modsText(std::uint32_t m) {
  std::string s;
  if (m & kModShift) s += "Shift+";
  if (m & kModControl) s += "Control(Command)+";
  if (m & kModAlt) s += "Alt(Option)+";
  if (m & kModSuper) s += "Super+";
  return s.empty() ? "-" : s.substr(0, s.size() - 1);
}

// State shared by the drawing code and the callbacks in main. Members are destroyed in reverse
// order, so the window goes before the loop it was created with. The window and gpu pointers start
// out null, and log and redraw use them unchecked, so main must fill both before either is called.
struct Demo {
  EventLoop loop;
  std::unique_ptr<Window> window;
  std::unique_ptr<GpuCanvas> gpu;
  std::shared_ptr<Image> tile;
  std::string lastEvent = "move the pointer, scroll, type, drop files";
  double knob = 0.4;
  bool dragOver = false;
  std::string pngPath = "/tmp/vuru-ui-demo.png";
  // Zero point for both the log timestamps and the shader's animation time.
  double start = mediaTimeSeconds();

  // Flushes each line so that it shows at once even when stdout is a pipe, then keeps it for the
  // status line of drawScene and asks for a redraw to show it.
  void log(const std::string& line) {
    std::printf("%8.3f  %s\n", mediaTimeSeconds() - start, line.c_str());
    std::fflush(stdout);
    lastEvent = line;
    window->requestRedraw();
  }

  // Draws in kLogical units only, so the same code serves the window's bottom layer and the PNG;
  // the caller sets up the canvas scale.
  void drawScene(Canvas2D& c) {
    c.fillRect({0, 0, kLogical.width, kLogical.height}, {0.042f, 0.049f, 0.064f, 1});
    c.drawText("ORRINWAKE", {54, 6, 140, 18}, {FontFamily::Sans, 900, 14.2}, {1, 1, 1, 1}, TextAlign::Left);
    c.drawText("platform demo — every interface on one screen", {200, 6, 600, 18}, {FontFamily::Sans, 500, 11},
               {1, 1, 1, 0.7f}, TextAlign::Left);
    // Pills with the text variants the editor needs.
    const char* labels[] = {"🔒 MIX", "⚡ CRASH", "❄ FREEZE", "日本語", "한국어", "a very long label that is cut"};
    // A step of 130 with a width of 120 leaves gaps of 10; the last pill spans 670 to 790. The
    // count must match the labels array.
    for (int i = 0; i < 6; ++i) {
      const Rect r{20.0 + i * 130, 50, 120, 28};
      c.fillRoundedRect(r, 4.5, {0.068f, 0.082f, 0.11f, 0.92f});
      c.strokeRoundedRect(r, 4.5, {0.21f, 0.26f, 0.33f, 0.72f}, 0.85);
      c.drawText(labels[i], r, {FontFamily::Sans, 700, 9.5}, {1, 1, 1, 0.78f}, TextAlign::Center);
    }
    // Lies half a unit outside kGpuRect on every side, so the GPU picture leaves most of the line
    // visible.
    c.strokeRoundedRect({17.5, 87.5, 1045, 323}, 5, {0.24f, 0.86f, 1.0f, 0.35f}, 1.2);
    // A knob: dot ring, cap image, pointer with round caps.
    constexpr double kPi = std::numbers::pi;
    const double cx = kKnob.x + kKnob.width / 2, cy = kKnob.y + kKnob.height / 2;
    for (int k = 0; k < 21; ++k) {
      // The 21 dots cover 270 degrees, from 0.75 pi at the lower left over the top to 2.25 pi at
      // the lower right, because y grows downwards.
      const double a = 0.75 * kPi + k / 20.0 * 1.5 * kPi;
      // At knob 0.4 the dots 0 to 8 are lit. Dot 0 is lit even at knob 0.
      const bool lit = k / 20.0 <= knob;
      c.beginPath();
      c.addEllipse({cx + 50 * std::cos(a) - 2.5, cy + 50 * std::sin(a) - 2.5, 5, 5});
      c.fill(lit ? Color{1.0f, 0.62f, 0.18f, 0.96f} : Color{0.72f, 0.82f, 0.96f, 0.1f});
    }
    if (tile) c.drawImage(*tile, {cx - 38, cy - 38, 76, 76});
    // Uses the same sweep as the dots, so the pointer aims at the last lit one: knob 0.4 gives
    // 1.35 pi, the angle of dot 8.
    const double a = 0.75 * kPi + 1.5 * kPi * knob;
    c.beginPath();
    c.moveTo(cx + 10 * std::cos(a), cy + 10 * std::sin(a));
    c.lineTo(cx + 32 * std::cos(a), cy + 32 * std::sin(a));
    c.stroke({0.98f, 0.99f, 1.0f, 1}, 3, LineCap::Round, LineJoin::Round);
    c.drawText("drag me (pointer lock)", {kKnob.x - 40, kKnob.y + kKnob.height + 4, kKnob.width + 80, 16},
               {FontFamily::Sans, 600, 9}, {1, 1, 1, 0.8f}, TextAlign::Center);
    // Alignment samples.
    const TextAlign aligns[] = {TextAlign::Left, TextAlign::Center, TextAlign::Right};
    for (int i = 0; i < 3; ++i) {
      const Rect r{40, 440.0 + i * 30, 380, 24};
      c.strokeRoundedRect(r, 3, {0.3f, 0.4f, 0.5f, 1}, 0.8);
      c.drawText("Tube 245V | Match +0.0dB | 2.4ms", r, {FontFamily::Monospace, 600, 9.1}, {0.24f, 0.86f, 1, 0.95f},
                 aligns[i]);
    }
    c.drawText(lastEvent, {28, 688, 1000, 25}, {FontFamily::Sans, 500, 9.6}, {1, 1, 1, 0.9f}, TextAlign::Left);
    // Drawn last, so the drop highlight lies over the rest of the scene.
    if (dragOver) c.strokeRoundedRect({4, 4, 1072, 712}, 8, {0.28f, 0.92f, 1.0f, 0.95f}, 3);
  }

  // In the window this goes to a canvas of its own, shown above the GPU picture; in the PNG it is
  // drawn straight onto the scene. It paints nothing outside the panel, which lets the layers
  // below show through.
  void drawOverlay(Canvas2D& c) {
    const Rect panel{700, 440, 340, 200};
    c.fillRoundedRect(panel, 8, {0.05f, 0.07f, 0.1f, 0.85f});
    c.strokeRoundedRect(panel, 8, {0.34f, 0.88f, 1.0f, 0.9f}, 1.1);
    const auto langs = preferredLanguages();
    std::string lang = "languages:";
    for (const auto& l : langs) lang += " " + l;
    if (langs.empty()) lang += " (none)";
    const std::string lines[] = {"overlay layer (transparent)", lang,
                                 "scale " + std::to_string(window->scale()).substr(0, 4),
                                 "GPU: " + (gpu->available() ? std::string("available") : gpu->diagnostics()),
                                 "c copy · v paste · p png · o open · Esc quit"};
    for (int i = 0; i < 5; ++i)
      c.drawText(lines[i], {panel.x + 12, panel.y + 12 + i * 34.0, panel.width - 24, 26},
                 {FontFamily::Sans, i == 0 ? 700 : 400, 10.5}, {1, 1, 1, 0.9f}, TextAlign::Left);
  }

  // Builds one frame from three layers: scene, GPU picture, overlay. The frame holds plain
  // pointers to the two local canvases, so they must stay alive until present returns.
  void redraw() {
    const PixelSize px = window->pixelSize();
    const double s = window->scale();
    auto root = createOffscreenCanvas(px, s);
    auto overlay = createOffscreenCanvas(px, s);
    // Without both canvases this frame is skipped; the timer in main soon asks for another.
    if (!root || !overlay) return;
    // The canvases already apply s, so only the stretch from kLogical to the window's own size is
    // left: 2160 pixels at scale 2 give 1, 1620 pixels at scale 1 give 1.5. The axes are scaled
    // separately, so another aspect ratio distorts the scene.
    root->scale(px.width / s / kLogical.width, px.height / s / kLogical.height);
    overlay->scale(px.width / s / kLogical.width, px.height / s / kLogical.height);
    drawScene(*root);
    drawOverlay(*overlay);
    // Device pixels per scene unit. With a 2160 x 1440 window both are 2, and the GPU picture is
    // rendered at 2088 x 644, one texel per device pixel.
    const double fx = px.width / kLogical.width, fy = px.height / kLogical.height;
    const PixelSize gpuPx{static_cast<int>(std::lround(kGpuRect.width * fx)),
                          static_cast<int>(std::lround(kGpuRect.height * fy))};
    // Sixteen bytes, laid out as the shader's vec4; the last two floats only fill it up.
    const float block[4] = {static_cast<float>(mediaTimeSeconds() - start), static_cast<float>(knob), 0, 0};
    const auto gpuPixels = gpu->render(gpuPx, std::as_bytes(std::span(block)));
    Frame frame;
    frame.root = root.get();
    // If rendering gives no pixels, the size is cleared too, so the two agree and the other layers
    // are still presented.
    frame.gpuImage = {gpuPixels, gpuPixels.empty() ? PixelSize{} : gpuPx};
    // Dividing by s turns device pixels back into window units, unlike gpuPx above.
    frame.gpuRect = {kGpuRect.x * fx / s, kGpuRect.y * fy / s, kGpuRect.width * fx / s, kGpuRect.height * fy / s};
    frame.overlays = {overlay.get()};
    window->present(frame);
  }

  // Renders at a fixed 2160 x 1440, twice kLogical, whatever the window size. The GPU picture is
  // not drawn here, so its outline encloses plain background.
  void writePng() {
    auto c = createOffscreenCanvas({2160, 1440}, 2.0);
    drawScene(*c);
    drawOverlay(*c);
    const auto png = c->encodePng();
    std::ofstream(pngPath, std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                                   static_cast<std::streamsize>(png.size()));
    log("wrote " + pngPath + " (" + std::to_string(png.size()) + " bytes)");
  }
};

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  double scale = 0.0;
  int frames = -1;  // run until closed
  Demo demo;
  // Each option needs a value after it. A trailing "--png" without one falls through to the usage
  // text and exit code 2, before any window is opened.
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--scale") && i + 1 < argc) {
      scale = std::atof(argv[++i]);
    } else if (!std::strcmp(argv[i], "--frames") && i + 1 < argc) {
      frames = std::atoi(argv[++i]);
    } else if (!std::strcmp(argv[i], "--png") && i + 1 < argc) {
      demo.pngPath = argv[++i];
    } else {
      std::fprintf(stderr, "usage: %s [--scale s] [--frames n] [--png path]\n", argv[0]);
      return 2;
    }
  }

  WindowOptions options;
  options.logicalSize = kLogical;
  options.scale = scale;
  options.title = "Vuru platform demo";
  demo.window = createWindow(demo.loop, options);
  if (!demo.window) {
    std::fprintf(stderr, "vuru-ui-demo: cannot open a window (is DISPLAY set?)\n");
    return 77;  // "skipped" for the smoke test
  }
  demo.gpu = createGpuCanvas(kShader, "DemoBlock");
  std::vector<std::uint8_t> tile(64 * 64 * 4);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      // The pixel centre of a 64-wide grid is 31.5, so d is 0 in the middle and reaches 1 at a
      // radius of 32.
      const double d = std::hypot(x - 31.5, y - 31.5) / 32.0;
      const auto a = static_cast<std::uint8_t>(d < 1.0 ? 255 : 0);
      // Multiplying by alpha makes the colour premultiplied: the shade falls from about 0.75 of
      // 255 in the middle to 0.35 at the rim, and is 0 outside the disc. The blue boost below is
      // also limited to a > 0, so transparent pixels stay all zero.
      const auto v = static_cast<std::uint8_t>(a * (0.35 + 0.4 * (1.0 - d)));
      std::uint8_t* p = &tile[(y * 64 + x) * 4];
      p[0] = v;
      p[1] = v;
      p[2] = static_cast<std::uint8_t>(std::min(255, v + 20 * (a > 0)));
      p[3] = a;
    }
  // 256 is the row length in bytes, 64 pixels of 4 bytes.
  demo.tile = makePremultipliedRgbaImage(64, 64, 256, tile);

  Window& w = *demo.window;
  // The callbacks below capture this and other locals of main by reference, so they may run only
  // while main does.
  bool knobDrag = false;
  WindowCallbacks cb;
  cb.onRedraw = [&] {
    demo.redraw();
    // Counts redraw callbacks: "--frames 3" quits after the third. Zero or a negative count never
    // triggers the quit.
    if (frames > 0 && --frames == 0) demo.loop.quit();
  };
  // Logging also requests the redraw that picks up the new size.
  cb.onResized = [&](Size s) { demo.log("resized " + std::to_string(s.width) + " x " + std::to_string(s.height)); };
  cb.onPointer = [&](const PointerEvent& e) {
    char line[200];
    std::snprintf(line, sizeof line, "pointer %s %s clicks=%d at %.1f,%.1f mods=%s", kindName(e.kind),
                  buttonName(e.button), e.clickCount, e.position.x, e.position.y, modsText(e.modifiers).c_str());
    demo.log(line);
    // Maps window units to scene units: x 810 in a window 1620 wide becomes 540, inside the knob's
    // 480 to 600.
    const double lx = e.position.x * kLogical.width / w.logicalSize().width;
    const double ly = e.position.y * kLogical.height / w.logicalSize().height;
    if (e.kind == PointerEventKind::Down && kKnob.contains({lx, ly})) {
      knobDrag = true;
      demo.log(w.pointerLock().lock() ? "pointer locked" : "pointer lock refused");
    }
    // A release anywhere ends the drag, since the pointer need not be over the knob any more.
    if (e.kind == PointerEventKind::Up) knobDrag = false;
  };
  cb.onLockedMotion = [&](const LockedMotionEvent& m) {
    if (!knobDrag) return;
    const double fine = (m.modifiers & (kModShift | kModOption)) ? 0.1 : 1.0;
    // The factor is 1/175, so 175 units of motion cover the full range. Negative dy raises the
    // value: dy -35 takes 0.4 to 0.6, or to 0.42 with the fine modifier.
    demo.knob = std::clamp(demo.knob - m.dy * fine * 0.005714285714285714, 0.0, 1.0);
    char line[120];
    std::snprintf(line, sizeof line, "locked motion %.1f,%.1f -> knob %.3f", m.dx, m.dy, demo.knob);
    demo.log(line);
  };
  cb.onPointerLockLost = [&] {
    // Ends the drag even if no button release is delivered.
    knobDrag = false;
    demo.log("pointer lock released");
  };
  cb.onScroll = [&](const ScrollEvent& e) {
    char line[160];
    std::snprintf(line, sizeof line, "scroll %s dx=%.2f dy=%.2f phase=%s mods=%s", e.precise ? "precise" : "lines",
                  e.dx, e.dy, phaseName(e.phase), modsText(e.modifiers).c_str());
    demo.log(line);
  };
  cb.onPinch = [&](const PinchEvent& e) {
    demo.log("pinch " + std::to_string(e.magnification) + " " + phaseName(e.phase));
  };
  cb.onKey = [&](const KeyEvent& e) {
    demo.log(std::string("key ") + std::to_string(static_cast<int>(e.key)) + (e.pressed ? " down" : " up") +
             " mods=" + modsText(e.modifiers));
    if (e.key == Key::Escape && e.pressed) demo.loop.quit();
  };
  // Commands compare the typed text, not key codes, so they follow the keyboard layout and are
  // case-sensitive. The text is logged first, so the command's own result is what remains in the
  // status line.
  cb.onText = [&](const std::string& t) {
    demo.log("text \"" + t + "\"");
    if (t == "c") demo.log(w.clipboard().setText("Vuru ✓ clipboard 日本語") ? "copied" : "copy refused");
    if (t == "v") demo.log("pasted: " + w.clipboard().getText().value_or("(nothing)"));
    if (t == "p") demo.writePng();
    if (t == "o") demo.log(openWithDesktop(demo.pngPath) ? "opened " + demo.pngPath : "open refused");
  };
  cb.onFocus = [&](bool f) { demo.log(f ? "focus in" : "focus out"); };
  cb.onCloseRequested = [&] { demo.loop.quit(); };
  w.setCallbacks(cb);

  FileDropCallbacks drops;
  drops.onDragEnter = [&](Point p) {
    demo.dragOver = true;
    demo.log("drag enter at " + std::to_string(p.x) + "," + std::to_string(p.y));
    return true;
  };
  drops.onDragLeave = [&] {
    demo.dragOver = false;
    demo.log("drag leave");
  };
  drops.onDrop = [&](const std::vector<std::string>& paths, Point) {
    // Cleared here as well as in onDragLeave, so the highlight does not depend on a leave event
    // following the drop.
    demo.dragOver = false;
    std::string line = "dropped " + std::to_string(paths.size()) + ":";
    for (const auto& p : paths) line += " [" + p + "]";
    demo.log(line);
    return !paths.empty();
  };
  w.setFileDropCallbacks(drops);

  // Shown only after both callback sets are installed, so the first events already reach them.
  w.show();
  w.requestKeyboardFocus();
  // Animate the GPU canvas at 60 frames per second.
  demo.loop.addTimer(16, [&] { w.requestRedraw(); });
  demo.log(std::string("window open, scale ") + std::to_string(w.scale()) +
           (demo.gpu->available() ? ", GPU canvas ready" : ", GPU canvas unavailable: " + demo.gpu->diagnostics()));
  // Runs until Escape, a close request or the frame limit calls quit.
  demo.loop.run();
  return 0;
}
