/*
 * Parses the two favourites texts without touching files or an instance. Both parsers walk the
 * text once with a position that moves past each token or line, and return containers of their
 * own, so the input may be released afterwards.
 */
#include "presets/favorites_text.h"

#include <charconv>

namespace varnholt::plugin {
namespace {

// Bounds the factory tokens examined and the user stems kept.
constexpr size_t kMaxItems = 512;

bool isSpace(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

std::array<bool, 72> parseFactoryFavoritesText(std::string_view text) {
    std::array<bool, 72> marks{};
    size_t pos = 0;
    // Each token read counts towards the limit, even one that sets no mark.
    for (size_t count = 0; count < kMaxItems; ++count) {
        while (pos < text.size() && isSpace(text[pos])) ++pos;
        if (pos >= text.size()) break;
        size_t end = pos;
        while (end < text.size() && !isSpace(text[end])) ++end;
        const char* first = text.data() + pos;
        const char* last = text.data() + end;
        if (*first == '+') ++first;  // from_chars takes '-' but not '+'
        long long value = 0;
        const auto [ptr, ec] = std::from_chars(first, last, value);
        // "7" and "+7" pass, while "7x" and "+" end the loop with earlier marks kept. An
        // overflowing number is still an integer, so it is skipped rather than ending the loop.
        const bool integer = first != last && ptr == last && (ec == std::errc() || ec == std::errc::result_out_of_range);
        if (!integer) break;
        // The array size is the upper bound: 71 sets the last mark, 72 sets none.
        if (ec == std::errc() && value >= 0 && value < static_cast<long long>(marks.size()))
            marks[static_cast<size_t>(value)] = true;
        pos = end;
    }
    return marks;
}

std::vector<std::string> parseUserFavoritesText(std::string_view text) {
    std::vector<std::string> stems;
    size_t pos = 0;
    while (stems.size() < kMaxItems && pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        // The line excludes its '\n'; the trimming below also removes the '\r' of Windows line
        // ends, so "Hall\r\n" gives "Hall".
        std::string_view line = text.substr(pos, end - pos);
        while (!line.empty() && isSpace(line.back())) line.remove_suffix(1);
        if (!line.empty()) stems.emplace_back(line);
        pos = end + 1;
    }
    return stems;
}

}  // namespace varnholt::plugin
