// Favourite marks of factory and user presets, kept per machine in two small
// text files in the per-user folder ("favorites.txt": factory indices,
// "user_favorites.txt": user preset stems). Read once per instance, written
// after every toggle. The reading rules are plain functions of the text, and
// the file functions here need no instance, so tools read the same marks; the
// instance's own favourite operations build on them.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "presets/factory_presets.h"

namespace varnholt::plugin {

inline constexpr const char* kFactoryFavoritesFileName = "favorites.txt";
inline constexpr const char* kUserFavoritesFileName = "user_favorites.txt";
inline constexpr size_t kMaxFactoryFavoritesFileBytes = 16384;
inline constexpr size_t kMaxUserFavoritesFileBytes = 32768;
inline constexpr size_t kMaxFavoriteItems = 512;

using FactoryFavoriteMarks = std::array<bool, kFactoryPresetCount>;

// Factory indices marked in a "favorites.txt" text: white-space-separated
// decimal integers, at most 512, up to the first token that is not one; values
// outside 0..71 are ignored.
FactoryFavoriteMarks parseFactoryFavoritesText(std::string_view text);

// Stems of a "user_favorites.txt" text: one per line, trailing white space
// removed, empty lines skipped, at most 512.
std::vector<std::string> parseUserFavoritesText(std::string_view text);

// The marks of parseFactoryFavoritesText. A missing, oversized or unreadable
// file gives no marks.
FactoryFavoriteMarks readFactoryFavoritesFile(const std::filesystem::path& file);

// The stems of parseUserFavoritesText. A missing, oversized or unreadable file
// gives no stems.
std::vector<std::string> readUserFavoritesFile(const std::filesystem::path& file);

// A stem the user favourites file reads back unchanged: one line without
// trailing white space. Preset files may carry any name, and a line break in a
// stem would come back as marks on other presets.
bool isStorableFavoriteStem(const std::string& stem);

// The two file texts as written: ascending indices, then the non-empty stems.
std::string formatFactoryFavorites(const FactoryFavoriteMarks& marks);
std::string formatUserFavorites(const std::vector<std::string>& stems);

}  // namespace varnholt::plugin
