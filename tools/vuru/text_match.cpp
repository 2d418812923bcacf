/*
 * Ranks names by how close they come to what a user typed, and formats them for an error message.
 * closestMatches folds the query and each candidate through foldForMatch, scores the pairs with
 * editDistance and returns the candidates in their original spelling. The functions share no
 * state, so they can be called in any order.
 */
#include "tools/vuru/text_match.h"

#include <algorithm>
#include <cctype>
#include <numeric>
#include <utility>

namespace vuru {

std::string foldForMatch(const std::string& text) {
  std::string out;
  bool pendingSpace = false;
  for (unsigned char c : text) {
    if (std::isspace(c)) {
      // A blank is only noted here and written before the next visible character, so trailing
      // space never reaches the output; leading space is dropped because out is still empty.
      pendingSpace = !out.empty();
      continue;
    }
    if (pendingSpace) out += ' ';
    pendingSpace = false;
    out += static_cast<char>(std::tolower(c));
  }
  return out;
}

// Levenshtein distance over bytes, keeping a single row of the table. Swapped letters cost two:
// "gian" to "gain" gives 2.
std::size_t editDistance(const std::string& a, const std::string& b) {
  std::vector<std::size_t> row(b.size() + 1);
  std::iota(row.begin(), row.end(), std::size_t{0});
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      const std::size_t substitution = diagonal + (a[i - 1] == b[j - 1] ? 0 : 1);
      row[j] = std::min({above + 1, row[j - 1] + 1, substitution});
      // The old row[j] must be saved before it is overwritten, as it is the diagonal neighbour of
      // the next column.
      diagonal = above;
    }
  }
  return row[b.size()];
}

std::vector<std::string> closestMatches(const std::string& query,
                                        const std::vector<std::string>& candidates,
                                        std::size_t count) {
  const std::string q = foldForMatch(query);
  std::vector<std::pair<std::size_t, std::size_t>> ranked;  // score, index
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const std::string c = foldForMatch(candidates[i]);
    const bool contains = !q.empty() && (c.find(q) != std::string::npos || q.find(c) != std::string::npos);
    // A typo in the first words should still find the name: compare with the
    // candidate's prefix of the query's length as well as the whole.
    const std::size_t whole = editDistance(q, c);
    // For "cotoff" against "cutoff frequency" the whole distance is 11, but the prefix "cutoff" is
    // 1 away, plus 1 makes 2. The extra 1 lets an equally close whole name win.
    const std::size_t prefix = editDistance(q, c.substr(0, q.size())) + 1;
    ranked.emplace_back(contains ? 0 : 1 + std::min(whole, prefix), i);
  }
  // Stable, so equal scores keep the order of the candidates.
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const auto& x, const auto& y) { return x.first < y.first; });
  std::vector<std::string> out;
  for (std::size_t k = 0; k < ranked.size() && out.size() < count; ++k) {
    out.push_back(candidates[ranked[k].second]);
  }
  return out;
}

std::string quotedList(const std::vector<std::string>& items) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += (i + 1 == items.size()) ? " or " : ", ";
    out += '"' + items[i] + '"';
  }
  return out;
}

}  // namespace vuru
