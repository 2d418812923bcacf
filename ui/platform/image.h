#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace varnholt::ui::platform {

// An immutable bitmap that a Canvas2D of the same backend can draw.
class Image {
 public:
  virtual ~Image() = default;
  virtual int width() const = 0;
  virtual int height() const = 0;
};

// Null when the bytes are not a decodable PNG.
std::shared_ptr<Image> decodePngImage(std::span<const std::uint8_t> png);

// Bytes in R, G, B, A order with alpha premultiplied; rows `stride` bytes apart.
// Null when the sizes do not fit the buffer.
std::shared_ptr<Image> makePremultipliedRgbaImage(int width, int height, std::size_t stride,
                                                  std::span<const std::uint8_t> rgba);

// Straight (not premultiplied) RGBA rows, as a GPU read-back delivers them.
std::shared_ptr<Image> makeStraightRgbaImage(int width, int height, std::size_t stride,
                                             std::span<const std::uint8_t> rgba);

}  // namespace varnholt::ui::platform
