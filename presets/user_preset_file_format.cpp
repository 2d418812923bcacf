/*
 * Packs a preset into its fixed byte layout and takes it apart again. Encoding fills a zeroed
 * image field by field and computes the CRC last, since it covers the bytes before it. Decoding
 * checks length and CRC first and then hands over to the field reader, which on its own asks only
 * for the length and the magic.
 */
#include "presets/user_preset_file_format.h"

#include <cstring>

#include "dsp/common/crc32.h"
#include "plugin/byte_order.h"
#include "presets/utf8_cut.h"

namespace varnholt::plugin {
namespace {

constexpr uint8_t kMagic[4] = {'O', 'W', 'K', 'P'};
constexpr uint8_t kVersion[4] = {0x01, 0x00, 0x01, 0x00};

// Relies on the field being zeroed already; the text is at most 95 bytes, so at least one NUL
// follows it.
void putField(uint8_t* field, std::string_view text) {
    const std::string stored = userPresetFieldText(text);
    std::memcpy(field, stored.data(), stored.size());  // the rest of the field stays NUL
}

std::string getField(const uint8_t* field) {
    const auto* chars = reinterpret_cast<const char*>(field);
    // The last byte counts as NUL whatever the file holds.
    return std::string(untilNul(std::string_view(chars, kUserPresetTextFieldSize - 1)));
}

}  // namespace

std::string userPresetFieldText(std::string_view text) {
    return std::string(cutUtf8(untilNul(text), kUserPresetTextFieldSize - 1));
}

UserPresetFileImage encodeUserPresetFile(std::string_view name, std::string_view category,
                                         const ParamRecordBytes& record) {
    UserPresetFileImage image{};
    std::memcpy(image.data(), kMagic, sizeof kMagic);
    std::memcpy(image.data() + 4, kVersion, sizeof kVersion);
    putField(image.data() + kUserPresetNameOffset, name);
    // Cut at the NUL before the emptiness test, so that a category beginning with a NUL also gets
    // the default.
    const std::string_view storedCategory = untilNul(category);
    putField(image.data() + kUserPresetCategoryOffset,
             storedCategory.empty() ? std::string_view(kDefaultUserPresetCategory) : storedCategory);
    std::memcpy(image.data() + kUserPresetRecordOffset, record.data(), record.size());
    putU32(image.data() + kUserPresetCrcOffset, computeCrc32(image.data(), kUserPresetCrcOffset));
    return image;
}

bool readUserPresetFileFields(const uint8_t* data, size_t length, UserPresetFileContents& out) {
    if (data == nullptr || length < kUserPresetFileSize || std::memcmp(data, kMagic, sizeof kMagic) != 0)
        return false;
    out.name = getField(data + kUserPresetNameOffset);
    out.category = getField(data + kUserPresetCategoryOffset);
    std::memcpy(out.record.data(), data + kUserPresetRecordOffset, out.record.size());
    return true;
}

bool decodeUserPresetFile(const uint8_t* data, size_t length, UserPresetFileContents& out) {
    // The length is tested before the CRC is fetched, because that read touches bytes 432 to 435.
    if (data == nullptr || length < kUserPresetFileSize) return false;
    if (getU32(data + kUserPresetCrcOffset) != computeCrc32(data, kUserPresetCrcOffset)) return false;
    return readUserPresetFileFields(data, length, out);
}

}  // namespace varnholt::plugin
