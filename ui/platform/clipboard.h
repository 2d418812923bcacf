#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace varnholt::ui::platform {

// Longest text a read accepts: a pasted preset line is about 500 bytes, and a
// huge clipboard must not be pulled into the host's GUI thread.
inline constexpr std::size_t kMaxClipboardTextBytes = 64 * 1024;

// The system clipboard, UTF-8 text only.
class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // Takes ownership of the clipboard with `utf8`. Returns false when refused.
  virtual bool setText(const std::string& utf8) = 0;
  // Waits at most `timeout` for the owner's answer; empty when there is no
  // text or it is longer than kMaxClipboardTextBytes.
  virtual std::optional<std::string> getText(
      std::chrono::milliseconds timeout = std::chrono::milliseconds(400)) = 0;
};

}  // namespace varnholt::ui::platform
