#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace varnholt::ui::platform {

// The system clipboard, UTF-8 text only.
class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // Takes ownership of the clipboard with `utf8`. Returns false when refused.
  virtual bool setText(const std::string& utf8) = 0;
  // Waits at most `timeout` for the owner's answer; empty when there is no text.
  virtual std::optional<std::string> getText(
      std::chrono::milliseconds timeout = std::chrono::milliseconds(400)) = 0;
};

}  // namespace varnholt::ui::platform
