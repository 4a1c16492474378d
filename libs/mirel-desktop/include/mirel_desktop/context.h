#pragma once
// The application context the runtime builds the application from: configuration, default icon,
// embedded assets and the capability grant.

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "mirel_desktop/app_handle.h"
#include "mirel_desktop/asset_table.h"
#include "mirel_desktop/capability_grant.h"

namespace mirel_desktop {

// A picture the window shows centred over its page from the moment it maps until the page's first
// pictures are painted: they wait for the web view's process and the page's load, seconds on a busy
// machine. It is the page's own splash, so the page goes on showing it. `size` is its side in
// logical pixels.
struct Splash {
  Icon picture;
  int size = 64;
};

struct WindowConfig {
  std::string label;
  std::string page;  // path of the embedded page, e.g. "index.html"
  std::string title;
  int width = 800;
  int height = 600;
  int min_width = 0;
  int min_height = 0;
  bool maximized = false;
  bool decorations = true;
  bool resizable = true;
  bool always_on_top = false;
  bool skip_taskbar = false;
  // The page may have the program draw its stage picture (native_stage.h).
  bool native_stage = false;
  std::optional<Splash> splash;
  // The label of a window this one stays above, whatever that window's own state (full screen
  // included); the window manager keeps it with that window.
  std::optional<std::string> above;
  // Logical position; absent lets the window system place it.
  std::optional<double> x;
  std::optional<double> y;
};

struct Config {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::vector<WindowConfig> windows;
  nlohmann::json updater = nlohmann::json::object();  // {endpoints, pubkey, ca_file?}
  // The content-security policy sent with every served page.
  std::string content_security_policy;
  bool developer_tools = false;
};

struct Context {
  Config config;
  std::optional<Icon> default_icon;
  AssetTable assets;
  CapabilityGrant grant;
};

}  // namespace mirel_desktop
