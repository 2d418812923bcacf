// The category text of a user preset: a group alone ("Vocals") or a group, a
// bar and a free note ("Vocals | airy lead"), and the groups the save dialog offers.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace varnholt::plugin {

inline constexpr std::array<const char*, 7> kSaveCategories = {"User",     "Vocals",    "Drums",  "Synths",
                                                              "Guitars",  "Cinematic", "Mix Bus"};
inline constexpr const char* kUserPresetDefaultNote = "User Custom Preset (.owkpreset)";

struct UserPresetCategoryParts {
    std::string group;
    std::string note;
};

// "G | N" gives group "G" (trailing white space removed) and note "N" (leading
// white space removed), split at the first bar; text without a bar is the group
// with the default note; empty text is the group "User" with no note.
UserPresetCategoryParts parseUserPresetCategory(std::string_view category);

}  // namespace varnholt::plugin
