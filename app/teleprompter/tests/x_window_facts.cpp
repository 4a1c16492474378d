#include "x_window_facts.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

XWindowFacts x_window_facts(uint64_t id) {
  XWindowFacts facts;
  Display* d = XOpenDisplay(nullptr);
  if (!d) return facts;
  const Window window = id;
  Window child = 0;
  XWindowAttributes attributes{};
  XGetWindowAttributes(d, window, &attributes);
  XTranslateCoordinates(d, window, DefaultRootWindow(d), 0, 0, &facts.x, &facts.y, &child);
  facts.width = attributes.width;
  facts.height = attributes.height;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, rest = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, window, XInternAtom(d, "_NET_WM_STATE", False), 0, 64, False, XA_ATOM, &type, &format,
                         &count, &rest, &data) == Success && data) {
    auto* atoms = reinterpret_cast<Atom*>(data);
    for (unsigned long i = 0; i < count; ++i) {
      char* name = XGetAtomName(d, atoms[i]);
      facts.states.emplace_back(name);
      XFree(name);
    }
    XFree(data);
  }
  const Atom motif = XInternAtom(d, "_MOTIF_WM_HINTS", False);
  data = nullptr;
  if (XGetWindowProperty(d, window, motif, 0, 5, False, motif, &type, &format, &count, &rest, &data) == Success &&
      data) {
    auto* hints = reinterpret_cast<unsigned long*>(data);
    facts.undecorated = count >= 3 && (hints[0] & 2) && hints[2] == 0;
    XFree(data);
  }
  XSizeHints size{};
  long supplied = 0;
  if (XGetWMNormalHints(d, window, &size, &supplied) && (size.flags & PMinSize)) {
    facts.min_width = size.min_width;
    facts.min_height = size.min_height;
  }
  XCloseDisplay(d);
  return facts;
}
