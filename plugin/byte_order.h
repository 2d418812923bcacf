// Little-endian packing of the stored formats, independent of the host's byte order.
#pragma once

#include <bit>
#include <cstdint>

namespace varnholt::plugin {

// The lowest byte goes first: 0x12345678 is stored as 78 56 34 12. The caller provides four
// writable bytes; no alignment is needed.
inline void putU32(uint8_t* p, uint32_t v) noexcept {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}
inline void putI32(uint8_t* p, int32_t v) noexcept { putU32(p, static_cast<uint32_t>(v)); }
inline void putF32(uint8_t* p, float v) noexcept { putU32(p, std::bit_cast<uint32_t>(v)); }
// Takes eight bytes, low word first, so the whole value is little-endian and getF64 can join the
// halves again.
inline void putF64(uint8_t* p, double v) noexcept {
    const auto bits = std::bit_cast<uint64_t>(v);
    putU32(p, static_cast<uint32_t>(bits));
    putU32(p + 4, static_cast<uint32_t>(bits >> 32));
}

// Each byte is widened to uint32_t before shifting; as a promoted int, a top byte of 0x80 or more
// would be shifted into the sign bit.
inline uint32_t getU32(const uint8_t* p) noexcept {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline int32_t getI32(const uint8_t* p) noexcept { return static_cast<int32_t>(getU32(p)); }
inline float getF32(const uint8_t* p) noexcept { return std::bit_cast<float>(getU32(p)); }
inline double getF64(const uint8_t* p) noexcept {
    const uint64_t bits = static_cast<uint64_t>(getU32(p)) | (static_cast<uint64_t>(getU32(p + 4)) << 32);
    return std::bit_cast<double>(bits);
}

}  // namespace varnholt::plugin
