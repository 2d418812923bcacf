// Byte layouts of the host state blob: the current 480-byte layout and the
// older 448-, 212- and 156-byte ones that are still read.
#pragma once

#include <cstddef>
#include <cstdint>

#include "plugin/param_record.h"
#include "plugin/ui_scale.h"

namespace varnholt::plugin {

struct StateBlobLayout {
    size_t totalSize;
    size_t recordSize;          // first (and second) record, at offset 0
    size_t bypassAt;
    int32_t mixLockAt;          // -1 when absent
    int32_t slotFlagAt;         // -1 when absent
    size_t presetIndexAt;
    int32_t uiScaleAt;          // -1 when absent
    int32_t secondRecordAt;     // -1 when absent
    size_t crcAt;               // CRC-32 of every byte before it
};

inline constexpr StateBlobLayout kStateLayoutA{480, kParamRecordSize, 232, 233, 234, 236, 240, 244, 476};
inline constexpr StateBlobLayout kStateLayoutB{448, kParamRecordSizeV5, 216, 217, 218, 220, 224, 228, 444};
inline constexpr StateBlobLayout kStateLayoutC{212, kParamRecordSizeV4, 196, -1, -1, 200, 204, -1, 208};
inline constexpr StateBlobLayout kStateLayoutD{156, kParamRecordSizeOldest, 144, -1, -1, 148, -1, -1, 152};

}  // namespace varnholt::plugin
