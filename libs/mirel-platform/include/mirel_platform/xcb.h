#pragma once
// Owners for xcb connections and replies, shared by every module that talks to the X server over xcb.
// Include only from sources that use xcb.

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "mirel_platform/result.h"

namespace mirel_platform::x11 {

struct MallocFree {
  void operator()(void* p) const { std::free(p); }
};
// A reply, event or error that xcb allocated for the caller.
template <class T>
using XcbReply = std::unique_ptr<T, MallocFree>;
using XcbError = XcbReply<xcb_generic_error_t>;

// A connection to $DISPLAY and its default screen; disconnected when the owner goes.
class XcbConnection {
 public:
  // Errors: "cannot open the X display <name>".
  static Result<XcbConnection> open();
  XcbConnection(XcbConnection&& other) noexcept;
  XcbConnection& operator=(XcbConnection&& other) noexcept;
  ~XcbConnection();

  xcb_connection_t* get() const { return m_conn; }
  xcb_screen_t* screen() const { return m_screen; }
  xcb_window_t root() const { return m_screen->root; }
  bool has_error() const;

 private:
  XcbConnection(xcb_connection_t* conn, xcb_screen_t* screen) : m_conn(conn), m_screen(screen) {}
  xcb_connection_t* m_conn = nullptr;
  xcb_screen_t* m_screen = nullptr;
};

// XCB_ATOM_NONE when the server does not answer.
xcb_atom_t intern_atom(xcb_connection_t* conn, const char* name);

// "X error C (request M.m)", or "X connection closed" without an error.
std::string xcb_error_text(const xcb_generic_error_t* error);

}  // namespace mirel_platform::x11
