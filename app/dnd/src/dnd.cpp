#include "tarno_lib/dnd/dnd.h"

#include <sys/stat.h>

#include <mutex>
#include <system_error>

#include "mirel_platform/atomic_file.h"
#include "mirel_platform/folders.h"
#include "mirel_platform/log.h"

namespace tarno_lib::dnd {
namespace {

using mirel_platform::NotificationSwitch;

void unavailable(const std::string& why) { MLOG_WARN(kLogTarget, "do-not-disturb unavailable: {}", why); }

bool is_marker_file(const std::filesystem::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

DndPlace system_place() {
  DndPlace place;
  place.open_switch = mirel_platform::desktop_notification_switch;
  if (auto temp = mirel_platform::folders::temp_dir()) place.marker = *temp / kMarkerName;
  return place;
}

void apply(const DndPlace& place) {
  auto opened = place.open_switch();
  if (!opened) {
    // Said once: a desktop without the switch stays without it.
    static std::once_flag told;
    std::call_once(told, [&] { unavailable(opened.error()); });
    return;
  }
  NotificationSwitch& notifications = **opened;
  auto enabled = notifications.banners_enabled();
  if (!enabled) return unavailable("show-banners: " + enabled.error());
  if (!*enabled) return;  // already off: nothing is owed, nothing is switched back later
  if (!place.marker) return unavailable("dnd marker: no private temp folder");
  if (auto off = notifications.set_banners_enabled(false); !off) return unavailable("show-banners: " + off.error());
  if (auto marked = mirel_platform::write_file_atomic(*place.marker, "0\n", "tmp"); !marked) {
    // Without the marker nothing would ever switch them back on.
    if (auto on = notifications.set_banners_enabled(true); !on) {
      MLOG_ERROR(kLogTarget, "notifications could not be switched back on: {}", on.error());
    }
    return unavailable("dnd marker: " + marked.error());
  }
}

void restore(const DndPlace& place) {
  if (!place.marker || !is_marker_file(*place.marker)) return;
  auto opened = place.open_switch();
  if (!opened) return;  // the marker stays for the next start-up
  if (auto on = (*opened)->set_banners_enabled(true); !on) {
    MLOG_WARN(kLogTarget, "do-not-disturb restore failed, will retry at startup: show-banners: {}", on.error());
    return;
  }
  std::error_code ignored;
  std::filesystem::remove(*place.marker, ignored);
}

}  // namespace tarno_lib::dnd
