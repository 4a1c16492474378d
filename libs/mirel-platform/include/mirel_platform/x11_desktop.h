#pragma once
// What the X server says of the desktop: its monitors (XRandR) and its top-level windows (EWMH),
// read on a private connection to $DISPLAY. The facts are raw; callers decide what qualifies.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "mirel_platform/result.h"

namespace mirel_platform::x11 {

struct Monitor {
  std::string name;  // the RandR monitor name, UTF-8
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  bool primary = false;
};

// In the server's order. Errors: "cannot open display <name>".
Result<std::vector<Monitor>> monitors();

struct TopLevelWindow {
  uint64_t id = 0;           // the XID of the client window
  bool viewable = false;     // mapped and every ancestor mapped
  bool tool_window = false;  // a window type that is no application window (utility, toolbar, dock, ...)
  bool has_caption = false;  // decorated with a title bar (not override-redirect, no decoration-less hints)
  bool cloaked = false;      // hidden by the window manager or on another desktop
  std::string title;         // _NET_WM_NAME, else WM_NAME; UTF-8
  bool size_known = false;
  int32_t width = 0;  // client area
  int32_t height = 0;
};

// Topmost first: the window manager's stacking list when it keeps one, else the root's children.
Result<std::vector<TopLevelWindow>> top_level_windows();

struct ClientRect {
  int32_t x = 0;  // the client area's top-left corner on the screen
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  bool operator==(const ClientRect&) const = default;
};

// The client area of a window on the screen. Errors: "cannot open display <name>", or the server's
// error for a window that does not exist ("BadWindow (invalid Window parameter)").
Result<ClientRect> client_rect(uint64_t window);

// Waits until a window the program has hidden is off the screen: the window and every ancestor
// below the root (a window manager's frame) unmapped, and its WM_STATE gone or Withdrawn, which a
// window manager writes last when it lets a window go. Asks the server on a private connection
// every few milliseconds for at most `bound`; answers whether that state was reached. A window that
// does not exist counts as gone, and so does any window while the server cannot be asked.
bool wait_until_withdrawn(uint64_t window, std::chrono::milliseconds bound);

}  // namespace mirel_platform::x11
