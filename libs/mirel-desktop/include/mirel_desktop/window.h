#pragma once
// A window of the application, looked up by its label. Requests are made on the UI thread; each
// answers whether the window system took it.

#include <cstdint>
#include <functional>
#include <string>

#include "mirel_platform/geometry.h"
#include "mirel_platform/result.h"

namespace mirel_desktop {

// A rectangle of the screen in pixels.
using ScreenRect = mirel_platform::Rect<int32_t>;

// Given the window's outer rectangle after a move, answers where it should be.
using MoveFilter = std::function<ScreenRect(const ScreenRect&)>;

// PageLoaded: the window's page finished loading (again after each navigation).
enum class WindowEvent { CloseRequested, Destroyed, Focused, Resized, Moved, PageLoaded };

class Window {
 public:
  virtual ~Window() = default;
  virtual const std::string& label() const = 0;
  virtual mirel_platform::Status show() = 0;
  virtual mirel_platform::Status hide() = 0;
  virtual mirel_platform::Status unminimize() = 0;
  virtual mirel_platform::Status minimize() = 0;
  virtual mirel_platform::Status maximize() = 0;
  virtual mirel_platform::Status set_focus() = 0;
  virtual mirel_platform::Status close() = 0;
  virtual mirel_platform::Status set_resizable(bool on) = 0;
  virtual mirel_platform::Status set_maximizable(bool on) = 0;
  virtual mirel_platform::Status set_fullscreen(bool on) = 0;
  virtual mirel_platform::Status set_always_on_top(bool on) = 0;
  // Logical pixels.
  virtual mirel_platform::Status set_min_size(int width, int height) = 0;
  virtual mirel_platform::Status set_size(int width, int height) = 0;
  // The X window id of the toplevel; an error when it has none (not realised, not X11). Any thread.
  virtual mirel_platform::Result<uint64_t> native_handle() = 0;
  // The outer rectangle, frame included, in screen pixels; an error when it cannot be read.
  virtual mirel_platform::Result<ScreenRect> outer_rect() { return mirel_platform::fail_text("no window geometry"); }
  virtual mirel_platform::Result<bool> minimized() { return mirel_platform::fail_text("no window state"); }
  virtual mirel_platform::Result<bool> maximized() { return mirel_platform::fail_text("no window state"); }
  virtual mirel_platform::Status unmaximize() { return mirel_platform::fail_text("window cannot be unmaximized"); }
  // Moves the outer top-left corner, in screen pixels.
  virtual mirel_platform::Status set_position(int x, int y) {
    (void)x;
    (void)y;
    return mirel_platform::fail_text("window cannot be moved");
  }
  // Applied after each move the window system reports (X11 has no hook before a move); an empty
  // filter removes it. UI thread only.
  virtual void set_move_filter(MoveFilter filter) = 0;
};

}  // namespace mirel_desktop
