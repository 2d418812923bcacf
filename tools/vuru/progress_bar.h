// A progress bar on standard error, drawn only when that is a terminal.
#pragma once

#include <cstdint>
#include <string>

namespace vuru {

class ProgressBar {
 public:
  ProgressBar(std::string label, std::int64_t total);
  ~ProgressBar();
  void update(std::int64_t done);
  void finish();

 private:
  std::string label_;
  std::int64_t total_;
  int shown_ = -1;
  bool enabled_;
  bool finished_ = false;
};

}  // namespace vuru
