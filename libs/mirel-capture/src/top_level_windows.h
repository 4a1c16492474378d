#pragma once
// The root window's children on one X connection, kept up to date from their structure events, and the
// painting of the excluded windows' areas from the windows around them. Only the children near an
// excluded window are redirected (automatically, so the server still draws the screen as before) and
// followed by their damage: each keeps its own picture (with its whole subtree) in a pixmap, covered
// parts included. Used on the capture thread only.

#include <xcb/xcb.h>

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "mirel_platform/result.h"
#include "window_stack.h"

namespace mirel_capture {

// Whether the server has what the exclusion needs: Composite 0.2 or later and DAMAGE.
bool server_can_exclude_windows(xcb_connection_t* c);

// A capture that redirects the windows near the marked ones itself tells so once it has, and the
// redirection of every child held while windows are marked is let go meanwhile (excluded_windows.cpp).
void follow_near_windows();
void stop_following_near_windows();

class TopLevelWindows {
 public:
  // Watches the root's children, reads the tree, finds the excluded windows and redirects the children
  // near them.
  static mirel_platform::Result<std::unique_ptr<TopLevelWindows>> start(xcb_connection_t* c, xcb_screen_t* screen);
  // Undoes the redirections and frees what it made, unless the connection is gone.
  ~TopLevelWindows();
  TopLevelWindows(const TopLevelWindows&) = delete;
  TopLevelWindows& operator=(const TopLevelWindows&) = delete;

  // Takes one event of the connection; true when it was the tracker's. Adds to `changed` the areas, in
  // root pixels, whose captured picture changed without the screen showing it: a window drawn below an
  // excluded one, an excluded window that came, went or moved, a window stacked anew under one.
  bool handle(const xcb_generic_event_t* event, std::vector<RootRect>& changed);
  // Finds the excluded windows again when the marks changed, adding their areas to `changed`.
  void update_exclusion(std::vector<RootRect>& changed);
  // Bumped by every change of an excluded window's place, stacking or visibility.
  uint64_t layout_serial() const { return m_layout_serial; }

  std::vector<RootRect> excluded_rects() const { return m_stack.excluded_rects(); }

  // Sends the requests that paint the excluded parts of `boxes` into `target`, a pixmap of the root's
  // depth whose top-left pixel shows the root pixel (x0, y0), and answers their sequence numbers for the
  // caller to check. `excluded` are the excluded windows' rectangles to paint over.
  std::vector<unsigned int> paint(xcb_pixmap_t target, int32_t x0, int32_t y0, const std::vector<RootRect>& boxes,
                                  const std::vector<RootRect>& excluded,
                                  WindowStack::Guard guard = WindowStack::Guard::when_uncovered);
  // After a paint request failed: reads the tree again and names every window's picture anew.
  void resync();

 private:
  // What the tracker holds for one child beside its place in the stack.
  struct Held {
    bool redirected = false;
    uint32_t damage = 0;
    uint32_t pixmap = 0;  // the named picture; 0 until painting needs it, and again after a resize or unmap
    uint8_t depth = 0;
    uint32_t visual = 0;
  };

  TopLevelWindows(xcb_connection_t* c, xcb_screen_t* screen) : m_conn(c), m_screen(screen) {}
  mirel_platform::Status setup();
  void read_tree();
  void forget_all();
  // A child as its attributes and geometry describe it, now held; none when it is gone already.
  std::optional<StackedWindow> take_window(uint32_t id, xcb_get_window_attributes_cookie_t attrs,
                                           xcb_get_geometry_cookie_t geometry);
  std::optional<StackedWindow> read_window(uint32_t id);
  void hold(uint32_t id, uint8_t depth, uint32_t visual);
  // Redirects the children that lie near an excluded window and lets go of those that no longer do.
  void follow_reach();
  // `fresh`: the window's picture is made now, holding what the screen shows over it.
  void redirect(StackedWindow& window, Held& held, bool fresh);
  void unredirect(uint32_t id, Held& held);
  bool is_redirected(uint32_t id) const;
  // Marks the parts of a shown, redirected window under the excluded windows as not drawn yet.
  void mark_unpainted(StackedWindow& window);
  // `gone`: the window was destroyed, and what the server held for it with it.
  void release(uint32_t id, bool gone = false);
  void drop_pixmap(uint32_t id);
  void read_background();
  // The parts of a window's old and new places that excluded windows cover (all of them for an excluded
  // window), and the layout bump when an excluded window is involved.
  void note_change(const StackedWindow& window, const std::optional<RootRect>& before, std::vector<RootRect>& changed);
  uint32_t picture_format(uint32_t visual) const;

  xcb_connection_t* m_conn;
  xcb_screen_t* m_screen;
  WindowStack m_stack;
  std::unordered_map<uint32_t, Held> m_held;
  std::unordered_map<uint32_t, uint32_t> m_damage_owner;  // damage id -> window
  uint8_t m_damage_event = 0;
  uint32_t m_copy_gc = 0;
  uint32_t m_fill_gc = 0;
  uint32_t m_background_atom = 0;
  uint32_t m_background = 0;  // the root's pixmap as a wallpaper setter named it, or 0: black
  int32_t m_tile_x = 0, m_tile_y = 0;
  bool m_render = false;
  bool m_blend = false;  // a compositing manager blends windows with alpha over what is below
  std::unordered_map<uint32_t, uint32_t> m_formats;  // visual -> picture format
  uint64_t m_generation = 0;
  bool m_resolve = true;
  std::vector<uint32_t> m_marked;
  uint64_t m_layout_serial = 0;
  bool m_following = false;
};

}  // namespace mirel_capture
