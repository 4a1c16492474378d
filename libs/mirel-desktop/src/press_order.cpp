#include "press_order.h"

#include <algorithm>

#include "mirel_platform/log.h"

namespace mirel_desktop {
namespace {

constexpr const char* kLogTarget = "mirel_desktop::runtime";

}  // namespace

PressOrder::PressOrder(GtkWidget* view) : m_view(view) {
  g_signal_connect(m_view, "button-press-event", G_CALLBACK(on_press), this);
  g_signal_connect(m_view, "button-release-event", G_CALLBACK(on_press), this);
  g_signal_connect(m_view, "key-press-event", G_CALLBACK(on_key), this);
  g_signal_connect(m_view, "key-release-event", G_CALLBACK(on_key), this);
}

PressOrder::~PressOrder() {
  if (m_timer) g_source_remove(m_timer);
  g_signal_handlers_disconnect_by_data(m_view, this);
  for (GdkEvent* key : m_keys) gdk_event_free(key);
}

gboolean PressOrder::on_press(GtkWidget*, GdkEventButton* event, gpointer self) {
  auto* order = static_cast<PressOrder*>(self);
  // A press or a release of the three buttons the page gets (a double click's extra event is not one).
  const bool one = event->type == GDK_BUTTON_PRESS || event->type == GDK_BUTTON_RELEASE;
  if (one && event->button >= 1 && event->button <= 3) {
    order->m_presses.push_back(g_get_monotonic_time());
    order->watch();
  }
  return FALSE;
}

gboolean PressOrder::on_key(GtkWidget*, GdkEventKey* event, gpointer self) {
  auto* order = static_cast<PressOrder*>(self);
  if (order->m_replaying) return FALSE;
  order->forget_old_presses();
  if (order->m_presses.empty()) {
    order->let_go();
    return FALSE;
  }
  order->m_keys.push_back(gdk_event_copy(reinterpret_cast<GdkEvent*>(event)));
  return TRUE;
}

void PressOrder::press_seen() {
  if (!m_presses.empty()) m_presses.pop_front();
  if (m_presses.empty()) let_go();
}

void PressOrder::forget_old_presses() {
  const gint64 now = g_get_monotonic_time();
  size_t forgotten = 0;
  while (!m_presses.empty() && now - m_presses.front() >= kLongestWaitUs) {
    m_presses.pop_front();
    ++forgotten;
  }
  if (forgotten)
    MLOG_DEBUG(kLogTarget, "{} button press(es) or release(s) never reached the page; the keys after them go on",
               forgotten);
}

// Wakes when the oldest press has waited its longest.
void PressOrder::watch() {
  if (m_timer || m_presses.empty()) return;
  const gint64 left = m_presses.front() + kLongestWaitUs - g_get_monotonic_time();
  m_timer = g_timeout_add(
      guint(std::max<gint64>(left / 1000, 0) + 1),
      +[](gpointer self) -> gboolean {
        auto* order = static_cast<PressOrder*>(self);
        order->m_timer = 0;
        order->forget_old_presses();
        if (order->m_presses.empty()) order->let_go();
        order->watch();
        return G_SOURCE_REMOVE;
      },
      this);
}

void PressOrder::let_go() {
  std::vector<GdkEvent*> keys;
  keys.swap(m_keys);
  m_replaying = true;
  for (GdkEvent* key : keys) {
    gtk_widget_event(m_view, key);
    gdk_event_free(key);
  }
  m_replaying = false;
}

}  // namespace mirel_desktop
