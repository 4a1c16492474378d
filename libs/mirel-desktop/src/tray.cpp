// The tray icon: an application indicator with the menu the program gave, each item answering
// its id to the program's menu handler on the UI thread.

#include "tray.h"

#include "mirel_platform/folders.h"
#include "mirel_platform/log.h"

namespace mirel_desktop {

namespace {

constexpr const char* kLogTarget = "mirel_desktop::runtime";

using mirel_platform::fail;
using mirel_platform::Status;

}  // namespace

Status GtkRuntime::create_tray(TraySpec tray_spec) {
  auto tray = std::make_unique<Tray>();
  std::string icon_name;
  std::string theme_path;
  if (tray_spec.icon && tray_spec.icon->rgba.size() == size_t(tray_spec.icon->width) * tray_spec.icon->height * 4) {
    auto temp = mirel_platform::folders::temp_dir();
    if (!temp) return fail("tray icon: {}", temp.error());
    GdkPixbuf* pixbuf =
        gdk_pixbuf_new_from_data(tray_spec.icon->rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, int(tray_spec.icon->width),
                                 int(tray_spec.icon->height), int(tray_spec.icon->width * 4), nullptr, nullptr);
    icon_name = tray_spec.id + "-tray";
    std::string file = (*temp / (icon_name + ".png")).string();
    GError* error = nullptr;
    gboolean saved = gdk_pixbuf_save(pixbuf, file.c_str(), "png", &error, nullptr);
    g_object_unref(pixbuf);
    if (!saved) {
      std::string text = error ? error->message : "unknown error";
      if (error) g_error_free(error);
      return fail("tray icon: {}", text);
    }
    theme_path = temp->string();
  }
  tray->indicator =
      app_indicator_new(tray_spec.id.c_str(), icon_name.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  if (!tray->indicator) return fail("tray icon could not be created");
  if (!theme_path.empty()) app_indicator_set_icon_theme_path(tray->indicator, theme_path.c_str());
  app_indicator_set_title(tray->indicator, tray_spec.tooltip.c_str());
  tray->menu = gtk_menu_new();
  tray->ids.reserve(tray_spec.menu.size());
  for (const auto& item : tray_spec.menu) tray->ids.push_back(item.id);
  for (size_t i = 0; i < tray_spec.menu.size(); ++i) {
    GtkWidget* widget = gtk_menu_item_new_with_label(tray_spec.menu[i].text.c_str());
    if (!widget) return fail("tray menu item {} could not be created", tray_spec.menu[i].id);
    g_object_set_data(G_OBJECT(widget), "tarno-id", const_cast<char*>(tray->ids[i].c_str()));
    g_signal_connect(widget, "activate", G_CALLBACK(+[](GtkMenuItem* item, gpointer self) {
                       auto* runtime = static_cast<GtkRuntime*>(self);
                       std::string id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "tarno-id"));
                       MLOG_DEBUG(kLogTarget, "tray menu {}", id);
                       if (runtime->m_tray && runtime->m_tray->tray_spec.on_menu) {
                         runtime->guarded([&] { runtime->m_tray->tray_spec.on_menu(id); });
                       }
                     }),
                     this);
    gtk_menu_shell_append(GTK_MENU_SHELL(tray->menu), widget);
  }
  gtk_widget_show_all(tray->menu);
  app_indicator_set_menu(tray->indicator, GTK_MENU(tray->menu));
  app_indicator_set_status(tray->indicator, APP_INDICATOR_STATUS_ACTIVE);
  tray->tray_spec = std::move(tray_spec);
  m_tray = std::move(tray);
  return {};
}

}  // namespace mirel_desktop
