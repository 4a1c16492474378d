#include "tarno_lib/main/app_context.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "mirel_platform/folders.h"
#include "tarno_lib/app_setup.h"
#include "update_settings.h"

namespace tarno_lib {
namespace {

void grant_all(mirel_desktop::CapabilityGrant& grant, const char* plugin, std::initializer_list<const char*> names,
               const std::vector<std::string>& labels) {
  for (const char* name : names) grant.allow(std::string("plugin:") + plugin + "|" + name, labels);
}

}  // namespace

mirel_desktop::CapabilityGrant capability_grant() {
  const std::vector<std::string> main_set = {"main"};
  const std::vector<std::string> shared_set = {"main", "teleprompter", "recorder", "selector"};
  mirel_desktop::CapabilityGrant grant;
  grant_all(grant, "app",
            {"app_version", "bundle_type", "identifier", "name", "register_listener", "remove_listener",
             "supports_multiple_windows", "version"},
            shared_set);
  grant_all(grant, "event", {"emit", "emit_to", "listen", "unlisten"}, shared_set);
  grant_all(grant, "stage", {"picture", "place", "shown", "pixels"}, main_set);
  grant_all(grant, "image", {"from_bytes", "from_path", "new", "rgba", "size"}, shared_set);
  grant_all(grant, "menu",
            {"append",
             "create_default",
             "get",
             "insert",
             "is_checked",
             "is_enabled",
             "items",
             "new",
             "popup",
             "prepend",
             "remove",
             "remove_at",
             "set_accelerator",
             "set_as_app_menu",
             "set_as_help_menu_for_nsapp",
             "set_as_window_menu",
             "set_as_windows_menu_for_nsapp",
             "set_checked",
             "set_enabled",
             "set_icon",
             "set_text",
             "text"},
            shared_set);
  grant_all(grant, "path",
            {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"},
            shared_set);
  grant_all(grant, "resources", {"close"}, shared_set);
  grant_all(grant, "tray",
            {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template",
             "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"},
            shared_set);
  grant_all(grant, "webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"},
            shared_set);
  grant_all(grant, "window",
            {"activity_name",
             "available_monitors",
             "close",
             "current_monitor",
             "cursor_position",
             "get_all_windows",
             "inner_position",
             "inner_size",
             "internal_toggle_maximize",
             "is_always_on_top",
             "is_closable",
             "is_decorated",
             "is_enabled",
             "is_focused",
             "is_fullscreen",
             "is_maximizable",
             "is_maximized",
             "is_minimizable",
             "is_minimized",
             "is_resizable",
             "is_visible",
             "monitor_from_point",
             "outer_position",
             "outer_size",
             "primary_monitor",
             "scale_factor",
             "scene_identifier",
             "theme",
             "title"},
            shared_set);
  grant_all(grant, "window", {"hide", "set_focus", "show"}, shared_set);
  grant_all(grant, "window", {"minimize", "start_dragging", "toggle_maximize"}, main_set);
  grant_all(grant, "window", {"start_dragging"}, {"teleprompter"});
  grant_all(grant, "dialog", {"message", "open", "save"}, main_set);
  grant_all(grant, "opener", {"open_url", "reveal_item_in_dir"}, main_set);
  grant_all(grant, "process", {"restart"}, main_set);
  grant_all(grant, "updater", {"check", "download", "download_and_install", "install"}, main_set);
  grant.set_opener_scope({"mailto:*", "tel:*", "http://*", "https://*"});
  return grant;
}

namespace {

struct Point {
  float x = 0, y = 0;
};

float segment_distance(Point p, Point a, Point b) {
  const float dx = b.x - a.x, dy = b.y - a.y;
  const float t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy), 0.f, 1.f);
  return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// The brand glyph over a picture's colours: an open white stroke 5 units wide through three points
// of a 32-unit box, with a red dot of radius 4.6 on the last one, `unit` pixels a unit.
void paint_glyph(mirel_desktop::Icon& picture, float unit, const std::array<Point, 3>& points) {
  for (uint32_t y = 0; y < picture.height; ++y) {
    for (uint32_t x = 0; x < picture.width; ++x) {
      const Point p{(x + 0.5f) / unit, (y + 0.5f) / unit};
      const float stroke =
          std::min(segment_distance(p, points[0], points[1]), segment_distance(p, points[1], points[2]));
      const float white = std::clamp((2.5f - stroke) * unit + 0.5f, 0.f, 1.f);
      const float red = std::clamp((4.6f - std::hypot(p.x - points[2].x, p.y - points[2].y)) * unit + 0.5f, 0.f, 1.f);
      uint8_t* px = &picture.rgba[(size_t(y) * picture.width + x) * 4];
      float r = px[0], g = px[1], b = px[2];
      r += (255 - r) * white, g += (255 - g) * white, b += (255 - b) * white;
      r += (0xe5 - r) * red, g += (0x48 - g) * red, b += (0x4d - b) * red;
      px[0] = uint8_t(r), px[1] = uint8_t(g), px[2] = uint8_t(b);
    }
  }
}

// A picture of `side` × `side` pixels filled with the pages' background colour, opaque.
mirel_desktop::Icon page_coloured(uint32_t side) {
  mirel_desktop::Icon picture{std::vector<uint8_t>(size_t(side) * side * 4), side, side};
  for (size_t i = 0; i < picture.rgba.size(); i += 4) {
    picture.rgba[i] = 0x0e, picture.rgba[i + 1] = 0x0e, picture.rgba[i + 2] = 0x0f, picture.rgba[i + 3] = 255;
  }
  return picture;
}

mirel_desktop::Splash splash_mark() {
  // Drawn at 64 logical pixels: 128 keeps it sharp at a scale of 2.
  mirel_desktop::Splash splash{page_coloured(128), 64};
  paint_glyph(splash.picture, 4, {{{6, 9}, {16, 9}, {16, 25}}});
  return splash;
}

}  // namespace

mirel_desktop::Icon default_icon() {
  constexpr uint32_t kSize = 32;
  mirel_desktop::Icon icon = page_coloured(kSize);
  paint_glyph(icon, 1, {{{8, 22}, {15, 11}, {23, 19}}});
  // A rounded square, corner radius 7.
  for (uint32_t y = 0; y < kSize; ++y) {
    for (uint32_t x = 0; x < kSize; ++x) {
      const float qx = std::max(std::abs(x + 0.5f - 16.f) - 9.f, 0.f),
                  qy = std::max(std::abs(y + 0.5f - 16.f) - 9.f, 0.f);
      icon.rgba[(y * kSize + x) * 4 + 3] = uint8_t(255 * std::clamp(7.5f - std::hypot(qx, qy), 0.f, 1.f));
    }
  }
  return icon;
}

std::string content_security_policy() {
  return "default-src 'self' tarno:; script-src 'self' tarno:; style-src 'self' tarno: 'unsafe-inline'; "
         "img-src 'self' tarno: data: blob:; font-src 'self' tarno: data:; media-src 'self' tarno: blob:; "
         "connect-src 'self' tarno: ws://127.0.0.1:*; worker-src 'self' tarno: blob:; object-src 'none'; "
         "base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
}

mirel_desktop::Context app_context() {
  mirel_desktop::Context context;
  auto& config = context.config;
  config.product_name = kProductName;
  config.version = kAppVersion;
  config.identifier = mirel_platform::folders::kAppIdentifier;
  config.windows.push_back({.label = "main",
                            .page = "index.html",
                            .title = kProductName,
                            .width = 1100,
                            .height = 720,
                            .min_width = 880,
                            .min_height = 560,
                            .maximized = true,
                            .decorations = false,
                            .native_stage = true,
                            .splash = splash_mark()});
  // The update hosts and the public key are deployment settings (CMake options).
  config.updater = {{"endpoints", nlohmann::json::array()}, {"pubkey", kUpdatePubkey}};
  for (const char* endpoint : kUpdateEndpoints) config.updater["endpoints"].push_back(endpoint);
  config.content_security_policy = content_security_policy();
#ifdef TARNO_DEVELOPER_TOOLS
  config.developer_tools = true;
#endif
  context.default_icon = default_icon();
  context.assets = mirel_desktop::AssetTable(embedded_assets());
  context.grant = capability_grant();
  return context;
}

}  // namespace tarno_lib
