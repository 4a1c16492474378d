#pragma once
// Small owners for xcb connections, replies and shared-memory segments.

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "mirel_platform/result.h"

namespace mirel_capture {

template <class T>
struct FreeDeleter {
  void operator()(T* p) const { std::free(p); }
};
template <class T>
using XcbReply = std::unique_ptr<T, FreeDeleter<T>>;

class XcbConnection {
 public:
  static mirel_platform::Result<XcbConnection> open();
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

// A System V shared-memory segment attached to the X server.
class ShmSegment {
 public:
  static mirel_platform::Result<std::unique_ptr<ShmSegment>> create(xcb_connection_t* conn, size_t size);
  ~ShmSegment();
  ShmSegment(const ShmSegment&) = delete;
  ShmSegment& operator=(const ShmSegment&) = delete;

  xcb_shm_seg_t id() const { return m_seg; }
  uint8_t* data() const { return m_data; }
  size_t size() const { return m_size; }

 private:
  ShmSegment() = default;
  xcb_connection_t* m_conn = nullptr;
  xcb_shm_seg_t m_seg = 0;
  uint8_t* m_data = nullptr;
  size_t m_size = 0;
};

xcb_atom_t intern_atom(xcb_connection_t* conn, const char* name);
std::string xcb_error_text(const xcb_generic_error_t* error);

// Reads width × height BGRA pixels of the drawable at (x, y) straight into the segment at offset, tightly
// packed. opaque sets every alpha byte to 255 (a depth-24 image has none of its own).
mirel_platform::Status shm_read(xcb_connection_t* conn, ShmSegment& shm, xcb_drawable_t drawable, int32_t x, int32_t y,
                                uint32_t width, uint32_t height, size_t offset, bool opaque);

}  // namespace mirel_capture
