#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ui/platform/geometry.h"

namespace varnholt::ui::platform {

// A drag of files over the window. Positions are logical. Every slot may be
// empty: an empty onDragEnter/onDragMove accepts, an empty onDrop refuses.
struct FileDropCallbacks {
  std::function<bool(Point)> onDragEnter;   // return whether a drop here would be accepted
  std::function<bool(Point)> onDragMove;
  std::function<void()> onDragLeave;
  std::function<bool(const std::vector<std::string>& paths, Point)> onDrop;  // true: accepted
};

}  // namespace varnholt::ui::platform
