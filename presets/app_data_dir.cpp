#include "presets/app_data_dir.h"

#include <cstdlib>
#include <system_error>

namespace varnholt::plugin {
namespace {

// An environment folder is only trusted when it is absolute: a relative or
// empty value would make the folder depend on the host's working directory.
const char* absoluteEnv(const char* name) {
    const char* v = std::getenv(name);
    return (v != nullptr && v[0] == '/') ? v : nullptr;
}

std::filesystem::path homeDirectory() {
    const char* home = absoluteEnv("HOME");
    return home != nullptr ? std::filesystem::path(home) : std::filesystem::path("/tmp");
}

}  // namespace

std::filesystem::path getAppDataDirectory() {
#if defined(__APPLE__)
    return homeDirectory() / "Library" / "Application Support" / "Orrinwake";
#else
    if (const char* xdg = absoluteEnv("XDG_DATA_HOME")) return std::filesystem::path(xdg) / "Orrinwake";
    return homeDirectory() / ".local" / "share" / "Orrinwake";
#endif
}

std::filesystem::path getUserPresetsDir() {
    std::filesystem::path dir = getAppDataDirectory() / "Presets";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    return dir;
}

}  // namespace varnholt::plugin
