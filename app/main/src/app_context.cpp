#include "tarno_lib/main/app_context.h"

#include <algorithm>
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
  grant_all(grant, "stage", {"place", "shown", "pixels"}, main_set);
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

mirel_desktop::Icon default_icon() {
  constexpr int kSize = 32;
  mirel_desktop::Icon icon{std::vector<uint8_t>(kSize * kSize * 4), kSize, kSize};
  // The brand glyph: an open stroke through three points, with a red dot on the last one.
  const float px[3] = {8.f, 15.f, 23.f};
  const float py[3] = {22.f, 11.f, 19.f};
  auto segment_distance = [](float x, float y, float ax, float ay, float bx, float by) {
    float dx = bx - ax, dy = by - ay;
    float t = std::clamp(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy), 0.f, 1.f);
    return std::hypot(x - (ax + t * dx), y - (ay + t * dy));
  };
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      float cx = x + 0.5f, cy = y + 0.5f;
      // Rounded square, corner radius 7.
      float qx = std::max(std::abs(cx - 16.f) - 9.f, 0.f), qy = std::max(std::abs(cy - 16.f) - 9.f, 0.f);
      float square = std::clamp(7.5f - std::hypot(qx, qy), 0.f, 1.f);
      float stroke = std::min(segment_distance(cx, cy, px[0], py[0], px[1], py[1]),
                              segment_distance(cx, cy, px[1], py[1], px[2], py[2]));
      float white = std::clamp(3.f - stroke, 0.f, 1.f);
      float red = std::clamp(5.1f - std::hypot(cx - px[2], cy - py[2]), 0.f, 1.f);
      float r = 0x0e, g = 0x0e, b = 0x0f;
      r += (255 - r) * white, g += (255 - g) * white, b += (255 - b) * white;
      r += (0xe5 - r) * red, g += (0x48 - g) * red, b += (0x4d - b) * red;
      uint8_t* p = &icon.rgba[(y * kSize + x) * 4];
      p[0] = uint8_t(r), p[1] = uint8_t(g), p[2] = uint8_t(b), p[3] = uint8_t(255 * square);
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
                            .native_stage = true});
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
