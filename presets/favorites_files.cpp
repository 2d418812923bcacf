/*
 * Converts favourites between file text and memory without needing an instance. The readers load a
 * size-limited file as bytes, view them as text and hand them to the parsers; the formatters
 * produce text that the parsers accept. isStorableFavoriteStem guards the user list, whose format
 * has no escaping for line breaks or trailing white space.
 */
#include "presets/favorites.h"

#include <charconv>
#include <cstdint>

#include "presets/user_preset_folder.h"

namespace varnholt::plugin {
namespace {

namespace fs = std::filesystem;

// The view borrows the vector's memory, so the bytes must outlive it. The parsers return data of
// their own, so nothing points into the buffer afterwards.
std::string_view asText(const std::vector<uint8_t>& bytes) {
    return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Unlike std::isspace, this does not depend on the locale and accepts negative char values.
bool isSpace(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

FactoryFavoriteMarks parseFactoryFavoritesText(std::string_view text) {
    FactoryFavoriteMarks marks{};
    size_t pos = 0;
    // Counts tokens, not marks, so duplicates and out-of-range numbers use up the limit too. For
    // example, "3 70 99 x 5" marks 3 and 70, ignores 99 and stops at x, so 5 is not read.
    for (size_t count = 0; count < kMaxFavoriteItems; ++count) {
        while (pos < text.size() && isSpace(text[pos])) ++pos;
        if (pos >= text.size()) break;
        size_t end = pos;
        while (end < text.size() && !isSpace(text[end])) ++end;
        const char* first = text.data() + pos;
        const char* last = text.data() + end;
        if (*first == '+') ++first;  // from_chars takes '-' but not '+'
        long long value = 0;
        const auto [ptr, ec] = std::from_chars(first, last, value);
        // The whole token must be consumed, so "12a" ends the parsing, as does a lone "+". A
        // number too large for long long still counts as an integer: it sets no mark, but reading
        // goes on.
        const bool integer = first != last && ptr == last && (ec == std::errc() || ec == std::errc::result_out_of_range);
        if (!integer) break;
        if (ec == std::errc() && value >= 0 && value < kFactoryPresetCount)
            marks[static_cast<size_t>(value)] = true;
        pos = end;
    }
    return marks;
}

std::vector<std::string> parseUserFavoritesText(std::string_view text) {
    std::vector<std::string> stems;
    size_t pos = 0;
    // The limit counts kept stems, so blank lines are free.
    while (stems.size() < kMaxFavoriteItems && pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        while (!line.empty() && isSpace(line.back())) line.remove_suffix(1);
        if (!line.empty()) stems.emplace_back(line);
        // Steps over the line break. After a last line without one, pos passes the end of the text
        // and the loop stops.
        pos = end + 1;
    }
    return stems;
}

FactoryFavoriteMarks readFactoryFavoritesFile(const fs::path& file) {
    std::vector<uint8_t> bytes;
    if (!readSmallRegularFile(file, kMaxFactoryFavoritesFileBytes, bytes)) return {};
    return parseFactoryFavoritesText(asText(bytes));
}

std::vector<std::string> readUserFavoritesFile(const fs::path& file) {
    std::vector<uint8_t> bytes;
    if (!readSmallRegularFile(file, kMaxUserFavoritesFileBytes, bytes)) return {};
    return parseUserFavoritesText(asText(bytes));
}

bool isStorableFavoriteStem(const std::string& stem) {
    // "Hall " would be read back as "Hall", and "A\nB" as the two stems A and B.
    return !stem.empty() && stem.find_first_of("\n\r") == std::string::npos && !isSpace(stem.back());
}

std::string formatFactoryFavorites(const FactoryFavoriteMarks& marks) {
    std::string out;
    // Writes one index per line: marks 3 and 12 give "3\n12\n".
    for (int32_t i = 0; i < kFactoryPresetCount; ++i)
        if (marks[static_cast<size_t>(i)]) out += std::to_string(i) + "\n";
    return out;
}

std::string formatUserFavorites(const std::vector<std::string>& stems) {
    std::string out;
    for (const std::string& s : stems)
        if (!s.empty()) out += s + "\n";
    return out;
}

}  // namespace varnholt::plugin
