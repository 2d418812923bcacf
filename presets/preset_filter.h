// Filtering the factory bank by category, tag and free search text.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace varnholt::plugin {

// Indices in table order. A negative category admits all; `tag` must occur in the
// tags and `search` in the name, tags or description, both case-insensitively as
// substrings; an empty text admits all.
std::vector<int32_t> filterPresets(int32_t category, std::string_view tag, std::string_view search);

// Case-insensitive (ASCII) substring test; an empty needle is always found.
bool containsIgnoreCase(std::string_view haystack, std::string_view needle) noexcept;

}  // namespace varnholt::plugin
