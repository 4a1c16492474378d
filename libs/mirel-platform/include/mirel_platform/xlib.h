#pragma once
// Owners for Xlib displays and the data Xlib allocates for the caller. Include only from sources that
// use Xlib.

// result.h comes first: Xlib defines Status as a macro.
#include "mirel_platform/result.h"

#include <X11/Xlib.h>

#include <memory>

namespace mirel_platform::x11 {

struct DisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};
using XDisplay = std::unique_ptr<Display, DisplayCloser>;

// A private connection to $DISPLAY. Errors: "cannot open display <name>".
Result<XDisplay> open_display();

struct XFreeDeleter {
  void operator()(void* p) const {
    if (p) XFree(p);
  }
};
// Property data, names and lists Xlib returns.
template <class T>
using XData = std::unique_ptr<T, XFreeDeleter>;

}  // namespace mirel_platform::x11
