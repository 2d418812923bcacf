/*
 * Computes a CRC-32 one byte at a time from a 256-entry table built at compile time.
 */
#include "dsp/common/crc32.h"

#include <array>

namespace varnholt {
namespace {

constexpr std::array<uint32_t, 256> makeTable() {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1u) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
        t[i] = c;
    }
    return t;
}

constexpr auto kTable = makeTable();

}  // namespace

uint32_t computeCrc32(const void* data, size_t length) noexcept {
    uint32_t c = 0xFFFFFFFFu;
    if (data != nullptr) {
        const auto* p = static_cast<const unsigned char*>(data);
        // One lookup replaces eight single-bit steps; the mask keeps the index within 0..255.
        for (size_t i = 0; i < length; ++i) c = kTable[(c ^ p[i]) & 0xFFu] ^ (c >> 8);
    }
    return c ^ 0xFFFFFFFFu;
}

}  // namespace varnholt
