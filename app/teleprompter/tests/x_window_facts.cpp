#include "x_window_facts.h"

#include "mirel_platform/xlib.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

using mirel_platform::x11::XData;

XWindowFacts x_window_facts(uint64_t id) {
  XWindowFacts facts;
  auto display = mirel_platform::x11::open_display();
  if (!display) return facts;
  Display* d = display->get();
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
  unsigned char* raw = nullptr;
  if (XGetWindowProperty(d, window, XInternAtom(d, "_NET_WM_STATE", False), 0, 64, False, XA_ATOM, &type, &format,
                         &count, &rest, &raw) == Success) {
    const XData<unsigned char> data(raw);
    auto* atoms = reinterpret_cast<Atom*>(data.get());
    for (unsigned long i = 0; data && i < count; ++i)
      facts.states.emplace_back(XData<char>(XGetAtomName(d, atoms[i])).get());
  }
  const Atom motif = XInternAtom(d, "_MOTIF_WM_HINTS", False);
  raw = nullptr;
  if (XGetWindowProperty(d, window, motif, 0, 5, False, motif, &type, &format, &count, &rest, &raw) == Success) {
    const XData<unsigned char> data(raw);
    auto* hints = reinterpret_cast<unsigned long*>(data.get());
    facts.undecorated = data && count >= 3 && (hints[0] & 2) && hints[2] == 0;
  }
  XSizeHints size{};
  long supplied = 0;
  if (XGetWMNormalHints(d, window, &size, &supplied) && (size.flags & PMinSize)) {
    facts.min_width = size.min_width;
    facts.min_height = size.min_height;
  }
  return facts;
}
