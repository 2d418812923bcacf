#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <functional>
#include <vector>

#include "ui/platform/clipboard.h"
#include "ui/platform/linux/x11_atoms.h"

namespace varnholt::ui::platform::linux_backend {

// The CLIPBOARD selection for one window: owner (TARGETS, UTF8_STRING,
// STRING, TEXT) and requestor (UTF8_STRING, then STRING), large texts in
// chunks (INCR) both ways.
class X11Clipboard final : public Clipboard {
 public:
  X11Clipboard(Display* display, ::Window window, const X11Atoms& atoms, std::function<Time()> lastEventTime);
  ~X11Clipboard() override;

  bool setText(const std::string& utf8) override;
  std::optional<std::string> getText(std::chrono::milliseconds timeout) override;

  // SelectionRequest and SelectionClear for the clipboard, and the property
  // deletions that pace chunked transfers; true when consumed.
  bool handleEvent(const XEvent& event);

  // Texts above this size go out in chunks (the INCR protocol).
  static constexpr std::size_t kChunkBytes = 64 * 1024;
  std::size_t pendingTransfers() const { return transfers_.size(); }

 private:
  void answer(const XSelectionRequestEvent& request);
  // `oversized` is set when the owner offered more than the cap.
  std::optional<std::string> request(Atom target, std::chrono::steady_clock::time_point deadline, bool& oversized);
  bool waitFor(std::chrono::steady_clock::time_point deadline, const std::function<bool(XEvent&)>& wanted,
               XEvent& out);

  Display* display_;
  ::Window window_;
  const X11Atoms& atoms_;
  std::function<Time()> lastEventTime_;
  struct Transfer {
    ::Window requestor;
    Atom property;
    Atom type;
    std::string data;
    std::size_t offset;
    std::chrono::steady_clock::time_point lastActivity;
  };
  void continueTransfer(Transfer& t);
  void dropStaleTransfers();

  bool owner_ = false;
  std::string text_;
  std::vector<Transfer> transfers_;
};

std::string latin1ToUtf8(std::string_view latin1);
std::string utf8ToLatin1(std::string_view utf8);  // unrepresentable characters become '?'

}  // namespace varnholt::ui::platform::linux_backend
