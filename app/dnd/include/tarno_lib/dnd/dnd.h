#pragma once
// Do-not-disturb: notification banners are switched off while a take is recorded and back on
// afterwards. A marker file in the private temp folder records that the program owes the user the
// switch back on, so it happens even after a crash, at the next start-up.
//
//   apply:   run by a take's start when do-not-disturb is chosen. Banners already off: nothing is
//            written. Otherwise they are switched off and the marker written; when the marker cannot
//            be written they are switched back on at once, so they never stay off for good.
//   restore: run at every start-up (the shell's set-up) and at the end of every take. With a marker
//            (a regular file) banners are switched on and the marker deleted; a failure keeps the
//            marker for the next attempt.
// Failures never reach the take; they are logged under tarno_lib::dnd.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "mirel_platform/notification_switch.h"
#include "mirel_platform/result.h"

namespace tarno_lib::dnd {

inline constexpr const char* kLogTarget = "tarno_lib::dnd";
inline constexpr const char* kMarkerName = "mirel-dnd.marker";

struct DndPlace {
  // The desktop's switch, or why there is none.
  std::function<mirel_platform::Result<std::unique_ptr<mirel_platform::NotificationSwitch>>()> open_switch;
  // The marker; none when the private temp folder is unusable.
  std::optional<std::filesystem::path> marker;
};

// The desktop's switch and <temp>/mirel-dnd.marker.
DndPlace system_place();

void apply(const DndPlace& place);
void restore(const DndPlace& place);

}  // namespace tarno_lib::dnd
