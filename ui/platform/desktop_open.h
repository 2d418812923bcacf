#pragma once

#include <string>

namespace varnholt::ui::platform {

enum class OpenTargetKind { Rejected, LocalPath, WebAddress };

// Only existing local files and folders (absolute paths) and http(s) addresses
// without spaces or control characters may be handed to the desktop.
OpenTargetKind classifyOpenTarget(const std::string& target);

// Opens a local file, folder or web address with the desktop's handler. The
// handler is started directly with the target as its one argument (no shell).
// Returns false when the target is rejected or the handler could not be started.
bool openWithDesktop(const std::string& target);

}  // namespace varnholt::ui::platform
