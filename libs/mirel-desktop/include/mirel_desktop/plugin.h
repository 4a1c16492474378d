#pragma once
// A plug-in of the application: initialised in registration order while the application is built
// (before any window exists), then handed the page calls addressed "plugin:<name>|<command>" that
// passed the capability grant.

#include <string>
#include <vector>

#include "mirel_desktop/app_handle.h"
#include "mirel_desktop/context.h"
#include "mirel_desktop/invoke.h"

namespace mirel_desktop {

class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual std::string name() const = 0;
  // Runs while the application is built. The single-instance guard ends a second launch here.
  virtual void init(AppHandle& /*app*/, const Context& /*context*/) {}
  // `call.command` holds the command without the plug-in prefix. Answers through call.resolver.
  virtual void handle(Invoke call) { call.resolver.reject("plugin:" + name() + "|" + call.command + " not found"); }
};

}  // namespace mirel_desktop
