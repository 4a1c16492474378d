#pragma once
// The system calls the V4L2 backend makes on a device node, behind one interface so that a test can
// stand in a scripted device for a real one.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace mirel_camera {

class V4l2Io {
 public:
  virtual ~V4l2Io() = default;
  // Each answers like the system call of its name, with errno set on failure.
  virtual int open(const char* path, int flags) = 0;
  virtual int close(int fd) = 0;
  virtual int ioctl(int fd, unsigned long request, void* arg) = 0;
  virtual void* mmap(size_t length, int fd, int64_t offset) = 0;  // MAP_FAILED on failure
  virtual int munmap(void* start, size_t length) = 0;
  // Waits for a frame: > 0 ready (revents gets the poll events), 0 timeout, < 0 error.
  virtual int poll(int fd, int timeout_ms, short& revents) = 0;
};

// The real calls.
std::shared_ptr<V4l2Io> system_v4l2_io();

}  // namespace mirel_camera
