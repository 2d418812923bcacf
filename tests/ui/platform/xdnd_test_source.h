// A file manager's side of an XDND drag, played by the test's own connection:
// it offers text/uri-list, answers the data request and collects the target's
// XdndStatus and XdndFinished replies.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <map>
#include <string>
#include <vector>

namespace vuru_test {

class XdndSource {
 public:
  // `source` is a window of the test's own; `display` the test's connection.
  XdndSource(Display* display, ::Window source) : display_(display), source_(source) {
    for (const char* n : {"XdndEnter", "XdndPosition", "XdndStatus", "XdndLeave", "XdndDrop", "XdndFinished",
                          "XdndSelection", "XdndTypeList", "XdndActionCopy", "text/uri-list"})
      atom_[n] = XInternAtom(display_, n, False);
    XSetSelectionOwner(display_, atom_["XdndSelection"], source_, CurrentTime);
  }

  void setUriList(std::string uriList) { uriList_ = std::move(uriList); }

  // Feed every event of the test connection here.
  void handle(XEvent& e) {
    if (e.type == ClientMessage && e.xclient.window == source_) {
      replies_.push_back(e.xclient);
    } else if (e.type == SelectionRequest && e.xselectionrequest.owner == source_) {
      const auto& r = e.xselectionrequest;
      XEvent reply{};
      reply.xselection.type = SelectionNotify;
      reply.xselection.requestor = r.requestor;
      reply.xselection.selection = r.selection;
      reply.xselection.target = r.target;
      reply.xselection.time = r.time;
      reply.xselection.property = None;
      if (r.target == atom_["text/uri-list"]) {
        XChangeProperty(display_, r.requestor, r.property, r.target, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(uriList_.data()), static_cast<int>(uriList_.size()));
        reply.xselection.property = r.property;
      }
      XSendEvent(display_, r.requestor, False, NoEventMask, &reply);
      XFlush(display_);
    }
  }

  void enter(::Window target) { send(target, "XdndEnter", 5L << 24, static_cast<long>(atom_["text/uri-list"]), 0, 0); }
  void position(::Window target, int rootX, int rootY) {
    send(target, "XdndPosition", 0, (rootX << 16) | rootY, CurrentTime, static_cast<long>(atom_["XdndActionCopy"]));
  }
  void drop(::Window target) { send(target, "XdndDrop", 0, CurrentTime, 0, 0); }
  void leave(::Window target) { send(target, "XdndLeave", 0, 0, 0, 0); }

  // The nth reply of a type (1-based), or null when it has not arrived.
  const XClientMessageEvent* reply(const char* type, std::size_t nth = 1) const {
    std::size_t n = 0;
    for (const auto& r : replies_)
      if (r.message_type == atom_.at(type) && ++n == nth) return &r;
    return nullptr;
  }
  // XdndStatus / XdndFinished: whether the target accepted.
  static bool accepted(const XClientMessageEvent& r) { return (r.data.l[1] & 1) != 0; }

 private:
  void send(::Window target, const char* type, long l1, long l2, long l3, long l4) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = target;
    e.xclient.message_type = atom_[type];
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(source_);
    e.xclient.data.l[1] = l1;
    e.xclient.data.l[2] = l2;
    e.xclient.data.l[3] = l3;
    e.xclient.data.l[4] = l4;
    XSendEvent(display_, target, False, NoEventMask, &e);
    XFlush(display_);
  }

  Display* display_;
  ::Window source_;
  std::map<std::string, Atom> atom_;
  std::vector<XClientMessageEvent> replies_;
  std::string uriList_;
};

}  // namespace vuru_test
