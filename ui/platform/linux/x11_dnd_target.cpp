/*
 * Accepts file drops on one window from other X clients. handleEvent routes an enter, position,
 * leave or drop message to its handler and answers the source with status and finished messages; a
 * drop asks for the URI list with XConvertSelection, and the paths are decoded later, when
 * SelectionNotify arrives. The state of a drag lives in source_ and the flags beside it, which
 * reset() clears. Since a callback may destroy the target, a handler copies alive_ before calling
 * out and checks the copy before it touches a member again.
 */
#include "ui/platform/linux/x11_dnd_target.h"

#include <X11/Xatom.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <string>

#include "ui/platform/uri_list.h"

namespace varnholt::ui::platform::linux_backend {
namespace {

std::string localHostName() {
  char name[256] = {};
  // The last byte is kept out of the call and stays zero, because gethostname need not terminate a
  // name it had to cut. On failure the name is empty.
  if (gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

}  // namespace

XdndTarget::XdndTarget(Display* display, ::Window window, const X11Atoms& atoms,
                       std::function<Point(int, int)> rootToLogical)
    : display_(display), window_(window), atoms_(atoms), rootToLogical_(std::move(rootToLogical)) {
  // Xlib reads format 32 property data as items of long size, also where long has 64 bits, so the
  // version is copied into an Atom rather than a 32-bit integer.
  const Atom version = kVersion;
  XChangeProperty(display_, window_, atoms_.xdndAware, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&version), 1);
}

bool XdndTarget::handleEvent(const XEvent& event) {
  // Held for the dispatch: a callback may destroy the window and this target.
  const auto keepCallbacks = callbacks_;
  const auto keepAlive = alive_;
  if (event.type == SelectionNotify && event.xselection.selection == atoms_.xdndSelection) {
    onSelection(event.xselection);
    return true;
  }
  if (event.type != ClientMessage || event.xclient.format != 32) return false;
  const Atom type = event.xclient.message_type;
  if (type == atoms_.xdndEnter) {
    onEnter(event.xclient);
  } else if (type == atoms_.xdndPosition) {
    onPosition(event.xclient);
  } else if (type == atoms_.xdndLeave) {
    onLeave(event.xclient);
  } else if (type == atoms_.xdndDrop) {
    onDrop(event.xclient);
  } else {
    return false;
  }
  return true;
}

void XdndTarget::reset() {
  source_ = None;
  version_ = 0;
  offersUris_ = entered_ = accepting_ = dropPending_ = false;
}

void XdndTarget::onEnter(const XClientMessageEvent& m) {
  // A new enter can arrive without a leave for the previous drag, so the owner is told first that
  // the old one ended.
  if (source_ != None && entered_ && callbacks_->onDragLeave) {
    const auto alive = alive_;
    callbacks_->onDragLeave();
    if (!*alive) return;
  }
  reset();
  source_ = static_cast<::Window>(m.data.l[0]);
  // The source's version sits in the top byte and bit 0 marks a long type list: 0x05000001 means
  // version 5 with the list on the source window.
  version_ = std::min<long>(kVersion, (m.data.l[1] >> 24) & 0xff);
  std::vector<Atom> types;
  if (m.data.l[1] & 1) {
    // More than three types: the full list is on the source window.
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display_, source_, atoms_.xdndTypeList, 0, 1024, False, XA_ATOM, &actual, &format,
                           &count, &after, &data) == Success &&
        data && format == 32) {
      // Format 32 data comes back as an array of long, not of 32-bit integers.
      const auto* list = reinterpret_cast<const long*>(data);
      for (unsigned long i = 0; i < count; ++i) types.push_back(static_cast<Atom>(list[i]));
    }
    if (data) XFree(data);
  } else {
    for (int i = 2; i <= 4; ++i)
      if (m.data.l[i]) types.push_back(static_cast<Atom>(m.data.l[i]));
  }
  offersUris_ = std::find(types.begin(), types.end(), atoms_.uriList) != types.end();
}

void XdndTarget::onPosition(const XClientMessageEvent& m) {
  if (source_ == None || static_cast<::Window>(m.data.l[0]) != source_) return;
  // Root coordinates are packed as x in the high and y in the low 16 bits: 0x012C00C8 is (300,
  // 200).
  const int rootX = static_cast<int>((m.data.l[2] >> 16) & 0xffff);
  const int rootY = static_cast<int>(m.data.l[2] & 0xffff);
  lastPosition_ = rootToLogical_ ? rootToLogical_(rootX, rootY) : Point{double(rootX), double(rootY)};
  const auto alive = alive_;
  // Without a URI list the owner hears nothing of the drag; entered_ stays false, so no leave is
  // reported later either.
  if (!offersUris_) {
    accepting_ = false;
  } else if (!entered_) {
    entered_ = true;
    // With no onDragEnter callback the drag is accepted, and with no onDragMove this first answer
    // stands for the rest of it.
    accepting_ = callbacks_->onDragEnter ? callbacks_->onDragEnter(lastPosition_) : true;
  } else if (callbacks_->onDragMove) {
    accepting_ = callbacks_->onDragMove(lastPosition_);
  }
  if (!*alive) return;
  sendStatus(accepting_);
}

void XdndTarget::onLeave(const XClientMessageEvent& m) {
  if (source_ == None || static_cast<::Window>(m.data.l[0]) != source_) return;
  const auto alive = alive_;
  if (entered_ && callbacks_->onDragLeave) callbacks_->onDragLeave();
  if (*alive) reset();
}

void XdndTarget::onDrop(const XClientMessageEvent& m) {
  if (source_ == None || static_cast<::Window>(m.data.l[0]) != source_) return;
  if (!accepting_) {
    const auto alive = alive_;
    if (entered_ && callbacks_->onDragLeave) callbacks_->onDragLeave();
    if (!*alive) return;
    // Must come before reset(), which clears the source_ that the message is sent to.
    sendFinished(false);
    reset();
    return;
  }
  dropPending_ = true;
  const Time time = version_ >= 1 ? static_cast<Time>(m.data.l[2]) : CurrentTime;
  // Removes a leftover value, so that what is read later is the answer to this request.
  XDeleteProperty(display_, window_, atoms_.dropProperty);
  XConvertSelection(display_, atoms_.xdndSelection, atoms_.uriList, atoms_.dropProperty, window_, time);
  XFlush(display_);
}

void XdndTarget::onSelection(const XSelectionEvent& s) {
  // Ignores an answer when no drop is waiting, for instance after a new enter has reset the state.
  if (!dropPending_) return;
  std::vector<std::string> paths;
  bool got = false;
  if (s.property != None) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // Passing True deletes the property once it has been read to the end. The length counts 32-bit
    // units, hence the division by four. An INCR reply holds no data yet and counts as a failed
    // transfer.
    if (XGetWindowProperty(display_, window_, s.property, 0, LONG_MAX / 4, True, AnyPropertyType, &type, &format,
                           &count, &after, &data) == Success &&
        data && format == 8 && type != atoms_.incr) {
      paths = decodeUriList(std::string_view(reinterpret_cast<const char*>(data), count), localHostName());
      got = true;
    }
    if (data) XFree(data);
  }
  bool accepted = false;
  const auto alive = alive_;
  // An unreadable transfer, or an owner without onDrop, ends as a leave, so a drop highlight does
  // not stay on.
  if (got && callbacks_->onDrop) {
    accepted = callbacks_->onDrop(paths, lastPosition_);
  } else if (callbacks_->onDragLeave) {
    callbacks_->onDragLeave();
  }
  if (!*alive) return;
  sendFinished(accepted);
  reset();
}

void XdndTarget::sendStatus(bool accept) {
  // The source may be gone already: the window's error guard absorbs the error.
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.display = display_;
  e.xclient.window = source_;
  e.xclient.message_type = atoms_.xdndStatus;
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(window_);
  // Gives 3 when accepting and 2 when refusing; the empty rectangle below names no area where
  // positions may be skipped.
  e.xclient.data.l[1] = (accept ? 1 : 0) | 2;  // keep sending positions: the answer may vary
  e.xclient.data.l[2] = 0;
  e.xclient.data.l[3] = 0;
  e.xclient.data.l[4] = accept ? static_cast<long>(atoms_.xdndActionCopy) : None;
  XSendEvent(display_, source_, False, NoEventMask, &e);
  XFlush(display_);
}

void XdndTarget::sendFinished(bool accepted) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.display = display_;
  e.xclient.window = source_;
  e.xclient.message_type = atoms_.xdndFinished;
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(window_);
  e.xclient.data.l[1] = accepted ? 1 : 0;
  e.xclient.data.l[2] = accepted ? static_cast<long>(atoms_.xdndActionCopy) : None;
  XSendEvent(display_, source_, False, NoEventMask, &e);
  XFlush(display_);
}

}  // namespace varnholt::ui::platform::linux_backend
