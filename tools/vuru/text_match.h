// Forgiving name matching for command-line input: case and spacing folded,
// and the closest candidates for an error message.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vuru {

// Lower case, outer white space removed, inner runs of white space as one blank.
std::string foldForMatch(const std::string& text);
std::size_t editDistance(const std::string& a, const std::string& b);
// Up to `count` candidates, closest first; a candidate containing the query
// (or contained in it) ranks before the rest.
std::vector<std::string> closestMatches(const std::string& query,
                                        const std::vector<std::string>& candidates,
                                        std::size_t count);
// "a", "b" or "c" — the form used in error messages.
std::string quotedList(const std::vector<std::string>& items);

}  // namespace vuru
