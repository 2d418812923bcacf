/*
 * Scans the text line by line for the exact key Xft.dpi; unusable lines are skipped and the last
 * valid entry wins, so a bad later one leaves an earlier result standing.
 */
#include "ui/platform/linux/xft_dpi.h"

#include <charconv>
#include <cmath>

namespace varnholt::ui::platform::linux_backend {

double scaleFromResources(std::string_view rm) {
  double scale = 1.0;
  while (!rm.empty()) {
    const auto eol = rm.find('\n');
    std::string_view line = rm.substr(0, eol);
    rm = eol == std::string_view::npos ? std::string_view{} : rm.substr(eol + 1);
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view key = line.substr(0, colon);
    while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.remove_suffix(1);
    if (key != "Xft.dpi") continue;
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    double dpi = 0.0;
    const auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), dpi);
    // 192 gives 2.0; values outside 24 to 960 are ignored, which keeps the result between 0.25 and
    // 10.
    if (ec == std::errc() && std::isfinite(dpi) && dpi >= 24.0 && dpi <= 960.0) scale = dpi / 96.0;
  }
  return scale;
}

}  // namespace varnholt::ui::platform::linux_backend
