// The clipboard: files offered as a copy, for file managers and for drops of URI lists.

#include "gtk_runtime.h"

namespace mirel_desktop {

using mirel_platform::fail;
using mirel_platform::Status;

Status GtkRuntime::set_clipboard_files(const std::vector<std::string>& paths) {
  struct Offer {
    std::string uri_list;
    std::string gnome_copied;
  };
  auto offer = std::make_unique<Offer>();
  offer->gnome_copied = "copy";
  for (const auto& path : paths) {
    GError* error = nullptr;
    char* uri = g_filename_to_uri(path.c_str(), nullptr, &error);
    if (!uri) {
      std::string text = error ? error->message : "invalid path";
      if (error) g_error_free(error);
      return fail("OSError(22): {}", text);
    }
    offer->uri_list.append(uri).append("\r\n");
    offer->gnome_copied.append("\n").append(uri);
    g_free(uri);
  }
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  static const GtkTargetEntry kTargets[] = {{const_cast<char*>("x-special/gnome-copied-files"), 0, 1},
                                            {const_cast<char*>("text/uri-list"), 0, 2}};
  Offer* raw = offer.release();
  gboolean ok = gtk_clipboard_set_with_data(
      clipboard, kTargets, G_N_ELEMENTS(kTargets),
      [](GtkClipboard*, GtkSelectionData* data, guint info, gpointer owner) {
        auto* o = static_cast<Offer*>(owner);
        const std::string& text = info == 1 ? o->gnome_copied : o->uri_list;
        gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8,
                               reinterpret_cast<const guchar*>(text.data()), gint(text.size()));
      },
      [](GtkClipboard*, gpointer owner) { delete static_cast<Offer*>(owner); }, raw);
  if (!ok) {
    delete raw;
    return fail("OSError(16): the clipboard could not be taken");
  }
  gtk_clipboard_set_can_store(clipboard, nullptr, 0);
  return {};
}

}  // namespace mirel_desktop
