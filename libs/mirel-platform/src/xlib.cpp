#include "mirel_platform/xlib.h"

#include <cstdlib>

namespace mirel_platform::x11 {

Result<XDisplay> open_display() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    const char* name = std::getenv("DISPLAY");
    return fail("cannot open display {}", name ? name : "(DISPLAY not set)");
  }
  return XDisplay(display);
}

}  // namespace mirel_platform::x11
