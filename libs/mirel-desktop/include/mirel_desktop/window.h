#pragma once
// A window of the application, looked up by its label. Requests are made on the UI thread; each
// answers whether the window system took it.

#include <string>

#include "mirel_platform/result.h"

namespace mirel_desktop {

enum class WindowEvent { CloseRequested, Destroyed, Focused, Resized, Moved };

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
};

}  // namespace mirel_desktop
