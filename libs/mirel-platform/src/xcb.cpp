#include "mirel_platform/xcb.h"

#include <cstring>
#include <utility>

namespace mirel_platform::x11 {

Result<XcbConnection> XcbConnection::open() {
  int screen_number = 0;
  xcb_connection_t* conn = xcb_connect(nullptr, &screen_number);
  if (xcb_connection_has_error(conn)) {
    xcb_disconnect(conn);
    return fail("cannot open the X display {}", std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "(unset)");
  }
  auto it = xcb_setup_roots_iterator(xcb_get_setup(conn));
  for (int i = 0; i < screen_number && it.rem; ++i) xcb_screen_next(&it);
  return XcbConnection(conn, it.data);
}

XcbConnection::XcbConnection(XcbConnection&& other) noexcept
    : m_conn(std::exchange(other.m_conn, nullptr)), m_screen(other.m_screen) {}

XcbConnection& XcbConnection::operator=(XcbConnection&& other) noexcept {
  if (this != &other) {
    if (m_conn) xcb_disconnect(m_conn);
    m_conn = std::exchange(other.m_conn, nullptr);
    m_screen = other.m_screen;
  }
  return *this;
}

XcbConnection::~XcbConnection() {
  if (m_conn) xcb_disconnect(m_conn);
}

bool XcbConnection::has_error() const { return xcb_connection_has_error(m_conn) != 0; }

xcb_atom_t intern_atom(xcb_connection_t* conn, const char* name) {
  XcbReply<xcb_intern_atom_reply_t> reply(
      xcb_intern_atom_reply(conn, xcb_intern_atom(conn, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

std::string xcb_error_text(const xcb_generic_error_t* error) {
  if (!error) return "X connection closed";
  return fmt::format("X error {} (request {}.{})", error->error_code, error->major_code, error->minor_code);
}

}  // namespace mirel_platform::x11
