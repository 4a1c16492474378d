#include <xcb/xcb.h>

#include <X11/keysym.h>

#include <cstdlib>
#include <vector>

#include "tarno_lib/session/key_poll.h"

namespace tarno_lib::session {

namespace {

// The key map and pointer over a connection of this thread's own.
class X11KeyState final : public KeyStateReader {
 public:
  X11KeyState(xcb_connection_t* conn, xcb_window_t root, ChordLetter letter) : m_conn(conn), m_root(root) {
    const xcb_setup_t* setup = xcb_get_setup(conn);
    const uint8_t first = setup->min_keycode;
    const uint8_t count = static_cast<uint8_t>(setup->max_keycode - first + 1);
    xcb_get_keyboard_mapping_reply_t* map =
        xcb_get_keyboard_mapping_reply(conn, xcb_get_keyboard_mapping(conn, first, count), nullptr);
    if (!map) return;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
    const int per = map->keysyms_per_keycode;
    const xcb_keysym_t wanted = letter == ChordLetter::Z ? XK_z : XK_x;
    for (int i = 0; i < count; ++i) {
      const xcb_keysym_t sym = per > 0 ? syms[i * per] : 0;
      const uint8_t code = static_cast<uint8_t>(first + i);
      if (sym == XK_Control_L || sym == XK_Control_R) m_ctrl.push_back(code);
      if (sym == XK_Shift_L || sym == XK_Shift_R) m_shift.push_back(code);
      if (sym == wanted) m_letter.push_back(code);
    }
    std::free(map);
  }
  ~X11KeyState() override { xcb_disconnect(m_conn); }

  std::optional<ChordSample> sample() override {
    xcb_query_keymap_reply_t* keys = xcb_query_keymap_reply(m_conn, xcb_query_keymap(m_conn), nullptr);
    if (!keys) return std::nullopt;
    auto any_down = [&](const std::vector<uint8_t>& codes) {
      for (uint8_t k : codes) {
        if (keys->keys[k / 8] & (1 << (k % 8))) return true;
      }
      return false;
    };
    ChordSample s{any_down(m_ctrl), any_down(m_shift), any_down(m_letter)};
    std::free(keys);
    return s;
  }

  std::optional<PointerPosition> pointer() override {
    xcb_query_pointer_reply_t* p = xcb_query_pointer_reply(m_conn, xcb_query_pointer(m_conn, m_root), nullptr);
    if (!p) return std::nullopt;
    PointerPosition at{p->root_x, p->root_y};
    std::free(p);
    return at;
  }

 private:
  xcb_connection_t* m_conn;
  xcb_window_t m_root;
  std::vector<uint8_t> m_ctrl, m_shift, m_letter;
};

}  // namespace

std::unique_ptr<KeyStateReader> open_x11_key_state(ChordLetter letter) {
  xcb_connection_t* conn = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(conn)) {
    xcb_disconnect(conn);
    return nullptr;
  }
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(conn)).data->root;
  return std::make_unique<X11KeyState>(conn, root, letter);
}

}  // namespace tarno_lib::session
