/*
 * Linux 2D drawing on cairo and pango. CairoCanvas issues its drawing on a context it borrows and
 * keeps shaped text layouts between calls. CairoOffscreenCanvas pairs a surface and a context with
 * an inner CairoCanvas: drawing calls go straight to that inner canvas, while size, scale,
 * readback, PNG encoding and snapshots are handled by the offscreen class itself. CairoImage is
 * the form in which a cairo surface is passed around as an Image.
 */
#pragma once

#include <cairo.h>
#include <pango/pangocairo.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "ui/platform/image.h"
#include "ui/platform/offscreen_canvas.h"

namespace varnholt::ui::platform::linux_backend {

// An image held as a cairo surface (premultiplied native ARGB).
class CairoImage final : public Image {
 public:
  // After this call the caller must not destroy the surface, unless it took a further reference of
  // its own with cairo_surface_reference.
  explicit CairoImage(cairo_surface_t* surface);  // takes the reference
  ~CairoImage() override;
  // A member-wise copy would leave two objects relying on the single reference that was handed
  // over.
  CairoImage(const CairoImage&) = delete;
  CairoImage& operator=(const CairoImage&) = delete;

  int width() const override;
  int height() const override;
  // The pointer is lent without adding a reference, so code that keeps it beyond the life of the
  // image has to take its own.
  cairo_surface_t* surface() const { return surface_; }

 private:
  cairo_surface_t* surface_;
};

// Canvas2D on a cairo context; text through pango.
class CairoCanvas : public Canvas2D {
 public:
  // Draws into `cr` (borrowed, with its current transform as the logical space).
  explicit CairoCanvas(cairo_t* cr);
  ~CairoCanvas() override;
  CairoCanvas(const CairoCanvas&) = delete;
  CairoCanvas& operator=(const CairoCanvas&) = delete;

  void save() override;
  void restore() override;
  void translate(double dx, double dy) override;
  void scale(double sx, double sy) override;
  // Cairo intersects a new clip with the current one, so a clip can only shrink; widening it again
  // takes a restore() to a state saved earlier.
  void clip() override;
  void beginLayer(float opacity) override;
  void endLayer() override;
  void beginPath() override;
  void moveTo(double x, double y) override;
  void lineTo(double x, double y) override;
  void curveTo(double c1x, double c1y, double c2x, double c2y, double x, double y) override;
  void arc(double cx, double cy, double radius, double a0, double a1, bool clockwise) override;
  void closePath() override;
  void fill(const Color& c) override;
  void stroke(const Color& c, double width, LineCap cap, LineJoin join) override;
  void clear(const Color& c) override;
  void drawImage(const Image& image, const Rect& dest, float opacity) override;
  double drawText(std::string_view utf8, const Rect& box, const Font& font, const Color& color,
                  TextAlign align) override;
  Size measureText(std::string_view utf8, const Font& font) override;
  double drawWrappedText(std::string_view utf8, const Rect& box, const Font& font, const Color& color,
                         double lineSpacing) override;
  // The caret position is a byte offset into the UTF-8 text, not a character count: the place
  // after a leading "é" is 2.
  double caretX(std::string_view utf8, const Font& font, std::size_t byteIndex) override;
  std::size_t caretIndexAtX(std::string_view utf8, const Font& font, double x) override;

  cairo_t* context() const { return cr_; }

 private:
  // Shaped layouts are kept per text, font, width and alignment: shaping
  // dominates the cost of a frame's text otherwise.
  // lineSpacing > 0 wraps the text at `width` instead of truncating it.
  PangoLayout* layoutFor(std::string_view utf8, const Font& font, double width, TextAlign align,
                         double lineSpacing = 0.0);
  void syncContextToTransform();

  // Borrowed, so it must stay valid for as long as this canvas is used. Changes made directly
  // through context() affect later drawing here too, since cairo keeps its state in the context.
  cairo_t* cr_;
  PangoContext* context_ = nullptr;
  double contextMatrix_[4] = {0, 0, 0, 0};
  // The map holds raw pointers, so erasing an entry or clearing the map releases nothing by
  // itself; a PangoLayout is a GObject and needs g_object_unref.
  std::unordered_map<std::string, PangoLayout*> layouts_;
  std::string key_;
  // endLayer() takes no argument, so the opacity passed to beginLayer() has to be kept until then;
  // a vector has room for several open layers.
  std::vector<float> layerOpacity_;
};

// Forwards to a CairoCanvas member instead of inheriting from it, as its base is already
// OffscreenCanvas. A drawing method added to the interface therefore needs a forwarder here as
// well as an implementation in CairoCanvas.
class CairoOffscreenCanvas final : public OffscreenCanvas {
 public:
  // Null when the surface cannot be created.
  static std::unique_ptr<CairoOffscreenCanvas> create(PixelSize pixels, double scale);
  ~CairoOffscreenCanvas() override;

  PixelSize pixelSize() const override { return size_; }
  double pixelScale() const override { return scale_; }
  std::vector<std::uint8_t> readRgba() const override;
  std::vector<std::uint8_t> encodePng() const override;
  std::shared_ptr<Image> snapshot() const override;

  void save() override { canvas_->save(); }
  void restore() override { canvas_->restore(); }
  void translate(double dx, double dy) override { canvas_->translate(dx, dy); }
  void scale(double sx, double sy) override { canvas_->scale(sx, sy); }
  void clip() override { canvas_->clip(); }
  void beginLayer(float opacity) override { canvas_->beginLayer(opacity); }
  void endLayer() override { canvas_->endLayer(); }
  void beginPath() override { canvas_->beginPath(); }
  void moveTo(double x, double y) override { canvas_->moveTo(x, y); }
  void lineTo(double x, double y) override { canvas_->lineTo(x, y); }
  void curveTo(double a, double b, double c, double d, double x, double y) override {
    canvas_->curveTo(a, b, c, d, x, y);
  }
  void arc(double cx, double cy, double r, double a0, double a1, bool cw) override {
    canvas_->arc(cx, cy, r, a0, a1, cw);
  }
  void closePath() override { canvas_->closePath(); }
  void fill(const Color& c) override { canvas_->fill(c); }
  void stroke(const Color& c, double w, LineCap cap, LineJoin join) override {
    canvas_->stroke(c, w, cap, join);
  }
  void clear(const Color& c) override { canvas_->clear(c); }
  void drawImage(const Image& image, const Rect& dest, float opacity) override {
    canvas_->drawImage(image, dest, opacity);
  }
  double drawText(std::string_view s, const Rect& box, const Font& f, const Color& c,
                  TextAlign a) override {
    return canvas_->drawText(s, box, f, c, a);
  }
  Size measureText(std::string_view s, const Font& f) override { return canvas_->measureText(s, f); }
  double drawWrappedText(std::string_view s, const Rect& box, const Font& f, const Color& c,
                         double lineSpacing) override {
    return canvas_->drawWrappedText(s, box, f, c, lineSpacing);
  }
  double caretX(std::string_view s, const Font& f, std::size_t i) override { return canvas_->caretX(s, f, i); }
  std::size_t caretIndexAtX(std::string_view s, const Font& f, double x) override {
    return canvas_->caretIndexAtX(s, f, x);
  }

  // Lent, not handed over. Code that reads the pixel memory directly must call cairo_surface_flush
  // first, because cairo may still hold pending drawing.
  cairo_surface_t* surface() const { return surface_; }

 private:
  // Private so that outside code has to go through create(), which can report failure with a null
  // pointer where a constructor could not.
  CairoOffscreenCanvas(cairo_surface_t* surface, cairo_t* cr, PixelSize size, double scale);

  cairo_surface_t* surface_;
  cairo_t* cr_;
  // A CairoCanvas only borrows its context, which is why this class also holds the cairo_t and the
  // surface; the inner canvas must not draw once they are released.
  std::unique_ptr<CairoCanvas> canvas_;
  PixelSize size_;
  double scale_;
};

// Native ARGB32 word from straight RGBA bytes, and back.
std::uint32_t premultipliedArgbFromStraight(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a);

}  // namespace varnholt::ui::platform::linux_backend
