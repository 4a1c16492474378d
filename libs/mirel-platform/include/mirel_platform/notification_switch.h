#pragma once
// The desktop's switch for notification banners (pop-ups), which do-not-disturb turns off while a
// take is recorded.

#include <memory>

#include "mirel_platform/result.h"

namespace mirel_platform {

class NotificationSwitch {
 public:
  virtual ~NotificationSwitch() = default;
  // True when banners show.
  virtual Result<bool> banners_enabled() = 0;
  virtual Status set_banners_enabled(bool on) = 0;
};

// GSettings' org.gnome.desktop.notifications show-banners; an error naming what is missing when the
// desktop has no such setting.
Result<std::unique_ptr<NotificationSwitch>> desktop_notification_switch();

}  // namespace mirel_platform
