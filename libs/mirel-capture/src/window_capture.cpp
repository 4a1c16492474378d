#include "window_capture.h"

#include <poll.h>
#include <unistd.h>
#include <xcb/composite.h>
#include <xcb/damage.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "mirel_capture/monitors.h"
#include "mirel_capture/pointer_shape.h"
#include "mirel_capture/screen_capture.h"
#include "mirel_platform/perf_counter.h"
#include "mirel_platform/try.h"
#include "pixel_buffer.h"
#include "xcb_util.h"

namespace mirel_capture {

namespace {

using mirel_platform::fail;
using mirel_platform::Result;
using mirel_platform::Status;
namespace pc = mirel_platform::perf_counter;

constexpr const char* kLogTarget = "mirel_capture::capture";
constexpr int kStopCheckMs = 100;
constexpr int kPointerPollMs = 8;
// Frames lent at once: the channel's 8, the one the consumer works on, the store's reference and one
// being read.
constexpr size_t kPoolLimit = 12;

std::vector<uint32_t> cardinal_property(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property, xcb_atom_t type) {
  std::vector<uint32_t> out;
  XcbReply<xcb_get_property_reply_t> reply(
      xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, type, 0, 4096), nullptr));
  if (!reply || reply->format != 32) return out;
  const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
  out.assign(values, values + xcb_get_property_value_length(reply.get()) / 4);
  return out;
}

// Top-level windows a user would pick: viewable, managed (not override-redirect), of another process,
// and not a tool, dock or menu window.
bool is_capturable(xcb_connection_t* c, xcb_window_t root, xcb_window_t w) {
  XcbReply<xcb_get_window_attributes_reply_t> attrs(
      xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr));
  if (!attrs || attrs->map_state != XCB_MAP_STATE_VIEWABLE || attrs->override_redirect ||
      attrs->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT) {
    return false;
  }
  const auto pid = cardinal_property(c, w, intern_atom(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL);
  if (!pid.empty() && pid[0] == static_cast<uint32_t>(::getpid())) return false;
  const auto types = cardinal_property(c, w, intern_atom(c, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM);
  for (const char* excluded : {"_NET_WM_WINDOW_TYPE_UTILITY", "_NET_WM_WINDOW_TYPE_TOOLBAR", "_NET_WM_WINDOW_TYPE_DOCK",
                               "_NET_WM_WINDOW_TYPE_MENU", "_NET_WM_WINDOW_TYPE_DESKTOP"}) {
    if (std::find(types.begin(), types.end(), intern_atom(c, excluded)) != types.end()) return false;
  }
  (void)root;
  return true;
}

Result<std::vector<xcb_window_t>> capturable_windows(xcb_connection_t* c, xcb_window_t root) {
  std::vector<uint32_t> candidates = cardinal_property(c, root, intern_atom(c, "_NET_CLIENT_LIST"), XCB_ATOM_WINDOW);
  if (candidates.empty()) {
    XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
    if (!tree) return fail("window list: the X server gave no window tree");
    const xcb_window_t* kids = xcb_query_tree_children(tree.get());
    candidates.assign(kids, kids + xcb_query_tree_children_length(tree.get()));
  }
  std::vector<xcb_window_t> out;
  for (uint32_t w : candidates) {
    if (is_capturable(c, root, w)) out.push_back(w);
  }
  return out;
}

// One drawable captured on damage: a window's composite pixmap, or an area of the root window.
class DamageCapture {
 public:
  DamageCapture(XcbConnection conn, const GraphicsCaptureJob& job) : m_conn(std::move(conn)), m_job(job) {}
  // Frames still held keep their segments; the pool lets go of the connection before it closes.
  ~DamageCapture() {
    if (m_pool) m_pool->close();
  }
  DamageCapture(const DamageCapture&) = delete;
  DamageCapture& operator=(const DamageCapture&) = delete;

  Status start_window(xcb_window_t window) {
    xcb_connection_t* c = m_conn.get();
    XcbReply<xcb_composite_query_version_reply_t> composite(
        xcb_composite_query_version_reply(c, xcb_composite_query_version(c, 0, 4), nullptr));
    if (!composite) return fail("the X server has no Composite extension");
    if (auto ok = query_damage(); !ok) return ok;
    m_window = window;
    m_is_window = true;
    const XcbError error(
        xcb_request_check(c, xcb_composite_redirect_window_checked(c, window, XCB_COMPOSITE_REDIRECT_AUTOMATIC)));
    if (error) return fail("window redirect: {}", xcb_error_text(error.get()));
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &mask);
    m_damage = xcb_generate_id(c);
    xcb_damage_create(c, m_damage, window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
    xcb_flush(c);
    return {};
  }

  Status start_area(const MonitorInfo& monitor) {
    if (auto ok = query_damage(); !ok) return ok;
    m_window = m_conn.root();
    m_area = monitor;
    m_damage = xcb_generate_id(m_conn.get());
    xcb_damage_create(m_conn.get(), m_damage, m_window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
    xcb_flush(m_conn.get());
    return {};
  }

  Status run() {
    xcb_connection_t* c = m_conn.get();
    const int64_t frequency = pc::frequency();
    const int64_t min_interval = pc::hns_to_ticks(min_update_interval_100ns(m_job.fps), frequency);
    const int64_t slot = m_job.fps == 0 ? 0 : frequency / m_job.fps;
    bool pending = true;  // the first picture comes at once
    int64_t last_frame = 0;
    int64_t last_sent = 0;  // the last picture or unchanged entry
    bool have_frame = false;
    for (;;) {
      if (m_job.stop->load(std::memory_order_relaxed)) return finish();
      while (XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(c)}) {
        const uint8_t type = event->response_type & 0x7F;
        if (type == m_damage_event + XCB_DAMAGE_NOTIFY) {
          pending = true;
        } else if (m_is_window && (type == XCB_DESTROY_NOTIFY || type == XCB_UNMAP_NOTIFY)) {
          m_closed = true;
          return finish();
        } else if (m_is_window && type == XCB_CONFIGURE_NOTIFY) {
          release_pixmap();
          pending = true;
        }
      }
      if (m_conn.has_error()) return fail("X connection lost");
      if (m_job.cursor && pointer_moved()) pending = true;
      const int64_t now = pc::now_ticks();
      int wait_ms = kStopCheckMs;
      if (pending) {
        const int64_t due = have_frame ? last_frame + min_interval : now;
        if (now >= due) {
          xcb_damage_subtract(c, m_damage, XCB_NONE, XCB_NONE);
          auto delivered = TRY(capture_once(now));
          if (!delivered) return finish();
          pending = false;
          have_frame = true;
          last_frame = now;
          last_sent = now;
          continue;
        }
        wait_ms = static_cast<int>(std::clamp<int64_t>((due - now) * 1000 / frequency + 1, 1, kStopCheckMs));
      } else if (have_frame && slot > 0) {
        // A slot without a change still gets its entry; a late one keeps the slots' cadence.
        const int64_t due = last_sent + slot;
        if (now >= due) {
          if (!deliver_frame(CapturedFrame::unchanged_at(now, m_width, m_height), *m_job.frames, *m_job.counts,
                             kLogTarget)) {
            return finish();
          }
          last_sent = now - due < slot / 4 ? due : now;
          continue;
        }
        wait_ms = static_cast<int>(std::clamp<int64_t>((due - now) * 1000 / frequency + 1, 1, kStopCheckMs));
      }
      if (m_job.cursor) wait_ms = std::min(wait_ms, kPointerPollMs);
      pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
      ::poll(&fd, 1, wait_ms);
    }
  }

 private:
  Status query_damage() {
    xcb_connection_t* c = m_conn.get();
    XcbReply<xcb_damage_query_version_reply_t> damage(
        xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), nullptr));
    if (!damage) return fail("the X server has no DAMAGE extension");
    XcbReply<xcb_xfixes_query_version_reply_t> fixes(
        xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 5, 0), nullptr));
    XcbReply<xcb_shm_query_version_reply_t> shm(xcb_shm_query_version_reply(c, xcb_shm_query_version(c), nullptr));
    if (!shm) return fail("the X server has no MIT-SHM extension");
    m_damage_event = xcb_get_extension_data(c, &xcb_damage_id)->first_event;
    return {};
  }

  Status finish() {
    xcb_connection_t* c = m_conn.get();
    if (!m_conn.has_error()) {
      release_pixmap();
      if (m_damage && !m_closed) xcb_damage_destroy(c, m_damage);
      if (m_is_window && !m_closed) xcb_composite_unredirect_window(c, m_window, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
      xcb_flush(c);
    }
    return {};
  }

  void release_pixmap() {
    if (m_pixmap) xcb_free_pixmap(m_conn.get(), m_pixmap);
    m_pixmap = 0;
  }

  bool pointer_moved() {
    xcb_connection_t* c = m_conn.get();
    XcbReply<xcb_query_pointer_reply_t> p(xcb_query_pointer_reply(c, xcb_query_pointer(c, m_conn.root()), nullptr));
    if (!p) return false;
    const bool moved = p->root_x != m_pointer_root_x || p->root_y != m_pointer_root_y;
    m_pointer_root_x = p->root_x;
    m_pointer_root_y = p->root_y;
    return moved;
  }

  // Reads the picture, crops, draws the pointer and hands the frame over. False when the receiver is gone.
  Result<bool> capture_once(int64_t now) {
    xcb_connection_t* c = m_conn.get();
    xcb_drawable_t drawable = m_window;
    int32_t origin_x = 0, origin_y = 0;  // the picture's top-left in root pixels
    uint32_t width = 0, height = 0;
    if (m_is_window) {
      XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, m_window), nullptr));
      if (!geometry) return fail("window geometry: the window is gone");
      width = geometry->width;
      height = geometry->height;
      if (!m_pixmap) {
        m_pixmap = xcb_generate_id(c);
        xcb_composite_name_window_pixmap(c, m_window, m_pixmap);
      }
      drawable = m_pixmap;
      XcbReply<xcb_translate_coordinates_reply_t> at(
          xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, m_window, m_conn.root(), 0, 0), nullptr));
      if (at) {
        origin_x = at->dst_x;
        origin_y = at->dst_y;
      }
    } else {
      origin_x = m_area.x;
      origin_y = m_area.y;
      width = m_area.width;
      height = m_area.height;
    }
    const CaptureRegion* region = m_job.region ? &*m_job.region : nullptr;
    auto crop = TRY(clamp_region(region, width, height));
    const size_t bytes = size_t{crop.w} * crop.h * 4;
    if (!m_pool || m_pool->size() != bytes) {
      if (m_pool) m_pool->close();
      m_pool = ShmPool::make(c, bytes, kPoolLimit);
    }
    ShmPool::Slot* slot = TRY(m_pool->take());
    if (!slot && (!m_shm || m_shm->size() < bytes)) {
      m_shm.reset();
      auto seg = TRY(ShmSegment::create(c, bytes));
      m_shm = std::move(seg);
    }
    CapturedFrame frame;
    frame.width = crop.w;
    frame.height = crop.h;
    m_width = crop.w;
    m_height = crop.h;
    const int32_t read_x = (m_is_window ? 0 : origin_x) + static_cast<int32_t>(crop.x);
    const int32_t read_y = (m_is_window ? 0 : origin_y) + static_cast<int32_t>(crop.y);
    // The picture goes straight into a pooled segment lent to the frame; only when every segment is
    // still held is it read into one of our own and copied out. Alpha is left as the server gives it: the
    // frame store makes every picture opaque.
    const Status read = slot ? shm_read(c, slot->seg, bytes, drawable, read_x, read_y, crop.w, crop.h, 0)
                             : shm_read(c, *m_shm, drawable, read_x, read_y, crop.w, crop.h, 0);
    if (!read) {
      if (m_is_window) {
        // The pixmap goes stale when the window is resized or unmapped; name it again next time.
        release_pixmap();
      }
      return std::unexpected(read.error());
    }
    frame.pixels = slot ? m_pool->lend(slot) : PixelBuffer(copy_pixels(m_shm->data(), bytes));
    if (m_job.cursor)
      draw_cursor(frame, origin_x + static_cast<int32_t>(crop.x), origin_y + static_cast<int32_t>(crop.y));
    frame.timestamp = now;
    return deliver_frame(std::move(frame), *m_job.frames, *m_job.counts, kLogTarget);
  }

  void draw_cursor(CapturedFrame& frame, int32_t frame_root_x, int32_t frame_root_y) {
    xcb_connection_t* c = m_conn.get();
    XcbReply<xcb_xfixes_get_cursor_image_reply_t> image(
        xcb_xfixes_get_cursor_image_reply(c, xcb_xfixes_get_cursor_image(c), nullptr));
    if (!image || image->width == 0 || image->height == 0) return;
    if (!m_shape || image->cursor_serial != m_cursor_serial) {
      m_shape = pointer_shape_from_premultiplied_argb(xcb_xfixes_get_cursor_image_cursor_image(image.get()),
                                                      image->width, image->height);
      m_cursor_serial = image->cursor_serial;
    }
    draw_pointer_shape(frame.pixels.data(), frame.width, frame.height, image->x - image->xhot - frame_root_x,
                       image->y - image->yhot - frame_root_y, *m_shape);
  }

  XcbConnection m_conn;
  GraphicsCaptureJob m_job;
  xcb_window_t m_window = 0;
  // The size of the last picture sent, for the unchanged entries after it.
  uint32_t m_width = 0;
  uint32_t m_height = 0;
  bool m_is_window = false;
  bool m_closed = false;
  MonitorInfo m_area;
  xcb_pixmap_t m_pixmap = 0;
  xcb_damage_damage_t m_damage = 0;
  uint8_t m_damage_event = 0;
  std::shared_ptr<ShmPool> m_pool;
  std::unique_ptr<ShmSegment> m_shm;
  std::optional<PointerShape> m_shape;
  uint32_t m_cursor_serial = 0;
  int32_t m_pointer_root_x = -1;
  int32_t m_pointer_root_y = -1;
};

}  // namespace

int64_t min_update_interval_100ns(uint32_t fps) {
  if (fps == 0) return 0;
  return static_cast<int64_t>(1e7 / (1.5 * fps));
}

Status run_window_capture(int64_t handle, const GraphicsCaptureJob& job) {
  auto conn = TRY(XcbConnection::open());
  auto windows = TRY(capturable_windows(conn.get(), conn.root()));
  if (handle < 0 || handle > 0xFFFFFFFFll ||
      std::find(windows.begin(), windows.end(), static_cast<xcb_window_t>(handle)) == windows.end()) {
    return fail("capture window {} not found", handle);
  }
  DamageCapture capture(std::move(conn), job);
  if (auto started = capture.start_window(static_cast<xcb_window_t>(handle)); !started) return started;
  return capture.run();
}

Status run_display_graphics_capture(const std::optional<std::string>& name, const GraphicsCaptureJob& job) {
  auto monitor = TRY(find_monitor(name));
  auto conn = TRY(XcbConnection::open());
  DamageCapture capture(std::move(conn), job);
  if (auto started = capture.start_area(monitor); !started) return started;
  return capture.run();
}

}  // namespace mirel_capture
