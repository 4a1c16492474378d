#pragma once
// Shared-memory segments for image reads; connections and replies are the platform's owners.

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "mirel_capture/captured_frame.h"
#include "mirel_capture/duplication_loop.h"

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
  // Gives up the mapping and the attachment without undoing them: the caller owns both from here on.
  void release() {
    m_seg = 0;
    m_data = nullptr;
  }

 private:
  ShmSegment() = default;
  xcb_connection_t* m_conn = nullptr;
  xcb_shm_seg_t m_seg = 0;
  uint8_t* m_data = nullptr;
  size_t m_size = 0;
};

// Segments of one size attached to one X connection, lent out as frame pixels so the X server writes a
// picture where its consumer reads it, and given back when the last holder of the frame lets go. Taken and
// closed on the capture thread; given back from any thread. After close() a lent segment is freed by its
// last holder.
class ShmPool : public std::enable_shared_from_this<ShmPool> {
 public:
  struct Slot {
    uint8_t* data = nullptr;
    xcb_shm_seg_t seg = 0;
    // The read whose picture the segment holds (0: none), and the box drawn over since.
    uint64_t synced = 0;
    std::optional<CropRect> scribbled;
    // The X server's pixmap over the segment, made by the first read that copies into it (0: none).
    xcb_pixmap_t pixmap = 0;
    bool lent = false;
  };

  static std::shared_ptr<ShmPool> make(xcb_connection_t* conn, size_t size, size_t limit);
  ~ShmPool();
  size_t size() const { return m_size; }

  // A segment that is not lent: the one holding the latest read, or a new one while fewer than the
  // limit exist. None when every segment is lent and the limit is reached.
  mirel_platform::Result<Slot*> take();
  // Lends the slot's bytes; the slot is free again once every copy of the buffer is gone.
  PixelBuffer lend(Slot* slot);
  // Marks every segment as holding nothing and frees their pixmaps.
  void forget();
  // Frees the pixmaps and detaches every segment from the X server; free ones are unmapped now.
  void close();

 private:
  ShmPool(xcb_connection_t* conn, size_t size, size_t limit) : m_conn(conn), m_size(size), m_limit(limit) {}
  void give_back(Slot* slot);

  xcb_connection_t* m_conn;
  size_t m_size;
  size_t m_limit;
  std::mutex m_mutex;
  bool m_closed = false;
  std::vector<std::unique_ptr<Slot>> m_slots;
};

// Reads width × height BGRA pixels of the drawable at (x, y) straight into the segment at offset, tightly
// packed, the alpha bytes as the server gives them.
mirel_platform::Status shm_read(xcb_connection_t* conn, ShmSegment& shm, xcb_drawable_t drawable, int32_t x, int32_t y,
                                uint32_t width, uint32_t height, size_t offset);
// The same into a segment given by its id and size.
mirel_platform::Status shm_read(xcb_connection_t* conn, xcb_shm_seg_t seg, size_t size, xcb_drawable_t drawable,
                                int32_t x, int32_t y, uint32_t width, uint32_t height, size_t offset);

}  // namespace mirel_capture
