#pragma once
// Keys in their order with the pointer button presses and releases before them. The web view hands
// a pointer event to its page only once the page has taken the one before it, while keys go on
// their own way, so on a busy machine a key typed right after a click reaches the page before the
// click: it acts where the focus was, not in the field the click went to, or the field takes it and
// the release then selects the field's text, which the next key replaces. A view's keys wait here
// from a press or a release on until the page tells that it has it (or a while has passed), then go
// on in the order they came.

#include <gtk/gtk.h>

#include <deque>
#include <vector>

namespace mirel_desktop {

class PressOrder {
 public:
  // Follows the buttons and keys of `view`; the page's own script tells of each press and release
  // it gets (press_seen). UI thread, as every member.
  explicit PressOrder(GtkWidget* view);
  ~PressOrder();
  PressOrder(const PressOrder&) = delete;
  PressOrder& operator=(const PressOrder&) = delete;

  // The page has the oldest press or release handed to it.
  void press_seen();

  // How long a key waits at most for the page to tell of a press or a release.
  static constexpr gint64 kLongestWaitUs = 10'000'000;

 private:
  static gboolean on_press(GtkWidget*, GdkEventButton* event, gpointer self);
  static gboolean on_key(GtkWidget*, GdkEventKey* event, gpointer self);
  void forget_old_presses();
  void watch();
  void let_go();

  GtkWidget* m_view;
  std::deque<gint64> m_presses;   // when each press not yet seen by the page was handed over
  std::vector<GdkEvent*> m_keys;  // held keys, oldest first
  bool m_replaying = false;
  guint m_timer = 0;
};

}  // namespace mirel_desktop
