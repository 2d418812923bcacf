/*
 * Redraws one line on standard error with carriage returns as work advances and erases it at the
 * end; without a terminal it prints nothing.
 */
#include "tools/vuru/progress_bar.h"

#include <unistd.h>

#include <cstdio>

namespace vuru {

// A total of zero or less becomes 1, which keeps the divisor in update positive.
ProgressBar::ProgressBar(std::string label, std::int64_t total)
    : label_(std::move(label)), total_(total > 0 ? total : 1), enabled_(::isatty(STDERR_FILENO) == 1) {}

ProgressBar::~ProgressBar() { finish(); }

void ProgressBar::update(std::int64_t done) {
  if (!enabled_ || finished_) return;
  // Integer division rounds down: 1 of 3 gives 33 percent, and 33 * 30 / 100 fills 9 cells.
  const int percent = static_cast<int>(done >= total_ ? 100 : done * 100 / total_);
  if (percent == shown_) return;
  shown_ = percent;
  constexpr int kWidth = 30;
  char bar[kWidth + 1];
  const int filled = percent * kWidth / 100;
  for (int i = 0; i < kWidth; ++i) bar[i] = i < filled ? '#' : '.';
  bar[kWidth] = 0;
  std::fprintf(stderr, "\r%s [%s] %3d%%", label_.c_str(), bar, percent);
  std::fflush(stderr);
}

void ProgressBar::finish() {
  if (!enabled_ || finished_) return;
  finished_ = true;
  // Erases the line only if a bar was drawn.
  if (shown_ >= 0) {
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
  }
}

}  // namespace vuru
