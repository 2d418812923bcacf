// Whole-file replacement that never leaves a half-written file behind.
#pragma once

#include <filesystem>
#include <string_view>

namespace varnholt::plugin {

// Writes `bytes` to a new temporary file in the target's folder, flushes it to
// disk and renames it over `target`. On any failure the temporary file is
// removed, the old target is left untouched and false is returned.
bool replaceFileAtomically(const std::filesystem::path& target, std::string_view bytes) noexcept;

}  // namespace varnholt::plugin
