#include <xcb/xcb.h>

#include <X11/keysym.h>

#include <vector>

#include "mirel_platform/xcb.h"
#include "tarno_lib/session/key_poll.h"

namespace tarno_lib::session {

namespace {

using mirel_platform::x11::XcbConnection;
using mirel_platform::x11::XcbReply;

// The key map and pointer over a connection of this thread's own.
class X11KeyState final : public KeyStateReader {
 public:
  X11KeyState(XcbConnection conn, ChordLetter letter) : m_conn(std::move(conn)) {
    xcb_connection_t* c = m_conn.get();
    const xcb_setup_t* setup = xcb_get_setup(c);
    const uint8_t first = setup->min_keycode;
    const uint8_t count = static_cast<uint8_t>(setup->max_keycode - first + 1);
    const XcbReply<xcb_get_keyboard_mapping_reply_t> map(
        xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, first, count), nullptr));
    if (!map) return;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.get());
    const int per = map->keysyms_per_keycode;
    const xcb_keysym_t wanted = letter == ChordLetter::Z ? XK_z : XK_x;
    for (int i = 0; i < count; ++i) {
      const xcb_keysym_t sym = per > 0 ? syms[i * per] : 0;
      const uint8_t code = static_cast<uint8_t>(first + i);
      if (sym == XK_Control_L || sym == XK_Control_R) m_ctrl.push_back(code);
      if (sym == XK_Shift_L || sym == XK_Shift_R) m_shift.push_back(code);
      if (sym == wanted) m_letter.push_back(code);
    }
  }

  std::optional<ChordSample> sample() override {
    const XcbReply<xcb_query_keymap_reply_t> keys(
        xcb_query_keymap_reply(m_conn.get(), xcb_query_keymap(m_conn.get()), nullptr));
    if (!keys) return std::nullopt;
    auto any_down = [&](const std::vector<uint8_t>& codes) {
      for (uint8_t k : codes) {
        if (keys->keys[k / 8] & (1 << (k % 8))) return true;
      }
      return false;
    };
    return ChordSample{any_down(m_ctrl), any_down(m_shift), any_down(m_letter)};
  }

  std::optional<PointerPosition> pointer() override {
    const XcbReply<xcb_query_pointer_reply_t> p(
        xcb_query_pointer_reply(m_conn.get(), xcb_query_pointer(m_conn.get(), m_conn.root()), nullptr));
    if (!p) return std::nullopt;
    return PointerPosition{p->root_x, p->root_y};
  }

 private:
  XcbConnection m_conn;
  std::vector<uint8_t> m_ctrl, m_shift, m_letter;
};

}  // namespace

std::unique_ptr<KeyStateReader> open_x11_key_state(ChordLetter letter) {
  auto conn = XcbConnection::open();
  if (!conn) return nullptr;
  return std::make_unique<X11KeyState>(std::move(*conn), letter);
}

}  // namespace tarno_lib::session
