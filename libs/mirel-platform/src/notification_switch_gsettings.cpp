#include <gio/gio.h>

#include "mirel_platform/notification_switch.h"

namespace mirel_platform {
namespace {

constexpr const char* kSchema = "org.gnome.desktop.notifications";
constexpr const char* kKey = "show-banners";

class GSettingsSwitch final : public NotificationSwitch {
 public:
  explicit GSettingsSwitch(GSettings* settings) : m_settings(settings) {}
  ~GSettingsSwitch() override { g_object_unref(m_settings); }
  GSettingsSwitch(const GSettingsSwitch&) = delete;
  GSettingsSwitch& operator=(const GSettingsSwitch&) = delete;

  Result<bool> banners_enabled() override { return bool(g_settings_get_boolean(m_settings, kKey)); }

  Status set_banners_enabled(bool on) override {
    if (!g_settings_set_boolean(m_settings, kKey, on)) return fail("{} {} is not writable", kSchema, kKey);
    // Written through to the backend now, so a crash right after still leaves the value.
    g_settings_sync();
    return {};
  }

 private:
  GSettings* m_settings;
};

}  // namespace

Result<std::unique_ptr<NotificationSwitch>> desktop_notification_switch() {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  GSettingsSchema* schema = source ? g_settings_schema_source_lookup(source, kSchema, TRUE) : nullptr;
  if (!schema) return fail("the desktop has no notification setting ({} is not installed)", kSchema);
  const bool has_key = g_settings_schema_has_key(schema, kKey);
  if (!has_key) {
    g_settings_schema_unref(schema);
    return fail("the desktop's notification setting has no {}", kKey);
  }
  GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
  g_settings_schema_unref(schema);
  return std::unique_ptr<NotificationSwitch>(new GSettingsSwitch(settings));
}

}  // namespace mirel_platform
