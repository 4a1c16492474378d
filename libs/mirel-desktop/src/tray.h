#pragma once
// The tray icon and its menu, as the runtime holds them (tray.cpp).

#include <libayatana-appindicator/app-indicator.h>

#include <string>
#include <vector>

#include "gtk_runtime.h"

namespace mirel_desktop {

struct GtkRuntime::Tray {
  AppIndicator* indicator = nullptr;
  GtkWidget* menu = nullptr;
  TraySpec tray_spec;
  std::vector<std::string> ids;
};

}  // namespace mirel_desktop
