// The texts of the two favourites files as plain functions of their contents,
// for tools that read the per-user folder without an instance. They follow the
// same rules as the instance's readers (presets/favorites.h).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace varnholt::plugin {

// Factory indices marked in a "favorites.txt" text: white-space-separated
// decimal integers, at most 512, up to the first token that is not one; values
// outside 0..71 are ignored.
std::array<bool, 72> parseFactoryFavoritesText(std::string_view text);

// Stems of a "user_favorites.txt" text: one per line, trailing white space
// removed, empty lines skipped, at most 512.
std::vector<std::string> parseUserFavoritesText(std::string_view text);

}  // namespace varnholt::plugin
