#pragma once

namespace varnholt::ui::platform {

// Monotonic seconds for animation, meter ballistics and event times.
double mediaTimeSeconds();

}  // namespace varnholt::ui::platform
