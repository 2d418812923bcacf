#pragma once

#include <string_view>

namespace varnholt::ui::platform::linux_backend {

// Interface scale from an X resource string (Xft.dpi / 96); 1.0 when absent or invalid.
double scaleFromResources(std::string_view resourceManager);

}  // namespace varnholt::ui::platform::linux_backend
