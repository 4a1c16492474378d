#pragma once
// Shared-memory segments for image reads; connections and replies are the platform's owners.

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <memory>
#include <string>

#include "mirel_platform/result.h"
#include "mirel_platform/xcb.h"

namespace mirel_capture {

using mirel_platform::x11::intern_atom;
using mirel_platform::x11::xcb_error_text;
using mirel_platform::x11::XcbConnection;
using mirel_platform::x11::XcbError;
using mirel_platform::x11::XcbReply;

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

// Reads width × height BGRA pixels of the drawable at (x, y) straight into the segment at offset, tightly
// packed. opaque sets every alpha byte to 255 (a depth-24 image has none of its own).
mirel_platform::Status shm_read(xcb_connection_t* conn, ShmSegment& shm, xcb_drawable_t drawable, int32_t x, int32_t y,
                                uint32_t width, uint32_t height, size_t offset, bool opaque);

}  // namespace mirel_capture
