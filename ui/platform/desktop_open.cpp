/*
 * Sorts a target into web address, existing local path or rejected. The web test runs first; what
 * fails it must be an absolute path to a regular file or directory.
 */
#include "ui/platform/desktop_open.h"

#include <filesystem>
#include <system_error>

namespace varnholt::ui::platform {
namespace {

bool isWebAddress(const std::string& s) {
  std::size_t hostStart = 0;
  if (s.rfind("http://", 0) == 0) {
    hostStart = 7;
  } else if (s.rfind("https://", 0) == 0) {
    hostStart = 8;
  } else {
    return false;
  }
  if (s.size() <= hostStart || s[hostStart] == '/' || s[hostStart] == '?' || s[hostStart] == '#')
    return false;
  // Printable ASCII only: anything else must arrive percent-encoded.
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (c <= 0x20 || c >= 0x7f) return false;
  }
  return true;
}

}  // namespace

OpenTargetKind classifyOpenTarget(const std::string& target) {
  // An embedded NUL would end the target early wherever it is used as a C string.
  if (target.empty() || target.find('\0') != std::string::npos) return OpenTargetKind::Rejected;
  if (isWebAddress(target)) return OpenTargetKind::WebAddress;
  if (target.front() != '/') return OpenTargetKind::Rejected;
  std::error_code ec;
  // Symbolic links are followed, so a link is judged by what it points to.
  const auto st = std::filesystem::status(target, ec);
  if (ec) return OpenTargetKind::Rejected;
  if (st.type() == std::filesystem::file_type::regular ||
      st.type() == std::filesystem::file_type::directory)
    return OpenTargetKind::LocalPath;
  return OpenTargetKind::Rejected;
}

}  // namespace varnholt::ui::platform
