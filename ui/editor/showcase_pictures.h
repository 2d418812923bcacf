// Pictures for the user manual beyond the plain console: the save drawer over
// the dimmed console. 2160 x 1440 pixels like the console picture; they read
// the instance and never change the user's files or preferences.
// Threads: the editor's (host GUI) thread; synchronous.
#pragma once

#include <filesystem>

#include "ui/editor/chassis_inputs.h"
#include "ui/editor/chassis_painter.h"

namespace varnholt::plugin {
class VarnholtPluginInstance;
}

namespace varnholt::ui::editor {

inline constexpr const char* kSaveDrawerPictureName = "04_preset_save_drawer.png";

// The console from `in`, dimmed, with the browser on the Vocals tab and its
// save drawer open on an example name and note. False when anything fails;
// nothing is written then.
bool exportSaveDrawerPng(ChassisPainter& painter, const ChassisInputs& in, plugin::VarnholtPluginInstance& instance,
                         const std::filesystem::path& path);

}  // namespace varnholt::ui::editor
