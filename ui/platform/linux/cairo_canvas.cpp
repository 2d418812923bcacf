/*
 * Implements the drawing interface on cairo, with pango for text. CairoCanvas draws through a
 * cairo_t it does not own, and its text methods get their layouts from layoutFor(), which caches
 * them by text and style. CairoOffscreenCanvas owns a surface, the cairo_t on it and a canvas, and
 * hands the result out as straight RGBA, PNG or an independent image. Raw pixel buffers are
 * checked for size and converted to cairo's premultiplied format before they become images.
 */
#include "ui/platform/linux/cairo_canvas.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace varnholt::ui::platform::linux_backend {
namespace {

// Longest side, in pixels, for images made from raw buffers and for offscreen canvases. A packed
// row is thus at most 16384 * 4 = 65536 bytes.
constexpr int kMaxImageSide = 16384;

// NaN would pass through std::clamp, as it compares false with both bounds, so non-finite values
// become 0 first. That includes positive infinity, which gives 0 and not 1.
double clamp01(float v) { return std::isfinite(v) ? std::clamp<double>(v, 0.0, 1.0) : 0.0; }

void setSource(cairo_t* cr, const Color& c) {
  cairo_set_source_rgba(cr, clamp01(c.r), clamp01(c.g), clamp01(c.b), clamp01(c.a));
}

cairo_line_cap_t toCairo(LineCap cap) {
  switch (cap) {
    case LineCap::Round: return CAIRO_LINE_CAP_ROUND;
    case LineCap::Square: return CAIRO_LINE_CAP_SQUARE;
    default: return CAIRO_LINE_CAP_BUTT;
  }
}

cairo_line_join_t toCairo(LineJoin join) {
  switch (join) {
    case LineJoin::Round: return CAIRO_LINE_JOIN_ROUND;
    case LineJoin::Bevel: return CAIRO_LINE_JOIN_BEVEL;
    default: return CAIRO_LINE_JOIN_MITER;
  }
}

// Read position in an encoded PNG. It borrows the bytes, which must stay alive until decoding
// ends.
struct PngReader {
  std::span<const std::uint8_t> data;
  std::size_t offset = 0;
};

cairo_status_t readPng(void* closure, unsigned char* out, unsigned int length) {
  auto* r = static_cast<PngReader*>(closure);
  // cairo expects exactly `length` bytes or an error, so a truncated file fails here. The offset
  // does not pass the end of the data, so the subtraction cannot wrap.
  if (r->data.size() - r->offset < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(out, r->data.data() + r->offset, length);
  r->offset += length;
  return CAIRO_STATUS_SUCCESS;
}

cairo_status_t writePng(void* closure, const unsigned char* data, unsigned int length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(closure);
  out->insert(out->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

bool bufferFits(int width, int height, std::size_t stride, std::size_t size) {
  if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide) return false;
  const std::size_t row = static_cast<std::size_t>(width) * 4;
  if (stride < row) return false;
  // The last row needs its pixels but not its padding: width 10, height 3 and stride 48 need 48 *
  // 2 + 40 = 136 bytes, not 144.
  return size >= stride * static_cast<std::size_t>(height - 1) + row;
}

// Copies the pixels into a new surface, so the caller's buffer is no longer needed afterwards.
// Returns null when the buffer is too small for the sizes or the surface cannot be created.
std::shared_ptr<Image> makeImage(int width, int height, std::size_t stride,
                                 std::span<const std::uint8_t> rgba, bool premultiplied) {
  if (!bufferFits(width, height, stride, rgba.size())) return nullptr;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  // cairo signals failure through the status of the returned surface and not with a null pointer;
  // the error surface may be destroyed like a normal one.
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  // Direct pixel access must sit between this flush and the mark_dirty call below, or cairo may
  // work with stale contents.
  cairo_surface_flush(s);
  unsigned char* dst = cairo_image_surface_get_data(s);
  const int dstStride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* src = rgba.data() + stride * static_cast<std::size_t>(y);
    // ARGB32 is one native-endian 32-bit word per pixel, so pixels are composed with shifts and do
    // not depend on byte order.
    auto* row = reinterpret_cast<std::uint32_t*>(dst + static_cast<std::size_t>(dstStride) * y);
    for (int x = 0; x < width; ++x, src += 4) {
      if (premultiplied) {
        // Colour above alpha is not valid premultiplied data: clamp it.
        const std::uint32_t a = src[3];
        const std::uint32_t r = std::min<std::uint32_t>(src[0], a);
        const std::uint32_t g = std::min<std::uint32_t>(src[1], a);
        const std::uint32_t b = std::min<std::uint32_t>(src[2], a);
        row[x] = (a << 24) | (r << 16) | (g << 8) | b;
      } else {
        row[x] = premultipliedArgbFromStraight(src[0], src[1], src[2], src[3]);
      }
    }
  }
  cairo_surface_mark_dirty(s);
  // The image takes over the surface and destroys it in its destructor.
  return std::make_shared<CairoImage>(s);
}

}  // namespace

std::uint32_t premultipliedArgbFromStraight(std::uint8_t r, std::uint8_t g, std::uint8_t b,
                                            std::uint8_t a) {
  // Adding 127 rounds to the nearest value: colour 200 at alpha 128 gives (25600 + 127) / 255 =
  // 100. Alpha 255 leaves colours unchanged and alpha 0 makes them 0.
  auto mul = [a](std::uint32_t c) { return (c * a + 127) / 255; };
  return (std::uint32_t{a} << 24) | (mul(r) << 16) | (mul(g) << 8) | mul(b);
}

// ---- CairoImage

CairoImage::CairoImage(cairo_surface_t* surface) : surface_(surface) {}
CairoImage::~CairoImage() { cairo_surface_destroy(surface_); }
int CairoImage::width() const { return cairo_image_surface_get_width(surface_); }
int CairoImage::height() const { return cairo_image_surface_get_height(surface_); }

// ---- CairoCanvas

CairoCanvas::CairoCanvas(cairo_t* cr) : cr_(cr) {}

// Frees the cached layouts and the pango context, which exists once text has been laid out. cr_ is
// left to its owner.
CairoCanvas::~CairoCanvas() {
  for (auto& entry : layouts_) g_object_unref(entry.second);
  if (context_) g_object_unref(context_);
}

void CairoCanvas::save() { cairo_save(cr_); }
void CairoCanvas::restore() { cairo_restore(cr_); }
void CairoCanvas::translate(double dx, double dy) { cairo_translate(cr_, dx, dy); }
void CairoCanvas::scale(double sx, double sy) {
  // A zero or non-finite factor would make the matrix singular and put the cairo_t into an error
  // state that stops later drawing, so such a call is ignored.
  if (std::isfinite(sx) && std::isfinite(sy) && sx != 0.0 && sy != 0.0) cairo_scale(cr_, sx, sy);
}
void CairoCanvas::clip() { cairo_clip(cr_); }

void CairoCanvas::beginLayer(float opacity) {
  cairo_push_group(cr_);
  // The opacity is needed only when the group is finished; a stack keeps one value for each open
  // layer, so layers can nest.
  layerOpacity_.push_back(opacity);
}

void CairoCanvas::endLayer() {
  // Popping a group that was not pushed would put the cairo_t into an error state, so an unmatched
  // call does nothing.
  if (layerOpacity_.empty()) return;
  const float opacity = layerOpacity_.back();
  layerOpacity_.pop_back();
  // Popping also restores the graphics state saved by the push, so transform and clip changes made
  // inside the layer end here.
  cairo_pop_group_to_source(cr_);
  cairo_paint_with_alpha(cr_, clamp01(opacity));
}

void CairoCanvas::beginPath() { cairo_new_path(cr_); }
void CairoCanvas::moveTo(double x, double y) { cairo_move_to(cr_, x, y); }
void CairoCanvas::lineTo(double x, double y) { cairo_line_to(cr_, x, y); }
void CairoCanvas::curveTo(double c1x, double c1y, double c2x, double c2y, double x, double y) {
  cairo_curve_to(cr_, c1x, c1y, c2x, c2y, x, y);
}

void CairoCanvas::arc(double cx, double cy, double radius, double a0, double a1, bool clockwise) {
  // Written as a negated comparison so that NaN is refused too. The path stays as it was, without
  // even a line to the arc's start.
  if (!(radius > 0.0) || !std::isfinite(radius)) return;
  // With y down, cairo's increasing angles already turn clockwise on screen.
  if (clockwise) {
    cairo_arc(cr_, cx, cy, radius, a0, a1);
  } else {
    cairo_arc_negative(cr_, cx, cy, radius, a0, a1);
  }
}

void CairoCanvas::closePath() { cairo_close_path(cr_); }

void CairoCanvas::fill(const Color& c) {
  setSource(cr_, c);
  // cairo_fill clears the path after drawing, as cairo_stroke and cairo_clip do; shapes must be
  // rebuilt to be drawn twice.
  cairo_fill(cr_);
}

void CairoCanvas::stroke(const Color& c, double width, LineCap cap, LineJoin join) {
  setSource(cr_, c);
  // A width that is zero, negative or not finite falls back to 1 unit.
  cairo_set_line_width(cr_, std::isfinite(width) && width > 0.0 ? width : 1.0);
  cairo_set_line_cap(cr_, toCairo(cap));
  cairo_set_line_join(cr_, toCairo(join));
  cairo_stroke(cr_);
}

void CairoCanvas::clear(const Color& c) {
  cairo_save(cr_);
  cairo_reset_clip(cr_);
  cairo_identity_matrix(cr_);
  // The source operator overwrites instead of blending, so clearing with a transparent colour
  // really erases what was there.
  cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
  setSource(cr_, c);
  cairo_paint(cr_);
  cairo_restore(cr_);
}

void CairoCanvas::drawImage(const Image& image, const Rect& dest, float opacity) {
  // An image from another backend fails the cast and is skipped.
  const auto* ci = dynamic_cast<const CairoImage*>(&image);
  if (!ci || ci->width() <= 0 || ci->height() <= 0 || !(dest.width > 0.0) || !(dest.height > 0.0))
    return;
  cairo_save(cr_);
  cairo_translate(cr_, dest.x, dest.y);
  // Maps image pixels onto `dest`, so the calls below work in pixel coordinates: an image 200
  // pixels wide in a 50-unit box is scaled by 0.25.
  cairo_scale(cr_, dest.width / ci->width(), dest.height / ci->height());
  cairo_set_source_surface(cr_, ci->surface(), 0, 0);
  cairo_pattern_t* pattern = cairo_get_source(cr_);
  cairo_pattern_set_filter(pattern, CAIRO_FILTER_GOOD);
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);  // no fading at the image's edges
  // Padding repeats the edge pixels without end, so this clip is needed to keep the paint inside
  // the image's rectangle.
  cairo_rectangle(cr_, 0, 0, ci->width(), ci->height());
  cairo_clip(cr_);
  cairo_paint_with_alpha(cr_, clamp01(opacity));
  cairo_restore(cr_);
}

// Creates the shared pango context on first use and afterwards keeps it in step with the canvas's
// scale. Each layout hangs on this one context.
void CairoCanvas::syncContextToTransform() {
  if (!context_) {
    context_ = pango_cairo_create_context(cr_);
    // Unhinted metrics keep text widths proportional to the scale.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(context_, options);
    cairo_font_options_destroy(options);
  }
  // Only the linear part matters to shaping; layouts re-shape themselves when
  // the context changes, so update it only when that part really changed.
  cairo_matrix_t m;
  cairo_get_matrix(cr_, &m);
  const double now[4] = {m.xx, m.xy, m.yx, m.yy};
  if (std::memcmp(now, contextMatrix_, sizeof now) != 0) {
    pango_cairo_update_context(cr_, context_);
    std::memcpy(contextMatrix_, now, sizeof now);
  }
}

namespace {

bool isHangul(gunichar c) {
  // Precomposed syllables come first; the other ranges hold the single letters (jamo).
  return (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0x1100 && c <= 0x11FF) || (c >= 0x3130 && c <= 0x318F) ||
         (c >= 0xA960 && c <= 0xA97F) || (c >= 0xD7B0 && c <= 0xD7FF);
}

// Korean wraps between words, not between syllables: no break inside a run
// of Hangul.
void keepHangulWordsWhole(PangoLayout* layout) {
  // Read back from the layout because the attribute indexes below are byte offsets into its own
  // text, which may differ from the caller's string after UTF-8 repair.
  const char* text = pango_layout_get_text(layout);
  PangoAttrList* attrs = pango_attr_list_new();
  const char* runStart = nullptr;
  for (const char* p = text;; p = g_utf8_next_char(p)) {
    // The terminating NUL counts as not Hangul, so a run that reaches the end of the text is
    // closed before the loop stops.
    const bool hangul = *p != '\0' && isHangul(g_utf8_get_char(p));
    if (hangul && !runStart) runStart = p;
    if (!hangul && runStart) {
      PangoAttribute* a = pango_attr_allow_breaks_new(FALSE);
      // The end is exclusive and counted in bytes: for one Latin letter followed by two syllables
      // of 3 bytes each, the run is 1 to 7.
      a->start_index = static_cast<guint>(runStart - text);
      a->end_index = static_cast<guint>(p - text);
      // The list now owns the attribute, so it is not freed here.
      pango_attr_list_insert(attrs, a);
      runStart = nullptr;
    }
    if (*p == '\0') break;
  }
  pango_layout_set_attributes(layout, attrs);
  // The layout holds its own reference to the list, so this drops just the local one.
  pango_attr_list_unref(attrs);
}

}  // namespace

// Returns a layout owned by the cache: callers must not unref it or keep it across another call,
// which may empty the cache. A negative width gives one unlimited line for measuring, a width
// alone gives one line with an ellipsis, and a width with positive line spacing gives wrapped
// text.
PangoLayout* CairoCanvas::layoutFor(std::string_view utf8, const Font& font, double width, TextAlign align,
                                    double lineSpacing) {
  // Comes before the lookup, since cached layouts use the same context and must see the current
  // scale as well.
  syncContextToTransform();
  const double size = std::isfinite(font.size) && font.size > 0.0 ? font.size : 12.0;
  const int weight = std::clamp(font.weight, 100, 1000);
  // The key is the text, a NUL and the raw bytes of each style value. Those bytes have a fixed
  // total length, so different requests cannot give equal keys, even if the text contains a NUL.
  // Appending value by value keeps struct padding out.
  key_.assign(utf8.data(), utf8.size());
  key_.push_back('\0');
  const auto appendBytes = [this](const auto& v) {
    key_.append(reinterpret_cast<const char*>(&v), sizeof v);
  };
  appendBytes(font.family);
  appendBytes(weight);
  appendBytes(size);
  appendBytes(width);
  appendBytes(align);
  appendBytes(lineSpacing);
  if (auto it = layouts_.find(key_); it != layouts_.end()) return it->second;

  // Bounded: a frame draws about a hundred runs; texts that change (values,
  // hints) would otherwise pile up.
  constexpr std::size_t kMaxLayouts = 768;
  // The whole cache is dropped rather than single entries; texts still on screen are shaped again
  // when next drawn.
  if (layouts_.size() >= kMaxLayouts) {
    for (auto& entry : layouts_) g_object_unref(entry.second);
    layouts_.clear();
  }
  PangoLayout* layout = pango_layout_new(context_);
  // Keeps line breaks in the text from starting new lines; the wrapping branch below turns this
  // off again.
  pango_layout_set_single_paragraph_mode(layout, TRUE);
  PangoFontDescription* desc = pango_font_description_new();
  pango_font_description_set_family(desc, std::string(fontFamilyList(font.family)).c_str());
  pango_font_description_set_weight(desc, static_cast<PangoWeight>(weight));
  // An absolute size is not multiplied by a screen resolution: 12 units become 12 * 1024 = 12288
  // pango units.
  pango_font_description_set_absolute_size(desc, size * PANGO_SCALE);
  pango_layout_set_font_description(layout, desc);
  pango_font_description_free(desc);
  // Pango refuses invalid UTF-8 with a warning; it is replaced by nothing here.
  if (g_utf8_validate(utf8.data(), static_cast<gssize>(utf8.size()), nullptr)) {
    pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
  } else {
    // Puts the replacement character U+FFFD in place of bad bytes, so the layout's text can be
    // longer than `utf8` and byte offsets may differ.
    gchar* fixed = g_utf8_make_valid(utf8.data(), static_cast<gssize>(utf8.size()));
    pango_layout_set_text(layout, fixed, -1);
    g_free(fixed);
  }
  if (lineSpacing > 0.0 && width >= 0.0) {
    pango_layout_set_single_paragraph_mode(layout, FALSE);
    // The cap keeps the product at 1,024,000,000 at most, which fits a 32-bit int.
    pango_layout_set_width(layout, static_cast<int>(std::min(width, 1.0e6) * PANGO_SCALE));
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD);
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_NONE);
    pango_layout_set_line_spacing(layout, static_cast<float>(lineSpacing));
    pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT);
    keepHangulWordsWhole(layout);
  } else if (width >= 0.0) {
    pango_layout_set_width(layout, static_cast<int>(std::min(width, 1.0e6) * PANGO_SCALE));
    // With ellipsizing on, the width shortens the line instead of wrapping it.
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    pango_layout_set_alignment(layout, align == TextAlign::Left    ? PANGO_ALIGN_LEFT
                                       : align == TextAlign::Right ? PANGO_ALIGN_RIGHT
                                                                   : PANGO_ALIGN_CENTER);
  } else {
    pango_layout_set_width(layout, -1);
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_NONE);
    pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT);
  }
  // key_ still holds the key built above. The cache takes over the reference from
  // pango_layout_new().
  layouts_.emplace(key_, layout);
  return layout;
}

double CairoCanvas::drawText(std::string_view utf8, const Rect& box, const Font& font, const Color& color,
                             TextAlign align) {
  if (utf8.empty() || !(box.width > 0.0) || !std::isfinite(box.width)) return 0.0;
  PangoLayout* layout = layoutFor(utf8, font, box.width, align);
  PangoRectangle logical;
  // Logical extents follow the font's line height and not the ink, so text with and without
  // descenders is centred alike.
  pango_layout_get_extents(layout, nullptr, &logical);
  const double textHeight = static_cast<double>(logical.height) / PANGO_SCALE;
  cairo_save(cr_);
  // A 14-unit line in a 20-unit box starts 3 units below the top.
  cairo_move_to(cr_, box.x, box.y + (box.height - textHeight) / 2.0);
  setSource(cr_, color);
  pango_cairo_show_layout(cr_, layout);
  cairo_restore(cr_);
  return static_cast<double>(logical.width) / PANGO_SCALE;
}

double CairoCanvas::drawWrappedText(std::string_view utf8, const Rect& box, const Font& font, const Color& color,
                                    double lineSpacing) {
  if (utf8.empty() || !(box.width > 0.0) || !(box.height > 0.0) || !std::isfinite(box.width) ||
      !std::isfinite(box.height))
    return 0.0;
  // Without a positive spacing layoutFor() would choose its single-line branch, so 1 stands in for
  // unusable values.
  const double spacing = std::isfinite(lineSpacing) && lineSpacing > 0.0 ? lineSpacing : 1.0;
  PangoLayout* layout = layoutFor(utf8, font, box.width, TextAlign::Left, spacing);
  // Whole lines only: a line that does not fit the box is left out.
  double used = 0.0;
  PangoLayoutIter* it = pango_layout_get_iter(layout);
  do {
    PangoRectangle line;
    pango_layout_iter_get_line_extents(it, nullptr, &line);
    const double bottom = static_cast<double>(line.y + line.height) / PANGO_SCALE;
    if (bottom > box.height + 0.5) break;
    used = bottom;
  } while (pango_layout_iter_next_line(it));
  pango_layout_iter_free(it);
  if (used <= 0.0) return 0.0;
  cairo_save(cr_);
  // The layout is drawn as a whole, so this clip is what hides the lines that did not fit.
  cairo_rectangle(cr_, box.x, box.y, box.width, used);
  cairo_clip(cr_);
  cairo_move_to(cr_, box.x, box.y);
  setSource(cr_, color);
  pango_cairo_show_layout(cr_, layout);
  cairo_restore(cr_);
  return used;
}

double CairoCanvas::caretX(std::string_view utf8, const Font& font, std::size_t byteIndex) {
  if (utf8.empty()) return 0.0;
  PangoLayout* layout = layoutFor(utf8, font, -1.0, TextAlign::Left);
  // The limit is taken from the layout's text, not from `utf8`, since repair may have changed the
  // length. An index equal to it gives the position after the last character.
  const int length = static_cast<int>(std::strlen(pango_layout_get_text(layout)));
  PangoRectangle pos;
  // The inner cap is applied before the cast, so a huge byteIndex cannot turn negative as an int.
  pango_layout_index_to_pos(layout, std::min(static_cast<int>(std::min<std::size_t>(byteIndex, 1u << 30)), length),
                            &pos);
  return static_cast<double>(pos.x) / PANGO_SCALE;
}

std::size_t CairoCanvas::caretIndexAtX(std::string_view utf8, const Font& font, double x) {
  if (utf8.empty() || !std::isfinite(x)) return 0;
  PangoLayout* layout = layoutFor(utf8, font, -1.0, TextAlign::Left);
  const char* text = pango_layout_get_text(layout);
  const std::size_t length = std::strlen(text);
  int index = 0, trailing = 0;
  const double clamped = std::clamp(x, -1.0e6, 1.0e6);
  // The result is ignored because pango still reports the closest position when x lies outside the
  // text.
  pango_layout_xy_to_index(layout, static_cast<int>(clamped * PANGO_SCALE), 0, &index, &trailing);
  const char* p = text + std::min<std::size_t>(static_cast<std::size_t>(std::max(index, 0)), length);
  // `trailing` is 0 for the leading part of a character, else the number of code points to step
  // over. Past the middle of a 3-byte syllable at index 0 it is 1, and the caret index becomes 3.
  for (; trailing > 0 && *p != '\0'; --trailing) p = g_utf8_next_char(p);
  // Repaired text can be longer than the input, so the offset is limited to the caller's string.
  return std::min(static_cast<std::size_t>(p - text), utf8.size());
}

Size CairoCanvas::measureText(std::string_view utf8, const Font& font) {
  // Empty text measures 0 x 0, without a line height.
  if (utf8.empty()) return {};
  PangoLayout* layout = layoutFor(utf8, font, -1.0, TextAlign::Left);
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  return {static_cast<double>(logical.width) / PANGO_SCALE,
          static_cast<double>(logical.height) / PANGO_SCALE};
}

// ---- CairoOffscreenCanvas

std::unique_ptr<CairoOffscreenCanvas> CairoOffscreenCanvas::create(PixelSize pixels, double scale) {
  // The scale is checked here because cairo_scale() below would fail on zero or a non-finite
  // value.
  if (pixels.width <= 0 || pixels.height <= 0 || pixels.width > kMaxImageSide ||
      pixels.height > kMaxImageSide || !std::isfinite(scale) || scale <= 0.0)
    return nullptr;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixels.width, pixels.height);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  cairo_t* cr = cairo_create(s);
  if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
    // cairo_create() returns an object even on failure. Nothing owns it or the surface yet, so
    // both are released here.
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    return nullptr;
  }
  // From here on drawing is in logical units: 2160 x 1440 pixels at scale 2 cover 1080 x 720
  // units.
  cairo_scale(cr, scale, scale);
  return std::unique_ptr<CairoOffscreenCanvas>(new CairoOffscreenCanvas(s, cr, pixels, scale));
}

CairoOffscreenCanvas::CairoOffscreenCanvas(cairo_surface_t* surface, cairo_t* cr, PixelSize size, double scale)
    : surface_(surface), cr_(cr), canvas_(std::make_unique<CairoCanvas>(cr)), size_(size), scale_(scale) {}

CairoOffscreenCanvas::~CairoOffscreenCanvas() {
  // The canvas goes first because it draws through cr_ and must not outlive it.
  canvas_.reset();
  cairo_destroy(cr_);
  cairo_surface_destroy(surface_);
}

std::vector<std::uint8_t> CairoOffscreenCanvas::readRgba() const {
  cairo_surface_flush(surface_);
  const unsigned char* data = cairo_image_surface_get_data(surface_);
  const int stride = cairo_image_surface_get_stride(surface_);
  std::vector<std::uint8_t> out(static_cast<std::size_t>(size_.width) * size_.height * 4);
  std::uint8_t* o = out.data();
  for (int y = 0; y < size_.height; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(stride) * y);
    for (int x = 0; x < size_.width; ++x, o += 4) {
      const std::uint32_t p = row[x];
      const std::uint32_t a = p >> 24;
      // Undoes the premultiplication, rounding to nearest: 100 at alpha 128 gives (25500 + 64) /
      // 128 = 199, so a colour that went in as 200 can come back one lower. Alpha 0 gives 0 and
      // avoids the division.
      auto un = [a](std::uint32_t c) { return static_cast<std::uint8_t>(a ? std::min<std::uint32_t>(255, (c * 255 + a / 2) / a) : 0); };
      o[0] = un((p >> 16) & 0xff);
      o[1] = un((p >> 8) & 0xff);
      o[2] = un(p & 0xff);
      o[3] = static_cast<std::uint8_t>(a);
    }
  }
  return out;
}

std::vector<std::uint8_t> CairoOffscreenCanvas::encodePng() const {
  cairo_surface_flush(surface_);
  std::vector<std::uint8_t> out;
  // An empty result means failure; partly written data is thrown away.
  if (cairo_surface_write_to_png_stream(surface_, writePng, &out) != CAIRO_STATUS_SUCCESS) return {};
  return out;
}

// Copies the pixels, so later drawing on this canvas does not change the returned image.
std::shared_ptr<Image> CairoOffscreenCanvas::snapshot() const {
  cairo_surface_flush(surface_);
  cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size_.width, size_.height);
  if (cairo_surface_status(copy) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(copy);
    return nullptr;
  }
  cairo_t* cr = cairo_create(copy);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, surface_, 0, 0);
  cairo_paint(cr);
  // Ends drawing on the copy; the surface itself lives on and passes to the image.
  cairo_destroy(cr);
  return std::make_shared<CairoImage>(copy);
}

}  // namespace varnholt::ui::platform::linux_backend

namespace varnholt::ui::platform {

// Debian packages: fonts-inter, fonts-jetbrains-mono, fonts-dejavu-core,
// fonts-noto-cjk, fonts-symbola. DejaVu comes first among the fallbacks for
// the arrows and dingbats the main faces lack. The colour emoji font is left
// to fontconfig's fallback: named here, pango takes it for plain digits too.
std::string_view fontFamilyList(FontFamily family) {
  if (family == FontFamily::Monospace)
    return "JetBrains Mono, DejaVu Sans Mono, DejaVu Sans, Noto Sans CJK KR, Symbola";
  return "Inter, DejaVu Sans, Noto Sans CJK KR, Symbola";
}

}  // namespace varnholt::ui::platform

namespace varnholt::ui::platform {

std::shared_ptr<Image> decodePngImage(std::span<const std::uint8_t> png) {
  // The PNG signature alone takes 8 bytes, so anything shorter cannot be an image.
  if (png.size() < 8) return nullptr;
  linux_backend::PngReader reader{png, 0};
  cairo_surface_t* s = cairo_image_surface_create_from_png_stream(linux_backend::readPng, &reader);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  return std::make_shared<linux_backend::CairoImage>(s);
}

std::shared_ptr<Image> makePremultipliedRgbaImage(int width, int height, std::size_t stride,
                                                  std::span<const std::uint8_t> rgba) {
  // Shares the conversion with the straight variant; the flag selects clamping colours to alpha
  // instead of multiplying them by it.
  return linux_backend::makeImage(width, height, stride, rgba, true);
}

std::shared_ptr<Image> makeStraightRgbaImage(int width, int height, std::size_t stride,
                                             std::span<const std::uint8_t> rgba) {
  return linux_backend::makeImage(width, height, stride, rgba, false);
}

std::unique_ptr<OffscreenCanvas> createOffscreenCanvas(PixelSize pixels, double scale) {
  // Ties the neutral factory to the cairo backend and passes on its null for bad sizes or scales.
  return linux_backend::CairoOffscreenCanvas::create(pixels, scale);
}

}  // namespace varnholt::ui::platform
