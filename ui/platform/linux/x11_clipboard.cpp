/*
 * Implements both sides of the X11 clipboard selection. As owner, setText keeps the text and
 * handleEvent serves requests: answer writes small texts in one property and queues large ones as
 * transfers, which continueTransfer advances each time the requestor deletes the property. As
 * requestor, getText asks for UTF-8 and then Latin-1 through request, which blocks in waitFor
 * until an answer or the deadline. While waiting, waitFor still answers requests to this window,
 * so two programs asking each other do not lock up. The window's event loop has to pass its events
 * to handleEvent, or chunked transfers stand still.
 */
#include "ui/platform/linux/x11_clipboard.h"

#include <X11/Xatom.h>
#include <poll.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "ui/platform/linux/x11_error_trap.h"

namespace varnholt::ui::platform::linux_backend {

// Code points up to 0xFF need at most two bytes: 0xE9 becomes 0xC3 (0xC0 | 3) and 0xA9 (0x80 |
// 0x29).
std::string latin1ToUtf8(std::string_view in) {
  std::string out;
  for (const char ch : in) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out.push_back(ch);
    } else {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

std::string utf8ToLatin1(std::string_view in) {
  std::string out;
  for (std::size_t i = 0; i < in.size();) {
    const auto c = static_cast<unsigned char>(in[i]);
    // The lead byte gives the sequence length: top bits 110 mean 2, 1110 mean 3, 11110 mean 4. A
    // stray continuation byte counts as length 1 and turns into one '?'.
    const std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    if (len == 1) {
      out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    } else if (len == 2 && i + 1 < in.size()) {
      // 0xC3 0xA9 gives (3 << 6) | 0x29 = 0xE9, which fits; values above 0xFF become '?'.
      const unsigned cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(in[i + 1]) & 0x3Fu);
      out.push_back(cp <= 0xFF ? static_cast<char>(cp) : '?');
    } else {
      out.push_back('?');
    }
    // Skips the whole sequence, so a three-byte character yields a single '?'. A cut-off sequence
    // moves i past the end, which the loop condition allows for.
    i += len;
  }
  return out;
}

X11Clipboard::X11Clipboard(Display* display, ::Window window, const X11Atoms& atoms,
                           std::function<Time()> lastEventTime)
    : display_(display), window_(window), atoms_(atoms), lastEventTime_(std::move(lastEventTime)) {}

X11Clipboard::~X11Clipboard() = default;

bool X11Clipboard::setText(const std::string& utf8) {
  XSetSelectionOwner(display_, atoms_.clipboard, window_, lastEventTime_ ? lastEventTime_() : CurrentTime);
  // XSetSelectionOwner reports nothing back, and the server ignores a request with an outdated
  // time, so the owner is asked for. The text is kept only when the claim held.
  owner_ = XGetSelectionOwner(display_, atoms_.clipboard) == window_;
  text_ = owner_ ? utf8 : std::string{};
  return owner_;
}

bool X11Clipboard::handleEvent(const XEvent& event) {
  if (event.type == SelectionClear && event.xselectionclear.selection == atoms_.clipboard) {
    // Running transfers carry their own copy of the data and go on after ownership is lost.
    owner_ = false;
    text_.clear();
    return true;
  }
  if (event.type == SelectionRequest && event.xselectionrequest.selection == atoms_.clipboard) {
    answer(event.xselectionrequest);
    return true;
  }
  if (event.type == PropertyNotify && event.xproperty.state == PropertyDelete) {
    for (auto it = transfers_.begin(); it != transfers_.end(); ++it) {
      if (it->requestor != event.xproperty.window || it->property != event.xproperty.atom) continue;
      continueTransfer(*it);
      // An offset beyond the size marks a transfer as finished or failed. The erase invalidates
      // the iterator, so the function returns right after it.
      if (it->offset > it->data.size()) transfers_.erase(it);
      return true;
    }
  }
  return false;
}

void X11Clipboard::continueTransfer(Transfer& t) {
  // Each deletion of the property by the requestor asks for the next chunk;
  // an empty chunk ends the transfer.
  const std::size_t n = std::min(kChunkBytes, t.data.size() - std::min(t.offset, t.data.size()));
  X11ErrorTrap trap(display_);  // the requestor may be gone
  XChangeProperty(display_, t.requestor, t.property, t.type, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(t.data.data() + t.offset), static_cast<int>(n));
  t.offset += n == 0 ? 1 : n;  // past the end once the empty chunk is out
  t.lastActivity = std::chrono::steady_clock::now();
  // Our own window is left out because clearing its mask would stop the events the application
  // itself needs.
  if (t.offset > t.data.size() && t.requestor != window_) XSelectInput(display_, t.requestor, NoEventMask);
  // Forces the finished state, so handleEvent removes a transfer whose requestor no longer exists.
  if (trap.failed()) t.offset = t.data.size() + 1;
}

void X11Clipboard::dropStaleTransfers() {
  const auto now = std::chrono::steady_clock::now();
  // A requestor that stops deleting the property would otherwise hold its copy of the text
  // forever. This runs only when a new chunked transfer starts.
  std::erase_if(transfers_, [now](const Transfer& t) { return now - t.lastActivity > std::chrono::seconds(10); });
}

void X11Clipboard::answer(const XSelectionRequestEvent& req) {
  // Every request below goes to another program's window, which may be gone.
  X11ErrorTrap trap(display_);
  XSelectionEvent reply{};
  reply.type = SelectionNotify;
  reply.display = req.display;
  reply.requestor = req.requestor;
  reply.selection = req.selection;
  reply.target = req.target;
  reply.time = req.time;
  // None tells the requestor it was refused. It stays that way for an unknown target or when we no
  // longer own the selection, and the reply is sent regardless.
  reply.property = None;
  // Obsolete requestors name no property: the target doubles as one.
  const Atom property = req.property != None ? req.property : req.target;

  if (owner_) {
    if (req.target == atoms_.targets) {
      // Format 32 data is passed to Xlib as an array of C longs, which Atom matches, even where a
      // long has 64 bits.
      const Atom offered[] = {atoms_.targets, atoms_.utf8String, atoms_.string, atoms_.text};
      XChangeProperty(display_, req.requestor, property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(offered), 4);
      reply.property = property;
    } else if (req.target == atoms_.utf8String || req.target == atoms_.text || req.target == atoms_.string) {
      const bool latin1 = req.target == atoms_.string;
      const std::string data = latin1 ? utf8ToLatin1(text_) : text_;
      // A TEXT request is answered with type UTF8_STRING, so the requestor learns the real
      // encoding.
      const Atom type = latin1 ? atoms_.string : atoms_.utf8String;
      // The limit for a single property is 4 * 65536 = 262144 bytes; one byte more starts a
      // chunked transfer.
      if (data.size() <= 4 * kChunkBytes) {
        XChangeProperty(display_, req.requestor, property, type, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
      } else {
        // Announce the size; the chunks follow as the requestor deletes the property.
        dropStaleTransfers();
        // Must come before the property is written, or the deletion that asks for the first chunk
        // could go unreported. For our own window the call would replace the existing event mask.
        if (req.requestor != window_) XSelectInput(display_, req.requestor, PropertyChangeMask);
        const long size = static_cast<long>(data.size());
        XChangeProperty(display_, req.requestor, property, atoms_.incr, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&size), 1);
        transfers_.push_back({req.requestor, property, type, data, 0, std::chrono::steady_clock::now()});
      }
      reply.property = property;
    }
  }
  XEvent out{};
  out.xselection = reply;
  XSendEvent(display_, req.requestor, False, NoEventMask, &out);
  if (trap.failed() && reply.property != None && !transfers_.empty() && transfers_.back().requestor == req.requestor)
    transfers_.pop_back();  // the requestor vanished before the answer
}

bool X11Clipboard::waitFor(std::chrono::steady_clock::time_point deadline,
                           const std::function<bool(XEvent&)>& wanted, XEvent& out) {
  for (;;) {
    XEvent ev;
    // Other programs may ask us for our own selection meanwhile: answer them,
    // leave every other event queued for the window.
    while (XCheckTypedWindowEvent(display_, window_, SelectionRequest, &ev)) handleEvent(ev);
    bool found = false;
    for (int type : {SelectionNotify, PropertyNotify}) {
      // Events that do not match are collected and put back only after the search; putting them
      // back at once would find the same ones again.
      std::vector<XEvent> others;
      while (!found && XCheckTypedWindowEvent(display_, window_, type, &ev)) {
        if (wanted(ev)) {
          out = ev;
          found = true;
        } else {
          others.push_back(ev);
        }
      }
      // XPutBackEvent inserts at the head of the queue, so going backwards restores the order: for
      // A, B it pushes B, then A.
      for (auto it = others.rbegin(); it != others.rend(); ++it) XPutBackEvent(display_, &*it);
      if (found) return true;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Tested after the queue, so an answer that is already there is found even with no time left.
    if (left.count() <= 0) return false;
    // Sleeps until the connection has data, but at most 20 ms, then looks at the queue again.
    pollfd pfd{ConnectionNumber(display_), POLLIN, 0};
    ::poll(&pfd, 1, static_cast<int>(std::min<long>(left.count(), 20)));
  }
}

std::optional<std::string> X11Clipboard::request(Atom target, std::chrono::steady_clock::time_point deadline,
                                                 bool& oversized) {
  // Removes leftovers of an earlier request, so a value found later belongs to this one.
  XDeleteProperty(display_, window_, atoms_.clipboardProperty);
  XConvertSelection(display_, atoms_.clipboard, target, atoms_.clipboardProperty, window_, CurrentTime);
  XFlush(display_);
  XEvent ev;
  const Atom clipboard = atoms_.clipboard;
  if (!waitFor(deadline, [clipboard](XEvent& e) {
        return e.type == SelectionNotify && e.xselection.selection == clipboard;
      }, ev))
    return std::nullopt;
  // The owner cannot deliver this target; getText may then try the other one.
  if (ev.xselection.property == None) return std::nullopt;

  // Reads at most one byte past the cap, so an oversized value is noticed
  // without being transferred; the property is deleted either way.
  constexpr long kCapLongs = static_cast<long>(kMaxClipboardTextBytes / 4 + 1);
  auto readProperty = [this, &oversized](Atom& type, std::string& data) {
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* bytes = nullptr;
    // The length counts 32-bit units. True deletes the property only once it was read to its end,
    // which also asks an INCR owner for the next chunk; with bytes left over, the explicit delete
    // below is needed.
    if (XGetWindowProperty(display_, window_, atoms_.clipboardProperty, 0, kCapLongs, True, AnyPropertyType,
                           &type, &format, &count, &after, &bytes) != Success)
      return false;
    const bool fits = after == 0 && count <= kMaxClipboardTextBytes;
    if (bytes && format == 8 && fits) data.assign(reinterpret_cast<char*>(bytes), count);
    if (bytes) XFree(bytes);
    if (!fits && after > 0) XDeleteProperty(display_, window_, atoms_.clipboardProperty);
    if (!fits && format == 8) oversized = true;
    // An INCR announcement has format 32: it passes with empty data, and the caller recognises it
    // by its type.
    return fits || format != 8;
  };

  Atom type = None;
  std::string data;
  if (!readProperty(type, data)) return std::nullopt;
  // Reading the announcement has already deleted it, which starts the transfer. The deadline
  // covers all chunks together, not each one.
  if (type == atoms_.incr) {
    // Large transfers arrive in chunks, each announced by a new property value.
    std::string all;
    const Atom prop = atoms_.clipboardProperty;
    for (;;) {
      if (!waitFor(deadline, [prop](XEvent& e) {
            return e.type == PropertyNotify && e.xproperty.atom == prop && e.xproperty.state == PropertyNewValue;
          }, ev))
        return std::nullopt;
      std::string chunk;
      if (!readProperty(type, chunk)) return std::nullopt;
      // The notice of the INCR property itself comes first: no chunk yet.
      if (type == None) continue;
      // A property that exists but has no bytes is the owner's end mark.
      if (chunk.empty()) break;
      if (all.size() + chunk.size() > kMaxClipboardTextBytes) {
        oversized = true;
        return std::nullopt;
      }
      all += chunk;
    }
    data = std::move(all);
  }
  // The type the owner delivered decides on the conversion, not the target that was asked for.
  if (type == atoms_.string) return latin1ToUtf8(data);
  return data;
}

std::optional<std::string> X11Clipboard::getText(std::chrono::milliseconds timeout) {
  // Our own text needs no trip through the server.
  if (owner_) return text_;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  if (XGetSelectionOwner(display_, atoms_.clipboard) == None) return std::nullopt;
  bool oversized = false;
  // Both attempts share one deadline, so the second has only the time the first left over.
  if (auto text = request(atoms_.utf8String, deadline, oversized)) return text;
  // An oversized answer is refused as a whole: asking again for the other
  // type would only pick up the rest of the same transfer.
  if (oversized) return std::nullopt;
  return request(atoms_.string, deadline, oversized);
}

}  // namespace varnholt::ui::platform::linux_backend
