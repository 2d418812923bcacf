#pragma once

#include <cstddef>
#include <cstdint>

namespace varnholt {

// IEEE 802.3 CRC-32 (reflected 0xEDB88320, initial all ones, final complement).
// A null pointer or zero length gives the CRC of no bytes (0).
uint32_t computeCrc32(const void* data, size_t length) noexcept;

}  // namespace varnholt
