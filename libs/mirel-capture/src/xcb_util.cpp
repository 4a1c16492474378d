#include "xcb_util.h"

#include "mirel_platform/try.h"
#include "pixel_buffer.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace mirel_capture {

using mirel_platform::fail;
using mirel_platform::Result;
using mirel_platform::Status;

Result<std::unique_ptr<ShmSegment>> ShmSegment::create(xcb_connection_t* conn, size_t size) {
  std::unique_ptr<ShmSegment> seg(new ShmSegment());
  const int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
  if (id < 0) return fail("shared memory: {}", mirel_platform::os_error_text(errno));
  void* data = shmat(id, nullptr, 0);
  if (data == reinterpret_cast<void*>(-1)) {
    const int err = errno;
    shmctl(id, IPC_RMID, nullptr);
    return fail("shared memory: {}", mirel_platform::os_error_text(err));
  }
  seg->m_conn = conn;
  seg->m_data = static_cast<uint8_t*>(data);
  seg->m_size = size;
  seg->m_seg = xcb_generate_id(conn);
  const XcbError error(xcb_request_check(conn, xcb_shm_attach_checked(conn, seg->m_seg, id, 0)));
  // The segment is freed once both sides have detached.
  shmctl(id, IPC_RMID, nullptr);
  if (error) {
    seg->m_seg = 0;
    return fail("shared memory attach: {}", xcb_error_text(error.get()));
  }
  return seg;
}

ShmSegment::~ShmSegment() {
  if (m_seg) xcb_shm_detach(m_conn, m_seg);
  if (m_data) shmdt(m_data);
}

Status shm_read(xcb_connection_t* conn, ShmSegment& shm, xcb_drawable_t drawable, int32_t x, int32_t y, uint32_t width,
                uint32_t height, size_t offset) {
  return shm_read(conn, shm.id(), shm.size(), drawable, x, y, width, height, offset);
}

Status shm_read(xcb_connection_t* conn, xcb_shm_seg_t seg, size_t size, xcb_drawable_t drawable, int32_t x, int32_t y,
                uint32_t width, uint32_t height, size_t offset) {
  if (offset + size_t{width} * height * 4 > size) return fail("image read: the rows do not fit the buffer");
  xcb_generic_error_t* error = nullptr;
  XcbReply<xcb_shm_get_image_reply_t> reply(
      xcb_shm_get_image_reply(conn,
                              xcb_shm_get_image(conn, drawable, static_cast<int16_t>(x), static_cast<int16_t>(y),
                                                static_cast<uint16_t>(width), static_cast<uint16_t>(height), ~0u,
                                                XCB_IMAGE_FORMAT_Z_PIXMAP, seg, static_cast<uint32_t>(offset)),
                              &error));
  if (!reply) return fail("image read: {}", xcb_error_text(XcbError(error).get()));
  return {};
}

std::shared_ptr<ShmPool> ShmPool::make(xcb_connection_t* conn, size_t size, size_t limit) {
  return std::shared_ptr<ShmPool>(new ShmPool(conn, size, limit));
}

ShmPool::~ShmPool() {
  // Only reached once nothing is lent: the last holder's give_back ran first.
  close();
}

Result<ShmPool::Slot*> ShmPool::take() {
  std::lock_guard lock(m_mutex);
  if (m_closed) return fail("image read: the pool is closed");
  Slot* best = nullptr;
  for (auto& slot : m_slots) {
    if (!slot->lent && (!best || slot->synced > best->synced)) best = slot.get();
  }
  if (best) return best;
  if (m_slots.size() >= m_limit) return nullptr;
  auto segment = TRY(ShmSegment::create(m_conn, m_size));
  auto slot = std::make_unique<Slot>();
  slot->data = segment->data();
  slot->seg = segment->id();
  // The slot owns the mapping and the attachment from here on.
  segment->release();
  m_slots.push_back(std::move(slot));
  return m_slots.back().get();
}

PixelBuffer ShmPool::lend(Slot* slot) {
  {
    std::lock_guard lock(m_mutex);
    slot->lent = true;
  }
  std::shared_ptr<void> keep(slot, [pool = shared_from_this()](void* p) { pool->give_back(static_cast<Slot*>(p)); });
  return PixelBuffer::lent(slot->data, m_size, std::move(keep));
}

void ShmPool::give_back(Slot* slot) {
  std::lock_guard lock(m_mutex);
  slot->lent = false;
  if (!m_closed) return;
  shmdt(slot->data);
  std::erase_if(m_slots, [&](const std::unique_ptr<Slot>& s) { return s.get() == slot; });
}

void ShmPool::forget() {
  std::lock_guard lock(m_mutex);
  for (auto& slot : m_slots) {
    slot->synced = 0;
    slot->scribbled.reset();
    if (slot->pixmap) xcb_free_pixmap(m_conn, std::exchange(slot->pixmap, 0));
  }
}

void ShmPool::close() {
  std::lock_guard lock(m_mutex);
  if (m_closed) return;
  m_closed = true;
  for (auto& slot : m_slots) {
    if (slot->pixmap) xcb_free_pixmap(m_conn, std::exchange(slot->pixmap, 0));
    xcb_shm_detach(m_conn, slot->seg);
  }
  std::erase_if(m_slots, [](const std::unique_ptr<Slot>& s) {
    if (s->lent) return false;
    shmdt(s->data);
    return true;
  });
}

}  // namespace mirel_capture
