#include "tarno_lib/session/region_border.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <condition_variable>
#include <mutex>
#include <optional>

#include "mirel_capture/excluded_windows.h"
#include "mirel_platform/file_io.h"
#include "mirel_platform/thread.h"
#include "mirel_platform/try.h"
#include "mirel_platform/xcb.h"

namespace tarno_lib::session {

using mirel_platform::fail;
using mirel_platform::Result;
using mirel_platform::UniqueFd;
using mirel_platform::x11::XcbConnection;
using mirel_platform::x11::XcbError;
using mirel_platform::x11::XcbReply;

std::array<BorderRect, 4> border_strips(const BorderRect& r) {
  constexpr int32_t t = kBorderThickness;
  return {BorderRect{r.x - t, r.y - t, r.w + 2 * t, t}, BorderRect{r.x - t, r.y + r.h, r.w + 2 * t, t},
          BorderRect{r.x - t, r.y, t, r.h}, BorderRect{r.x + r.w, r.y, t, r.h}};
}

struct RegionBorderShared {
  std::mutex mutex;
  std::condition_variable replied;
  std::optional<Result<unsigned long>> reply;
  UniqueFd wake_read;
  UniqueFd wake_write;
  bool stopped = false;
  mirel_platform::Thread thread;
};

namespace {

void send_reply(RegionBorderShared& shared, Result<unsigned long> reply) {
  {
    std::lock_guard lock(shared.mutex);
    shared.reply = std::move(reply);
  }
  shared.replied.notify_all();
}

void region_border_thread(const BorderRect& region, RegionBorderShared& shared) {
  auto connection = XcbConnection::open();
  if (!connection) {
    send_reply(shared, fail("region border: cannot open the X display"));
    return;
  }
  xcb_connection_t* c = connection->get();
  xcb_screen_t* screen = connection->screen();
  const xcb_atom_t opacity = mirel_platform::x11::intern_atom(c, "_NET_WM_WINDOW_OPACITY");
  const xcb_atom_t wm_class = XCB_ATOM_WM_CLASS;
  const bool has_shape = xcb_get_extension_data(c, &xcb_shape_id)->present;
  std::vector<xcb_window_t> strips;
  for (const BorderRect& s : border_strips(region)) {
    const xcb_window_t w = xcb_generate_id(c);
    const uint32_t values[] = {kBorderRgb, 1, XCB_EVENT_MASK_NO_EVENT};
    xcb_void_cookie_t made = xcb_create_window_checked(
        c, XCB_COPY_FROM_PARENT, w, screen->root, static_cast<int16_t>(s.x), static_cast<int16_t>(s.y),
        static_cast<uint16_t>(std::max(s.w, 1)), static_cast<uint16_t>(std::max(s.h, 1)), 0,
        XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
        XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    if (XcbError error{xcb_request_check(c, made)}) {
      for (xcb_window_t old : strips) {
        mirel_capture::include_window(old);
        xcb_destroy_window(c, old);
      }
      xcb_flush(c);
      send_reply(shared, fail("region border: a border window could not be created"));
      return;
    }
    strips.push_back(w);
    static const char kClass[] = "MirelRegionBorder\0MirelRegionBorder";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, wm_class, XCB_ATOM_STRING, 8, sizeof(kClass), kClass);
    const uint32_t alpha = static_cast<uint32_t>(uint64_t{kBorderAlpha} * 0xFFFFFFFFull / 255);
    if (opacity != XCB_ATOM_NONE) {
      xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, opacity, XCB_ATOM_CARDINAL, 32, 1, &alpha);
    }
    // An empty input shape lets clicks pass through to what lies below.
    if (has_shape) xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, 0, w, 0, 0, 0, nullptr);
    // Marked before it shows: the take's display capture leaves the border out.
    mirel_capture::exclude_window(w);
    xcb_map_window(c, w);
  }
  xcb_flush(c);
  send_reply(shared, static_cast<unsigned long>(::gettid()));

  pollfd fds[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {shared.wake_read.get(), POLLIN, 0}};
  while (!connection->has_error()) {
    while (XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(c)}) {
    }
    ::poll(fds, 2, -1);
    if (fds[1].revents & POLLIN) break;
  }
  for (xcb_window_t w : strips) {
    mirel_capture::include_window(w);
    xcb_destroy_window(c, w);
  }
  xcb_flush(c);
}

}  // namespace

RegionBorder::RegionBorder(RegionBorder&&) noexcept = default;
RegionBorder& RegionBorder::operator=(RegionBorder&& other) noexcept {
  if (this != &other) {
    stop();
    m_shared = std::move(other.m_shared);
  }
  return *this;
}
RegionBorder::~RegionBorder() { stop(); }

unsigned long RegionBorder::thread_id() const {
  if (!m_shared) return 0;
  std::lock_guard lock(m_shared->mutex);
  return m_shared->reply && m_shared->reply->has_value() ? **m_shared->reply : 0;
}

void RegionBorder::stop() {
  if (!m_shared) return;
  std::unique_lock lock(m_shared->mutex);
  if (m_shared->stopped) return;
  m_shared->stopped = true;
  const char byte = 1;
  [[maybe_unused]] ssize_t n = ::write(m_shared->wake_write.get(), &byte, 1);
  mirel_platform::Thread thread = std::move(m_shared->thread);
  lock.unlock();
  if (thread.joinable()) thread.join();
}

Result<RegionBorder> start_region_border(const BorderRect& region) {
  auto shared = std::make_shared<RegionBorderShared>();
  auto wake = mirel_platform::make_pipe(O_NONBLOCK);
  if (!wake) return fail("region border: {}", wake.error());
  shared->wake_read = std::move(wake->first);
  shared->wake_write = std::move(wake->second);
  auto thread =
      TRY(mirel_platform::spawn_thread("mirel-border", [shared, region] { region_border_thread(region, *shared); }));
  std::unique_lock lock(shared->mutex);
  shared->replied.wait(lock, [&] { return shared->reply.has_value(); });
  if (!shared->reply->has_value()) {
    std::string error = shared->reply->error();
    lock.unlock();
    thread.join();
    return std::unexpected(std::move(error));
  }
  shared->thread = std::move(thread);
  lock.unlock();
  RegionBorder border;
  border.m_shared = std::move(shared);
  return border;
}

}  // namespace tarno_lib::session
