#include "x11_display_source.h"

#include <poll.h>
#include <xcb/damage.h>
#include <xcb/randr.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "mirel_capture/excluded_windows.h"
#include "mirel_platform/log.h"
#include "mirel_platform/perf_counter.h"
#include "mirel_platform/server_time.h"
#include "mirel_platform/try.h"
#include "pixel_buffer.h"
#include "top_level_windows.h"
#include "xcb_util.h"

namespace mirel_capture {

namespace {

using mirel_platform::fail;
using mirel_platform::Result;
using mirel_platform::Status;

constexpr const char* kLogTarget = "mirel_capture::dxgi";

// How often the pointer is looked at while waiting: X reports no pointer motion to a passive observer.
constexpr int kPointerPollMs = 8;

uint8_t pixmap_bits_per_pixel(xcb_connection_t* c, uint8_t depth) {
  auto it = xcb_setup_pixmap_formats_iterator(xcb_get_setup(c));
  for (; it.rem; xcb_format_next(&it)) {
    if (it.data->depth == depth) return it.data->bits_per_pixel;
  }
  return 0;
}

class X11DisplaySource final : public DisplaySource {
 public:
  X11DisplaySource(MonitorInfo monitor, WindowExclusion exclusion)
      : m_monitor(std::move(monitor)), m_exclusion(exclusion) {}
  ~X11DisplaySource() override { close(); }

  Status connect() {
    auto conn = TRY(XcbConnection::open());
    xcb_connection_t* c = conn.get();
    XcbReply<xcb_shm_query_version_reply_t> shm(xcb_shm_query_version_reply(c, xcb_shm_query_version(c), nullptr));
    if (!shm) return fail("the X server has no MIT-SHM extension");
    m_shared_pixmaps = shm->shared_pixmaps && shm->pixmap_format == XCB_IMAGE_FORMAT_Z_PIXMAP;
    XcbReply<xcb_xfixes_query_version_reply_t> fixes(
        xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 5, 0), nullptr));
    if (!fixes || fixes->major_version < 2) return fail("the X server has no XFIXES extension");
    XcbReply<xcb_damage_query_version_reply_t> damage(
        xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), nullptr));
    if (!damage) return fail("the X server has no DAMAGE extension");
    XcbReply<xcb_randr_get_screen_info_reply_t> info(
        xcb_randr_get_screen_info_reply(c, xcb_randr_get_screen_info(c, conn.root()), nullptr));
    if (info && info->rotation != 0 && !(info->rotation & XCB_RANDR_ROTATION_ROTATE_0)) {
      return fail("the display is rotated");
    }
    const uint8_t depth = conn.screen()->root_depth;
    if (pixmap_bits_per_pixel(c, depth) != 32) return fail("unsupported display depth {}", depth);
    m_damage = xcb_generate_id(c);
    // Every change to new area is told, with the server's time of it: a picture is stamped by when the
    // screen showed its changes.
    xcb_damage_create(c, m_damage, conn.root(), XCB_DAMAGE_REPORT_LEVEL_DELTA_RECTANGLES);
    m_region = xcb_generate_id(c);
    xcb_xfixes_create_region(c, m_region, 0, nullptr);
    m_damage_event = xcb_get_extension_data(c, &xcb_damage_id)->first_event;
    m_fixes_event = xcb_get_extension_data(c, &xcb_xfixes_id)->first_event;
    // Copies from the root include the windows over it, as the screen shows them.
    m_gc = xcb_generate_id(c);
    const uint32_t gc_values[] = {XCB_SUBWINDOW_MODE_INCLUDE_INFERIORS, 0};
    xcb_create_gc(c, m_gc, conn.root(), XCB_GC_SUBWINDOW_MODE | XCB_GC_GRAPHICS_EXPOSURES, gc_values);
    m_depth = depth;
    xcb_xfixes_select_cursor_input(c, conn.root(), XCB_XFIXES_CURSOR_NOTIFY_MASK_DISPLAY_CURSOR);
    m_windows.reset();
    m_window_changes.clear();
    m_can_exclude = m_exclusion == WindowExclusion::when_available && m_shared_pixmaps && server_can_exclude_windows(c);
    // The windows are followed while any is marked. The server can leave them out: a capture that
    // cannot do so fails, so that the take hides them instead of recording them.
    m_marks_seen = excluded_windows_generation();
    if (m_can_exclude && !excluded_windows().ids.empty()) {
      auto windows = TopLevelWindows::start(c, conn.screen());
      if (!windows) return fail("window exclusion: {}", windows.error());
      m_windows = std::move(*windows);
    }
    xcb_flush(c);
    m_conn.emplace(std::move(conn));
    set_server_clock();
    m_root_damaged = false;
    m_spare.reset();
    close_pool();
    m_first = true;
    m_shape_dirty = true;
    return {};
  }

  DisplayUpdate wait(uint32_t timeout_ms, bool cursor) override {
    DisplayUpdate update;
    if (!m_conn) {
      update.kind = DisplayUpdate::Kind::Lost;
      return update;
    }
    xcb_connection_t* c = m_conn->get();
    update.width = m_monitor.width;
    update.height = m_monitor.height;
    if (m_first) {
      m_first = false;
      update.kind = DisplayUpdate::Kind::Frame;
      update.image_changed = true;
      if (cursor) read_pointer(update, true);
      take_events();
      drain_damage(c);
      m_root_damaged = false;
      m_window_changes.clear();
      return update;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      while (XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(c)}) dispatch(event.get());
      follow_marks();
      if (m_windows) m_windows->update_exclusion(m_window_changes);
      if (m_conn->has_error()) {
        update.kind = DisplayUpdate::Kind::Lost;
        return update;
      }
      // The pointer is asked for before the damage is fetched, so both answers come in one round trip.
      std::optional<xcb_query_pointer_cookie_t> pointer;
      if (cursor && !m_shape_dirty) pointer = xcb_query_pointer(c, m_conn->root());
      if (m_root_damaged) {
        m_root_damaged = false;
        update.dirty = drain_damage(c);
        // What an excluded window draws on itself (the stop bar's own preview of this capture) changes
        // nothing in the picture; what changes under it comes as the windows' own damage.
        if (m_windows) leave_out_excluded(*update.dirty);
        update.image_changed = !update.dirty->empty();
      }
      if (!m_window_changes.empty()) {
        if (!update.dirty) update.dirty.emplace();
        for (const RootRect& r : m_window_changes) {
          update.dirty->push_back(DirtyRect{r.x - m_monitor.x, r.y - m_monitor.y, r.w, r.h});
        }
        m_window_changes.clear();
        update.image_changed = true;
      }
      if (update.image_changed && m_changes) {
        update.changes_from = m_changes->first;
        update.changes_to = m_changes->second;
      }
      if (update.dirty) m_changes.reset();
      if (pointer) {
        take_pointer(update, *pointer);
      } else if (cursor) {
        read_pointer(update, false);
      }
      if (update.image_changed || update.pointer_updated) {
        update.kind = DisplayUpdate::Kind::Frame;
        return update;
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return update;
      pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
      int wait_ms = static_cast<int>(left.count());
      if (cursor) wait_ms = std::min(wait_ms, kPointerPollMs);
      ::poll(&fd, 1, wait_ms);
    }
  }

  Status reset_image(const CropRect& crop) override {
    if (!m_conn) return fail("display connection lost");
    m_crop = crop;
    m_history.reset();
    m_spare_synced = 0;
    const size_t needed = size_t{crop.w} * crop.h * 4;
    if (m_pool && m_pool->size() == needed) {
      m_pool->forget();
    } else {
      close_pool();
      m_pool = ShmPool::make(m_conn->get(), needed, kPoolLimit);
    }
    return {};
  }

  Result<const uint8_t*> read_image(const CropRect& crop, std::optional<RowSpan> rows) override {
    if (!m_conn || !m_pool) return fail("display connection lost");
    DirtyArea changed;
    if (rows && rows->end > rows->first) changed.add(CropRect{0, rows->first, crop.w, rows->end - rows->first});
    m_history.record(changed);
    TRY(sync_spare(crop));
    return const_cast<const uint8_t*>(m_spare->data());
  }

  // The picture goes straight from the X server into a pooled segment that is lent to the frame, so the
  // capture copies no pixels of its own: each segment refreshes only the boxes that changed since it last
  // held a picture, and the box the pointer was drawn over.
  Result<PixelBuffer> read_frame(const CropRect& crop, const DirtyArea& changed,
                                 std::optional<CropRect> drawn) override {
    if (!m_conn || !m_pool) return fail("display connection lost");
    const uint64_t serial = m_history.record(changed);
    ShmPool::Slot* slot = TRY(m_pool->take());
    if (!slot) {
      // Every segment is still held by a consumer: the picture is copied out of a segment of our own.
      TRY(sync_spare(crop));
      return PixelBuffer(copy_pixels(m_spare->data(), m_spare->size()));
    }
    ShmPool::Slot& target = *slot;
    DirtyArea stale = m_history.stale_since(target.synced, crop.w, crop.h);
    if (target.scribbled) stale.add(*target.scribbled);
    target.synced = 0;  // a failed read leaves it holding nothing
    TRY(refresh(crop, stale, target.seg, m_pool->size(), target.pixmap));
    target.synced = serial;
    target.scribbled = drawn;
    return m_pool->lend(&target);
  }

  Status reopen() override {
    close();
    return connect();
  }

  void close() override {
    if (m_conn && m_time_window) xcb_destroy_window(m_conn->get(), m_time_window);
    m_time_window = 0;
    m_changes.reset();
    if (m_conn && m_spare_pixmap) xcb_free_pixmap(m_conn->get(), m_spare_pixmap);
    m_spare_pixmap = 0;
    m_spare.reset();
    close_pool();
    m_windows.reset();
    m_conn.reset();
  }

 private:
  // Frames held at once: the channel's 8, the one the consumer works on, the store's reference and
  // one being read; more than that are copied out.
  static constexpr size_t kPoolLimit = 12;

  void close_pool() {
    if (m_pool) m_pool->close();
    m_pool.reset();
  }

  Status read_rows(const CropRect& crop, std::optional<RowSpan> rows, xcb_shm_seg_t seg, size_t size) {
    if (!rows || rows->end <= rows->first) return {};
    return shm_read(m_conn->get(), seg, size, m_conn->root(), m_monitor.x + static_cast<int32_t>(crop.x),
                    m_monitor.y + static_cast<int32_t>(crop.y + rows->first), crop.w, rows->end - rows->first,
                    size_t{rows->first} * crop.w * 4);
  }

  // Brings the stale boxes of a segment up to date in place, all requests in one round trip: a box nearly
  // as wide as the crop is read as whole rows (the X server's fastest copy), a narrower one is copied
  // through a pixmap over the segment. An X server without shared pixmaps gives whole rows for every box.
  // Then the excluded windows' parts of the boxes are painted over from the windows around them.
  Status refresh(const CropRect& crop, const DirtyArea& stale, xcb_shm_seg_t seg, size_t size, xcb_pixmap_t& pixmap) {
    if (stale.empty()) return {};
    xcb_connection_t* c = m_conn->get();
    if (m_shared_pixmaps && !pixmap) {
      const xcb_pixmap_t made = xcb_generate_id(c);
      const XcbError error(
          xcb_request_check(c, xcb_shm_create_pixmap_checked(c, made, m_conn->root(), static_cast<uint16_t>(crop.w),
                                                             static_cast<uint16_t>(crop.h), m_depth, seg, 0)));
      if (error && m_windows) return fail("shared pixmap refused: {}", xcb_error_text(error.get()));
      if (error) {
        MLOG_WARN(kLogTarget, "shared pixmap refused ({}): reading whole rows", xcb_error_text(error.get()));
        m_shared_pixmaps = false;
      } else {
        pixmap = made;
      }
    }
    if (!pixmap) return read_rows(crop, stale.rows(), seg, size);
    // The excluded windows where they are before the reads.
    if (m_windows) take_events();
    const int32_t x0 = m_monitor.x + static_cast<int32_t>(crop.x), y0 = m_monitor.y + static_cast<int32_t>(crop.y);
    struct Sent {
      bool rows = false;
      unsigned int sequence = 0;
    };
    std::array<Sent, DirtyArea::kMaxBoxes> sent{};
    size_t count = 0;
    for (const CropRect& box : stale.boxes()) {
      const auto src_y = static_cast<int16_t>(y0 + static_cast<int32_t>(box.y));
      if (uint64_t{box.w} * 6 >= uint64_t{crop.w} * 5) {
        sent[count++] = {
            true, xcb_shm_get_image(c, m_conn->root(), static_cast<int16_t>(x0), src_y, static_cast<uint16_t>(crop.w),
                                    static_cast<uint16_t>(box.h), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, seg,
                                    static_cast<uint32_t>(size_t{box.y} * crop.w * 4))
                      .sequence};
      } else {
        sent[count++] = {false, xcb_copy_area_checked(c, m_conn->root(), pixmap, m_gc,
                                                      static_cast<int16_t>(x0 + static_cast<int32_t>(box.x)), src_y,
                                                      static_cast<int16_t>(box.x), static_cast<int16_t>(box.y),
                                                      static_cast<uint16_t>(box.w), static_cast<uint16_t>(box.h))
                                    .sequence};
      }
    }
    // The excluded windows are painted out in the same round trip.
    std::vector<RootRect> boxes;
    std::vector<RootRect> excluded;
    std::vector<unsigned int> painted;
    if (m_windows) {
      for (const CropRect& box : stale.boxes()) {
        boxes.push_back(RootRect{x0 + int32_t(box.x), y0 + int32_t(box.y), int32_t(box.w), int32_t(box.h)});
      }
      excluded = m_windows->excluded_rects();
      painted = m_windows->paint(pixmap, x0, y0, boxes, excluded);
    }
    // The first check waits for the server to finish every request sent, paints included, so the reads'
    // answers are at hand after it: one round trip.
    const Status paint_result = first_error(painted);
    Status result;
    for (size_t i = 0; i < count; ++i) {
      xcb_generic_error_t* raw = nullptr;
      if (sent[i].rows) {
        std::free(xcb_shm_get_image_reply(c, xcb_shm_get_image_cookie_t{sent[i].sequence}, &raw));
      } else {
        raw = xcb_request_check(c, xcb_void_cookie_t{sent[i].sequence});
      }
      const XcbError error(raw);
      if (error && result) result = fail("image read: {}", xcb_error_text(error.get()));
    }
    if (!result || !m_windows) return result;
    return paint_moved(boxes, x0, y0, pixmap, excluded, paint_result, sent[count - 1].sequence);
  }

  // The text of the first of these requests that failed.
  Status first_error(const std::vector<unsigned int>& sequences) {
    Status result;
    for (unsigned int sequence : sequences) {
      const XcbError error(xcb_request_check(m_conn->get(), xcb_void_cookie_t{sequence}));
      if (error && result) result = fail("{}", xcb_error_text(error.get()));
    }
    return result;
  }

  // An excluded window that moved, came or went while the boxes were read may show anywhere it was until
  // the last read was carried out: the events that came before that read's answer tell every such place,
  // and those not painted out yet are. A paint that failed (a window went away under it) is done again on
  // the background, after the windows are read anew.
  Status paint_moved(const std::vector<RootRect>& boxes, int32_t x0, int32_t y0, xcb_pixmap_t pixmap,
                     const std::vector<RootRect>& painted, Status paint_result, unsigned int last_read) {
    std::vector<RootRect> missed;
    auto note_missed = [&] {
      for (const RootRect& r : m_windows->excluded_rects()) {
        if (std::find(painted.begin(), painted.end(), r) == painted.end() &&
            std::find(missed.begin(), missed.end(), r) == missed.end()) {
          missed.push_back(r);
        }
      }
    };
    while (XcbReply<xcb_generic_event_t> event{xcb_poll_for_queued_event(m_conn->get())}) {
      const uint64_t layout = m_windows->layout_serial();
      dispatch(event.get());
      if (m_windows->layout_serial() != layout && event->full_sequence < last_read) note_missed();
    }
    if (!paint_result) {
      MLOG_DEBUG(kLogTarget, "painting around excluded windows failed ({}): reading the windows again",
                 paint_result.error());
      m_windows->resync();
      missed = painted;
      note_missed();
    }
    if (missed.empty()) return {};
    const Status again = first_error(m_windows->paint(pixmap, x0, y0, boxes, missed, WindowStack::Guard::always));
    if (!again) MLOG_WARN(kLogTarget, "painting around excluded windows failed again: {}", again.error());
    return {};
  }

  // Takes the excluded windows' rectangles out of the screen's changes, but for those that changed under
  // them whole anyway: the boxes stay few and wide, and wide boxes are read as whole rows.
  void leave_out_excluded(std::vector<DirtyRect>& rects) const {
    std::vector<RootRect> holes;
    for (const RootRect& hole : m_windows->excluded_rects()) {
      const bool changed_whole = std::any_of(m_window_changes.begin(), m_window_changes.end(),
                                             [&](const RootRect& r) { return contains(r, hole); });
      if (!changed_whole) holes.push_back(RootRect{hole.x - m_monitor.x, hole.y - m_monitor.y, hole.w, hole.h});
    }
    if (holes.empty()) return;
    std::vector<DirtyRect> kept;
    for (const DirtyRect& r : rects) {
      for (const RootRect& piece : subtract(r, holes)) kept.push_back(piece);
    }
    rects = std::move(kept);
  }

  // Starts following the windows when the first one is marked during the capture, and stops when the last
  // mark goes, so that a capture with nothing to leave out costs what it did without. The areas of the
  // marked windows are read again either way.
  void follow_marks() {
    if (!m_can_exclude) return;
    const uint64_t generation = excluded_windows_generation();
    if (generation == m_marks_seen) return;
    m_marks_seen = generation;
    const bool marked = !excluded_windows().ids.empty();
    if (marked && !m_windows) {
      auto windows = TopLevelWindows::start(m_conn->get(), m_conn->screen());
      if (!windows) {
        MLOG_WARN(kLogTarget, "windows marked during the capture stay in it: {}", windows.error());
        return;
      }
      m_windows = std::move(*windows);
    } else if (!marked && m_windows) {
      const std::vector<RootRect> shown = m_windows->excluded_rects();
      m_window_changes.insert(m_window_changes.end(), shown.begin(), shown.end());
      m_windows.reset();
      return;
    } else {
      return;
    }
    const std::vector<RootRect> hidden = m_windows->excluded_rects();
    m_window_changes.insert(m_window_changes.end(), hidden.begin(), hidden.end());
  }

  // Hands every event already received to its owner.
  void take_events() {
    while (XcbReply<xcb_generic_event_t> event{xcb_poll_for_queued_event(m_conn->get())}) dispatch(event.get());
  }

  // The server's clock against ours: a property change on a window of our own comes back stamped with
  // the server's time; the quickest of a few answers says the offset.
  void set_server_clock() {
    xcb_connection_t* c = m_conn->get();
    m_server_clock = mirel_platform::ServerClock{};
    m_time_window = xcb_generate_id(c);
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, 0, m_time_window, m_conn->root(), -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    for (int i = 0; i < 3; ++i) {
      xcb_change_property(c, XCB_PROP_MODE_APPEND, m_time_window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, nullptr);
      xcb_flush(c);
      while (XcbReply<xcb_generic_event_t> event{xcb_wait_for_event(c)}) {
        if ((event->response_type & 0x7F) != XCB_PROPERTY_NOTIFY) {
          dispatch(event.get());
          continue;
        }
        const auto* told = reinterpret_cast<const xcb_property_notify_event_t*>(event.get());
        m_server_clock.observe(m_server_clock.unwrap(told->time), mirel_platform::perf_counter::now_ticks());
        break;
      }
    }
  }

  // Notes when the screen showed a change, from a damage event of the server: of the captured area, and
  // not an excluded window's drawing on itself (the picture leaves it out; a window's own damage tells
  // what changed under or over it).
  void note_change(const xcb_damage_notify_event_t* damage, const RootRect& area, bool root) {
    const int64_t arrived = mirel_platform::perf_counter::now_ticks();
    const int64_t server_ms = m_server_clock.unwrap(damage->timestamp);
    m_server_clock.observe(server_ms, arrived);
    const RootRect crop = m_crop
                              ? RootRect{m_monitor.x + int32_t(m_crop->x), m_monitor.y + int32_t(m_crop->y),
                                         int32_t(m_crop->w), int32_t(m_crop->h)}
                              : RootRect{m_monitor.x, m_monitor.y, int32_t(m_monitor.width), int32_t(m_monitor.height)};
    if (!intersect(area, crop)) return;
    if (root && m_windows) {
      for (const RootRect& hole : m_windows->excluded_rects())
        if (contains(hole, area)) return;
    }
    const std::optional<int64_t> at = m_server_clock.ticks(server_ms, arrived);
    if (!at) return;
    m_changes =
        m_changes ? std::pair{std::min(m_changes->first, *at), std::max(m_changes->second, *at)} : std::pair{*at, *at};
  }

  void dispatch(const xcb_generic_event_t* event) {
    const uint8_t type = event->response_type & 0x7F;
    const auto* damage = type == m_damage_event + XCB_DAMAGE_NOTIFY
                             ? reinterpret_cast<const xcb_damage_notify_event_t*>(event)
                             : nullptr;
    if (damage && damage->damage == m_damage) {
      m_root_damaged = true;
      note_change(damage, RootRect{damage->area.x, damage->area.y, damage->area.width, damage->area.height}, true);
    } else if (type == m_fixes_event + XCB_XFIXES_CURSOR_NOTIFY) {
      m_shape_dirty = true;
    } else if (m_windows) {
      const size_t before = m_window_changes.size();
      m_windows->handle(event, m_window_changes);
      if (damage) {
        for (size_t i = before; i < m_window_changes.size(); ++i) note_change(damage, m_window_changes[i], false);
      }
    }
  }

  // Brings the segment of our own up to the latest read.
  Status sync_spare(const CropRect& crop) {
    const size_t needed = size_t{crop.w} * crop.h * 4;
    if (!m_spare || m_spare->size() != needed) {
      if (m_spare_pixmap) xcb_free_pixmap(m_conn->get(), std::exchange(m_spare_pixmap, 0));
      m_spare.reset();
      m_spare_synced = 0;
      auto seg = TRY(ShmSegment::create(m_conn->get(), needed));
      m_spare = std::move(seg);
    }
    const DirtyArea stale = m_history.stale_since(m_spare_synced, crop.w, crop.h);
    m_spare_synced = 0;
    if (Status read = refresh(crop, stale, m_spare->id(), m_spare->size(), m_spare_pixmap); !read) return read;
    m_spare_synced = m_history.serial();
    return {};
  }

  std::vector<DirtyRect> drain_damage(xcb_connection_t* c) {
    std::vector<DirtyRect> rects;
    xcb_damage_subtract(c, m_damage, XCB_NONE, m_region);
    XcbReply<xcb_xfixes_fetch_region_reply_t> reply(
        xcb_xfixes_fetch_region_reply(c, xcb_xfixes_fetch_region(c, m_region), nullptr));
    if (!reply) return rects;
    const xcb_rectangle_t* r = xcb_xfixes_fetch_region_rectangles(reply.get());
    const int n = xcb_xfixes_fetch_region_rectangles_length(reply.get());
    rects.reserve(n);
    for (int i = 0; i < n; ++i) {
      rects.push_back(DirtyRect{r[i].x - m_monitor.x, r[i].y - m_monitor.y, r[i].width, r[i].height});
    }
    return rects;
  }

  // The pointer's image is fetched only when the server reports a new cursor; its position is polled.
  void read_pointer(DisplayUpdate& update, bool force) {
    xcb_connection_t* c = m_conn->get();
    if (force || m_shape_dirty) {
      m_shape_dirty = false;
      XcbReply<xcb_xfixes_get_cursor_image_reply_t> image(
          xcb_xfixes_get_cursor_image_reply(c, xcb_xfixes_get_cursor_image(c), nullptr));
      if (!image) return;
      m_hot_x = image->xhot;
      m_hot_y = image->yhot;
      m_pointer_x = image->x - m_hot_x - m_monitor.x;
      m_pointer_y = image->y - m_hot_y - m_monitor.y;
      update.pointer_updated = true;
      update.pointer_x = m_pointer_x;
      update.pointer_y = m_pointer_y;
      update.pointer_visible = image->width > 0 && image->height > 0;
      m_pointer_visible = update.pointer_visible;
      update.shape = pointer_shape_from_premultiplied_argb(xcb_xfixes_get_cursor_image_cursor_image(image.get()),
                                                           image->width, image->height);
      return;
    }
    take_pointer(update, xcb_query_pointer(c, m_conn->root()));
  }

  // The position from a pointer query already sent.
  void take_pointer(DisplayUpdate& update, xcb_query_pointer_cookie_t cookie) {
    XcbReply<xcb_query_pointer_reply_t> p(xcb_query_pointer_reply(m_conn->get(), cookie, nullptr));
    if (!p) return;
    const int32_t x = p->root_x - m_hot_x - m_monitor.x;
    const int32_t y = p->root_y - m_hot_y - m_monitor.y;
    const bool visible = m_pointer_visible && p->same_screen;
    if (x == m_pointer_x && y == m_pointer_y) return;
    m_pointer_x = x;
    m_pointer_y = y;
    update.pointer_updated = true;
    update.pointer_x = x;
    update.pointer_y = y;
    update.pointer_visible = visible;
  }

  MonitorInfo m_monitor;
  WindowExclusion m_exclusion;
  std::optional<CropRect> m_crop;
  mirel_platform::ServerClock m_server_clock;
  xcb_window_t m_time_window = 0;
  // When the screen showed the first and the last change of the captured area not yet fetched.
  std::optional<std::pair<int64_t, int64_t>> m_changes;
  std::optional<XcbConnection> m_conn;
  // Declared after the connection, so it goes first.
  std::unique_ptr<TopLevelWindows> m_windows;
  std::vector<RootRect> m_window_changes;  // changes of the picture the screen does not show
  bool m_root_damaged = false;
  bool m_can_exclude = false;
  uint64_t m_marks_seen = 0;
  xcb_pixmap_t m_spare_pixmap = 0;
  std::shared_ptr<ShmPool> m_pool;
  std::unique_ptr<ShmSegment> m_spare;
  uint64_t m_spare_synced = 0;
  AreaHistory m_history;
  xcb_gcontext_t m_gc = 0;
  uint8_t m_depth = 24;
  bool m_shared_pixmaps = false;
  xcb_damage_damage_t m_damage = 0;
  xcb_xfixes_region_t m_region = 0;
  uint8_t m_damage_event = 0;
  bool m_first = true;
  uint8_t m_fixes_event = 0;
  bool m_shape_dirty = true;
  bool m_pointer_visible = false;
  int32_t m_hot_x = 0;
  int32_t m_hot_y = 0;
  int32_t m_pointer_x = 0;
  int32_t m_pointer_y = 0;
};

}  // namespace

Result<std::unique_ptr<DisplaySource>> open_duplication(const MonitorInfo& monitor, WindowExclusion exclusion) {
  auto source = std::make_unique<X11DisplaySource>(monitor, exclusion);
  TRY(source->connect());
  return std::unique_ptr<DisplaySource>(std::move(source));
}

}  // namespace mirel_capture
