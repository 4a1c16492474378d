#pragma once
// A plain coloured top-level window made by the test itself: another X client than the capture's own.

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>

#include "mirel_platform/xcb.h"

namespace mirel_capture::testing {

using mirel_platform::x11::XcbReply;

class TestDisplay {
 public:
  TestDisplay() {
    if (auto opened = mirel_platform::x11::XcbConnection::open()) {
      m_owner.emplace(std::move(*opened));
      m_conn = m_owner->get();
      m_screen = m_owner->screen();
    }
  }

  bool ok() const { return m_owner && !m_owner->has_error(); }
  xcb_connection_t* conn() const { return m_conn; }

  // An unmanaged-looking but ordinary top-level window filled with rgb; with a parent, its child.
  xcb_window_t window(int16_t x, int16_t y, uint16_t w, uint16_t h, uint32_t rgb, xcb_window_t parent = 0) {
    const xcb_window_t id = xcb_generate_id(m_conn);
    const uint32_t values[] = {rgb};
    xcb_create_window(m_conn, XCB_COPY_FROM_PARENT, id, parent ? parent : m_screen->root, x, y, w, h, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, m_screen->root_visual, XCB_CW_BACK_PIXEL, values);
    xcb_map_window(m_conn, id);
    sync();
    return id;
  }
  // A top-level window of depth 32 filled with argb; none when the server has no such visual.
  std::optional<xcb_window_t> argb_window(int16_t x, int16_t y, uint16_t w, uint16_t h, uint32_t argb) {
    xcb_visualid_t visual = 0;
    for (auto d = xcb_screen_allowed_depths_iterator(m_screen); d.rem && !visual; xcb_depth_next(&d)) {
      if (d.data->depth != 32) continue;
      for (auto v = xcb_depth_visuals_iterator(d.data); v.rem && !visual; xcb_visualtype_next(&v)) {
        if (v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR) visual = v.data->visual_id;
      }
    }
    if (!visual) return std::nullopt;
    const xcb_colormap_t colours = xcb_generate_id(m_conn);
    xcb_create_colormap(m_conn, XCB_COLORMAP_ALLOC_NONE, colours, m_screen->root, visual);
    const xcb_window_t id = xcb_generate_id(m_conn);
    const uint32_t values[] = {argb, 0, colours};
    xcb_create_window(m_conn, 32, id, m_screen->root, x, y, w, h, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_COLORMAP, values);
    xcb_map_window(m_conn, id);
    sync();
    return id;
  }
  // Gives the window a pointer of its own, a white 16 × 16 square from its top left corner, so that
  // the pointer over it looks the same whatever cursor the display's root window was left with.
  void white_pointer(xcb_window_t id) {
    const xcb_pixmap_t bits = xcb_generate_id(m_conn);
    xcb_create_pixmap(m_conn, 1, bits, m_screen->root, 16, 16);
    const xcb_gcontext_t gc = xcb_generate_id(m_conn);
    const uint32_t ones[] = {1};
    xcb_create_gc(m_conn, gc, bits, XCB_GC_FOREGROUND, ones);
    const xcb_rectangle_t all{0, 0, 16, 16};
    xcb_poly_fill_rectangle(m_conn, bits, gc, 1, &all);
    const xcb_cursor_t cursor = xcb_generate_id(m_conn);
    xcb_create_cursor(m_conn, cursor, bits, bits, 0xFFFF, 0xFFFF, 0xFFFF, 0, 0, 0, 0, 0);
    xcb_change_window_attributes(m_conn, id, XCB_CW_CURSOR, &cursor);
    xcb_free_cursor(m_conn, cursor);
    xcb_free_gc(m_conn, gc);
    xcb_free_pixmap(m_conn, bits);
    sync();
  }
  void destroy(xcb_window_t id) {
    xcb_destroy_window(m_conn, id);
    sync();
  }
  void move(xcb_window_t id, int32_t x, int32_t y) {
    const uint32_t values[] = {uint32_t(x), uint32_t(y)};
    xcb_configure_window(m_conn, id, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
    sync();
  }
  // Fills the window, or the part of it at (x, y) of w × h.
  void fill(xcb_window_t id, uint32_t rgb, int16_t x = 0, int16_t y = 0, uint16_t w = 0, uint16_t h = 0) {
    xcb_change_window_attributes(m_conn, id, XCB_CW_BACK_PIXEL, &rgb);
    xcb_clear_area(m_conn, 0, id, x, y, w, h);
    sync();
  }
  void sync() {
    // A round trip: the server has carried out every request before it answers.
    XcbReply<xcb_get_input_focus_reply_t>(xcb_get_input_focus_reply(m_conn, xcb_get_input_focus(m_conn), nullptr));
  }

 private:
  std::optional<mirel_platform::x11::XcbConnection> m_owner;
  xcb_connection_t* m_conn = nullptr;
  xcb_screen_t* m_screen = nullptr;
};

}  // namespace mirel_capture::testing
