// Apart from the runtime: gdkx.h brings Xlib, whose macros (Status, None, ...) clash with ours.

#include <gdk/gdkx.h>

#include <cstdint>

namespace mirel_desktop {

uint64_t x11_window_id(GdkWindow* window) {
  if (!window || !GDK_IS_X11_WINDOW(window)) return 0;
  return static_cast<uint64_t>(gdk_x11_window_get_xid(window));
}

}  // namespace mirel_desktop
