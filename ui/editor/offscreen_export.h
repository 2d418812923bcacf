#pragma once

// The editor picture as a file: 2160 x 1440 pixels (the design at scale 2)
// whatever the window's zoom. GUI thread; synchronous.

#include <filesystem>
#include <memory>

#include "ui/editor/chassis_inputs.h"
#include "ui/editor/chassis_painter.h"
#include "ui/platform/offscreen_canvas.h"

namespace varnholt::ui::editor {

inline constexpr double kExportPixelScale = 2.0;

// Null when the canvas cannot be made.
std::unique_ptr<platform::OffscreenCanvas> renderOffscreenPicture(ChassisPainter& painter, const ChassisInputs& in);

// Writes the picture as PNG, replacing `path` atomically. False for an empty
// path or any failure; nothing is written then.
bool exportOffscreenRetinaPng(ChassisPainter& painter, const ChassisInputs& in, const std::filesystem::path& path);

}  // namespace varnholt::ui::editor
