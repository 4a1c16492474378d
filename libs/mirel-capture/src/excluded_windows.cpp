#include "mirel_capture/excluded_windows.h"

#include <xcb/composite.h>
#include <xcb/shm.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <optional>

#include "mirel_platform/log.h"
#include "mirel_platform/xcb.h"
#include "top_level_windows.h"

namespace mirel_capture {

namespace {

using mirel_platform::x11::XcbConnection;
using mirel_platform::x11::XcbReply;

constexpr const char* kLogTarget = "mirel_capture::capture";

struct Marks {
  std::mutex mutex;
  std::vector<uint32_t> ids;
  std::atomic<uint64_t> generation{0};
  // Holds the root's children redirected while any window is marked and no display capture follows the
  // windows itself. Redirecting only when a capture starts would leave the covered parts of some windows'
  // pictures holding what covered them (our own windows) until their programs draw them again.
  std::optional<XcbConnection> holder;
  int followers = 0;  // display captures that redirect the windows near the marked ones themselves
  bool holding = false;
};

Marks& marks() {
  static auto* m = new Marks();  // used until the process ends, from any thread
  return *m;
}

// Redirects the root's children on the holder's connection, or lets them go; answers once the server has
// done it.
void set_holding(Marks& m, bool hold) {
  if (!m.holder || m.holder->has_error() || m.holding == hold) return;
  xcb_connection_t* c = m.holder->get();
  if (hold) {
    xcb_composite_redirect_subwindows(c, m.holder->root(), XCB_COMPOSITE_REDIRECT_AUTOMATIC);
  } else {
    xcb_composite_unredirect_subwindows(c, m.holder->root(), XCB_COMPOSITE_REDIRECT_AUTOMATIC);
  }
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  m.holding = hold;
}

void hold_redirection(Marks& m) {
  if (m.holder) return;
  auto conn = XcbConnection::open();
  if (!conn) return;
  if (!server_can_exclude_windows(conn->get())) return;
  m.holder.emplace(std::move(*conn));
  m.holding = false;
  if (m.followers == 0) set_holding(m, true);
}

// Drops the marks of windows that are gone, and the redirection with the last mark.
void prune(Marks& m) {
  if (m.holder && !m.holder->has_error()) {
    xcb_connection_t* c = m.holder->get();
    std::vector<xcb_get_window_attributes_cookie_t> asked;
    for (uint32_t id : m.ids) asked.push_back(xcb_get_window_attributes(c, id));
    std::vector<uint32_t> alive;
    for (size_t i = 0; i < asked.size(); ++i) {
      if (XcbReply<xcb_get_window_attributes_reply_t>(xcb_get_window_attributes_reply(c, asked[i], nullptr))) {
        alive.push_back(m.ids[i]);
      }
    }
    m.ids = std::move(alive);
  }
  if (m.ids.empty()) m.holder.reset();
}

}  // namespace

void follow_near_windows() {
  Marks& m = marks();
  std::lock_guard lock(m.mutex);
  if (++m.followers == 1) set_holding(m, false);
}

void stop_following_near_windows() {
  Marks& m = marks();
  std::lock_guard lock(m.mutex);
  if (--m.followers == 0) set_holding(m, true);
}

void exclude_window(uint32_t id) {
  Marks& m = marks();
  std::lock_guard lock(m.mutex);
  hold_redirection(m);
  if (std::find(m.ids.begin(), m.ids.end(), id) != m.ids.end()) return;
  m.ids.push_back(id);
  m.generation.fetch_add(1);
}

void include_window(uint32_t id) {
  Marks& m = marks();
  std::lock_guard lock(m.mutex);
  const size_t before = m.ids.size();
  std::erase(m.ids, id);
  prune(m);
  if (m.ids.size() != before) m.generation.fetch_add(1);
}

bool is_window_excluded(uint32_t id) {
  Marks& m = marks();
  std::lock_guard lock(m.mutex);
  return std::find(m.ids.begin(), m.ids.end(), id) != m.ids.end();
}

uint64_t excluded_windows_generation() { return marks().generation.load(); }

ExcludedWindows excluded_windows() {
  Marks& m = marks();
  std::lock_guard lock(m.mutex);
  return ExcludedWindows{m.generation.load(), m.ids};
}

bool display_capture_excludes_windows() {
  static const bool answer = [] {
    auto conn = XcbConnection::open();
    if (!conn) return false;
    xcb_connection_t* c = conn->get();
    XcbReply<xcb_shm_query_version_reply_t> shm(xcb_shm_query_version_reply(c, xcb_shm_query_version(c), nullptr));
    const bool can = shm && shm->shared_pixmaps && server_can_exclude_windows(c);
    if (!can) {
      MLOG_INFO(kLogTarget,
                "the X server cannot leave windows out of a display capture (no Composite, DAMAGE or "
                "shared pixmaps): covering windows are minimised instead");
    }
    return can;
  }();
  return answer;
}

}  // namespace mirel_capture
