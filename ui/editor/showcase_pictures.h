// Pictures for the user manual beyond the plain console: the help card and
// language menu, and the save drawer over the dimmed console. 2160 x 1440 pixels like the console picture; they read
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

inline constexpr const char* kHelpPictureName = "03_help_and_popover.png";
inline constexpr const char* kSaveDrawerPictureName = "04_preset_save_drawer.png";

// The console from `in` in English with the language menu open and the help
// card of the envelope depth knob (at -55 %, Wet Duck) beside it. The
// language is English for this picture only: the user's language and its
// preferences file stay as they were. False when anything fails.
bool exportHelpAndPopoverPng(ChassisPainter& painter, const ChassisInputs& in, const std::filesystem::path& path);

// The console from `in`, dimmed, with the browser on the Vocals tab and its
// save drawer open on an example name and note. False when anything fails;
// nothing is written then.
bool exportSaveDrawerPng(ChassisPainter& painter, const ChassisInputs& in, plugin::VarnholtPluginInstance& instance,
                         const std::filesystem::path& path);

}  // namespace varnholt::ui::editor
