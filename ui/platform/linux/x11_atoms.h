/*
 * Keeps the X11 atoms for the clipboard, drag and drop and window manager messages in one struct.
 * Every member is None until intern has run, so it must be called on the display before the atoms
 * are used.
 */
#pragma once

#include <X11/Xlib.h>

namespace varnholt::ui::platform::linux_backend {

struct X11Atoms {
  Atom clipboard = None, targets = None, utf8String = None, string = None, text = None,
       incr = None, clipboardProperty = None;
  Atom xdndAware = None, xdndEnter = None, xdndPosition = None, xdndStatus = None,
       xdndLeave = None, xdndDrop = None, xdndFinished = None, xdndSelection = None,
       xdndTypeList = None, xdndActionCopy = None, uriList = None, dropProperty = None;
  Atom wmProtocols = None, wmDeleteWindow = None, netWmName = None;

  void intern(Display* d) {
    // The two arrays are matched by position: names[6], "VURU_CLIPBOARD", fills clipboardProperty.
    // A new atom needs an entry at the same index in both, since the count is taken from names
    // alone.
    const char* names[] = {"CLIPBOARD", "TARGETS", "UTF8_STRING", "STRING", "TEXT", "INCR",
                           "VURU_CLIPBOARD", "XdndAware", "XdndEnter", "XdndPosition", "XdndStatus",
                           "XdndLeave", "XdndDrop", "XdndFinished", "XdndSelection", "XdndTypeList",
                           "XdndActionCopy", "text/uri-list", "VURU_DROP", "WM_PROTOCOLS",
                           "WM_DELETE_WINDOW", "_NET_WM_NAME"};
    Atom* slots[] = {&clipboard, &targets, &utf8String, &string, &text, &incr, &clipboardProperty,
                     &xdndAware, &xdndEnter, &xdndPosition, &xdndStatus, &xdndLeave, &xdndDrop,
                     &xdndFinished, &xdndSelection, &xdndTypeList, &xdndActionCopy, &uriList,
                     &dropProperty, &wmProtocols, &wmDeleteWindow, &netWmName};
    constexpr int n = sizeof(names) / sizeof(names[0]);
    Atom atoms[n];
    // One call fetches the whole set instead of a round trip per name. False makes the server
    // create names it does not know yet.
    XInternAtoms(d, const_cast<char**>(names), n, False, atoms);
    for (int i = 0; i < n; ++i) *slots[i] = atoms[i];
  }
};

}  // namespace varnholt::ui::platform::linux_backend
