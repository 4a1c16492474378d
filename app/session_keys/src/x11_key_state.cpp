#include <poll.h>
#include <xcb/xcb.h>

#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "mirel_platform/perf_counter.h"
#include "mirel_platform/server_time.h"
#include "mirel_platform/xcb.h"
#include "tarno_lib/session/key_poll.h"

namespace tarno_lib::session {

namespace {

using mirel_platform::x11::XcbConnection;
using mirel_platform::x11::XcbError;
using mirel_platform::x11::XcbReply;

// The key codes whose first key symbol is one of `wanted`.
std::vector<uint8_t> key_codes(xcb_connection_t* c, std::initializer_list<xcb_keysym_t> wanted) {
  std::vector<uint8_t> codes;
  const xcb_setup_t* setup = xcb_get_setup(c);
  const uint8_t first = setup->min_keycode;
  const uint8_t count = static_cast<uint8_t>(setup->max_keycode - first + 1);
  const XcbReply<xcb_get_keyboard_mapping_reply_t> map(
      xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, first, count), nullptr));
  if (!map) return codes;
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.get());
  const int per = map->keysyms_per_keycode;
  for (int i = 0; i < count; ++i) {
    const xcb_keysym_t sym = per > 0 ? syms[i * per] : 0;
    if (std::find(wanted.begin(), wanted.end(), sym) != wanted.end()) codes.push_back(uint8_t(first + i));
  }
  return codes;
}

// The key map and pointer over a connection of this thread's own.
class X11KeyState final : public KeyStateReader {
 public:
  X11KeyState(XcbConnection conn, ChordLetter letter) : m_conn(std::move(conn)) {
    xcb_connection_t* c = m_conn.get();
    m_ctrl = key_codes(c, {XK_Control_L, XK_Control_R});
    m_shift = key_codes(c, {XK_Shift_L, XK_Shift_R});
    m_letter = key_codes(c, {xcb_keysym_t(letter == ChordLetter::Z ? XK_z : XK_x)});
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

// Ctrl+Shift+X grabbed on the root window with every state of Caps Lock and Num Lock, so that the
// server sends its presses here and to no window. A press is dated by the server's time in it, put
// on our clock by the server clock.
class X11StopKey final : public StopKeyPresses {
 public:
  static std::unique_ptr<X11StopKey> take() {
    auto conn = XcbConnection::open();
    if (!conn) return nullptr;
    std::unique_ptr<X11StopKey> keys(new X11StopKey(std::move(*conn)));
    xcb_connection_t* c = keys->m_conn.get();
    keys->m_letter = key_codes(c, {XK_x});
    if (keys->m_letter.empty()) return nullptr;
    const uint16_t chord = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT;
    std::vector<xcb_void_cookie_t> asked;
    for (uint8_t code : keys->m_letter) {
      for (int locks : {0, int(XCB_MOD_MASK_LOCK), int(XCB_MOD_MASK_2), XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2}) {
        asked.push_back(xcb_grab_key_checked(c, 0, keys->m_conn.root(), uint16_t(chord | locks), code,
                                             XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
      }
    }
    bool refused = false;
    for (xcb_void_cookie_t cookie : asked) refused |= XcbError(xcb_request_check(c, cookie)) != nullptr;
    // Another program holds the chord: it is polled instead (closing the connection lets go of the rest).
    if (refused) return nullptr;
    return keys;
  }

  std::optional<int64_t> wait_for_press(std::chrono::milliseconds timeout) override {
    xcb_connection_t* c = m_conn.get();
    for (;;) {
      std::optional<Arrived> next = read_event();
      if (!next) {
        if (xcb_connection_has_error(c)) {
          m_held = false;
          std::this_thread::sleep_for(timeout);
          return std::nullopt;
        }
        pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
        if (::poll(&fd, 1, int(timeout.count())) <= 0) return std::nullopt;
        continue;
      }
      const xcb_generic_event_t* event = next->event.get();
      const uint8_t type = event->response_type & 0x7f;
      if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) continue;
      const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
      if (std::find(m_letter.begin(), m_letter.end(), key->detail) == m_letter.end()) continue;
      if (type == XCB_KEY_RELEASE) {
        m_held = false;
        m_released_at = key->time;
        continue;
      }
      // A repeat: the server repeats a held key as a release and a press at the same moment.
      const bool repeat = m_held || (m_released_at && *m_released_at == key->time);
      m_held = true;
      if (!repeat) return m_clock.ticks(next->server_ms, next->at).value_or(next->at);
    }
  }

  bool letter_held() const override { return m_held; }

 private:
  struct Arrived {
    XcbReply<xcb_generic_event_t> event;
    int64_t at = 0;         // our clock when it was read
    int64_t server_ms = 0;  // a key event's time, unwrapped; 0 for another event
  };

  explicit X11StopKey(XcbConnection conn) : m_conn(std::move(conn)) {}

  // An event read from the connection and dated; a key event's time also tells the clocks' offset.
  std::optional<Arrived> read_event() {
    XcbReply<xcb_generic_event_t> event(xcb_poll_for_event(m_conn.get()));
    if (!event) return std::nullopt;
    Arrived got{std::move(event), mirel_platform::perf_counter::now_ticks(), 0};
    const uint8_t type = got.event->response_type & 0x7f;
    if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
      got.server_ms = m_clock.unwrap(reinterpret_cast<const xcb_key_press_event_t*>(got.event.get())->time);
      m_clock.observe(got.server_ms, got.at);
    }
    return got;
  }

  XcbConnection m_conn;
  std::vector<uint8_t> m_letter;
  bool m_held = false;
  std::optional<xcb_timestamp_t> m_released_at;
  mirel_platform::ServerClock m_clock;
};

}  // namespace

std::unique_ptr<StopKeyPresses> take_x11_stop_key() { return X11StopKey::take(); }

std::unique_ptr<KeyStateReader> open_x11_key_state(ChordLetter letter) {
  auto conn = XcbConnection::open();
  if (!conn) return nullptr;
  return std::make_unique<X11KeyState>(std::move(*conn), letter);
}

}  // namespace tarno_lib::session
