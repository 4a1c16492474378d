#pragma once

#include <webkit2/webkit2.h>

namespace mirel_desktop {

class GtkRuntime;

// A test driver (WebKitWebDriver) starts the program with --automation and the address of its own
// loopback inspector server in WEBKIT_INSPECTOR_SERVER; only that combination lets it drive the page.
bool automation_requested();

// Lets the web context accept the driver's session and hands it the main window's web view, which
// was made controllable by automation when the window was created.
void enable_automation(WebKitWebContext* context, GtkRuntime& runtime);

}  // namespace mirel_desktop
