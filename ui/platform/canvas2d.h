#pragma once

#include <cstddef>
#include <string_view>

#include "ui/platform/geometry.h"

namespace varnholt::ui::platform {

class Image;

struct Color {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  float a = 1.0f;
};

enum class LineCap { Butt, Round, Square };
enum class LineJoin { Miter, Round, Bevel };
enum class TextAlign { Left, Center, Right };
enum class FontFamily { Sans, Monospace };

// Installed font families tried in order for a generic family, comma-separated
// (the first holds every weight; the rest cover symbols, CJK and emoji).
std::string_view fontFamilyList(FontFamily family);

struct Font {
  FontFamily family = FontFamily::Sans;
  int weight = 400;   // 100 thin .. 400 regular .. 500 medium .. 600 semibold .. 700 bold .. 900 heavy
  double size = 12.0; // logical points
};

// 2-D drawing in logical units, origin top left, y down. Angles are radians
// in that flipped system, so increasing angles turn clockwise on screen.
// Paths are built with the path calls and consumed by fill/stroke/clip.
class Canvas2D {
 public:
  virtual ~Canvas2D() = default;

  virtual void save() = 0;
  virtual void restore() = 0;
  virtual void translate(double dx, double dy) = 0;
  virtual void scale(double sx, double sy) = 0;
  // Intersects the clip with the current path and clears the path.
  virtual void clip() = 0;
  // Draws everything until endLayer() at `opacity` as one group.
  virtual void beginLayer(float opacity) = 0;
  virtual void endLayer() = 0;

  virtual void beginPath() = 0;
  virtual void moveTo(double x, double y) = 0;
  virtual void lineTo(double x, double y) = 0;
  virtual void curveTo(double c1x, double c1y, double c2x, double c2y, double x, double y) = 0;
  // `clockwise` follows the flipped system (on-screen clockwise).
  virtual void arc(double cx, double cy, double radius, double startAngle, double endAngle,
                   bool clockwise) = 0;
  virtual void closePath() = 0;
  void addRect(const Rect& r);
  void addRoundedRect(const Rect& r, double radius);
  void addEllipse(const Rect& bounds);

  virtual void fill(const Color& c) = 0;
  virtual void stroke(const Color& c, double width, LineCap cap = LineCap::Butt,
                      LineJoin join = LineJoin::Miter) = 0;
  // Replaces every pixel of the canvas (ignores clip and transform).
  virtual void clear(const Color& c) = 0;

  // Draws the whole image upright into `dest`, interpolated at high quality.
  virtual void drawImage(const Image& image, const Rect& dest, float opacity = 1.0f) = 0;

  // One line of text in `box`: aligned horizontally, centred vertically,
  // truncated at the tail with an ellipsis when too wide. Returns the drawn width.
  virtual double drawText(std::string_view utf8, const Rect& box, const Font& font,
                          const Color& color, TextAlign align = TextAlign::Center) = 0;
  // Size of one untruncated line.
  virtual Size measureText(std::string_view utf8, const Font& font) = 0;
  // Left-aligned text wrapped at word boundaries (Hangul words stay whole),
  // lines `lineSpacing` times the font's line height apart, cut off at the
  // box's bottom. Returns the height of the lines that fit.
  virtual double drawWrappedText(std::string_view utf8, const Rect& box, const Font& font,
                                 const Color& color, double lineSpacing) = 0;
  // Caret geometry of one untruncated line, from its left edge: the x of the
  // caret before byte `byteIndex`, and the byte offset of the caret position
  // nearest to `x` (always on a code-point boundary).
  virtual double caretX(std::string_view utf8, const Font& font, std::size_t byteIndex) = 0;
  virtual std::size_t caretIndexAtX(std::string_view utf8, const Font& font, double x) = 0;

  // Convenience: rectangle paths, filled or stroked.
  void fillRect(const Rect& r, const Color& c);
  void fillRoundedRect(const Rect& r, double radius, const Color& c);
  void strokeRoundedRect(const Rect& r, double radius, const Color& c, double width);
};

}  // namespace varnholt::ui::platform
