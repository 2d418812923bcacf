/*
 * Reads the steady clock, so results suit measuring intervals, not calendar time.
 */
#include "ui/platform/media_clock.h"

#include <chrono>

namespace varnholt::ui::platform {

double mediaTimeSeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace varnholt::ui::platform
