// The file stem a user preset name is saved under. Only ASCII letters, digits
// and "-" survive; every other byte becomes "_", so no name can reach outside
// the presets folder or collide with hidden or temporary files.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace varnholt::plugin {

inline constexpr size_t kUserPresetStemMaxLength = 64;
inline constexpr const char* kFallbackUserPresetStem = "UserPreset";

// At most 64 characters from the start of `name`; "UserPreset" when nothing is left.
std::string makeUserPresetStem(std::string_view name);

}  // namespace varnholt::plugin
