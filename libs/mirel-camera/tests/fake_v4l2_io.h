#pragma once
// A scripted V4L2 capture device behind the backend's system-call seam: YUYV frames of one colour,
// a list of frame sizes at 30 and 15 fps, mmap buffers, and a failure after a chosen frame.

#include <linux/videodev2.h>
#include <poll.h>
#include <sys/mman.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "mirel_camera/v4l2_io.h"

namespace mirel_camera::testing {

class FakeV4l2Io : public V4l2Io {
 public:
  struct Size {
    uint32_t width, height;
  };
  std::string device_path;
  std::string card = "Fake Camera";
  std::vector<Size> sizes = {{160, 120}, {1280, 720}};
  // The colour of every frame as Y, U, V.
  uint8_t y = 81, u = 90, v = 240;
  // After this many frames DQBUF fails with this errno (0: never).
  uint32_t fail_after = 0;
  int fail_errno = ENODEV;

  // What the backend asked for.
  uint32_t set_width = 0, set_height = 0;
  v4l2_fract set_period{};
  bool streaming = false;
  bool closed = false;
  std::atomic<bool> failed{false};  // the scripted failure was answered

  int open(const char* path, int) override {
    if (device_path != path) {
      errno = ENOENT;
      return -1;
    }
    closed = false;
    return kFd;
  }
  int close(int) override {
    closed = true;
    return 0;
  }
  void* mmap(size_t length, int, int64_t offset) override {
    size_t index = static_cast<size_t>(offset) / kBufferBytes;
    if (index >= m_buffers.size() || length > kBufferBytes) return MAP_FAILED;
    return m_buffers[index].data();
  }
  int munmap(void*, size_t) override { return 0; }
  int poll(int, int, short& revents) override {
    revents = streaming && !m_queued.empty() ? POLLIN : 0;
    return revents ? 1 : 0;
  }

  int ioctl(int fd, unsigned long request, void* arg) override {
    if (fd != kFd) return fail(EBADF);
    switch (request) {
      case VIDIOC_QUERYCAP: {
        auto* cap = static_cast<v4l2_capability*>(arg);
        std::memset(cap, 0, sizeof *cap);
        std::strncpy(reinterpret_cast<char*>(cap->card), card.c_str(), sizeof cap->card - 1);
        cap->device_caps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
        cap->capabilities = cap->device_caps | V4L2_CAP_DEVICE_CAPS;
        return 0;
      }
      case VIDIOC_ENUM_FMT: {
        auto* desc = static_cast<v4l2_fmtdesc*>(arg);
        if (desc->index != 0) return fail(EINVAL);
        desc->pixelformat = V4L2_PIX_FMT_YUYV;
        return 0;
      }
      case VIDIOC_ENUM_FRAMESIZES: {
        auto* size = static_cast<v4l2_frmsizeenum*>(arg);
        if (size->index >= sizes.size()) return fail(EINVAL);
        size->type = V4L2_FRMSIZE_TYPE_DISCRETE;
        size->discrete = {sizes[size->index].width, sizes[size->index].height};
        return 0;
      }
      case VIDIOC_ENUM_FRAMEINTERVALS: {
        auto* interval = static_cast<v4l2_frmivalenum*>(arg);
        if (interval->index > 1) return fail(EINVAL);
        interval->type = V4L2_FRMIVAL_TYPE_DISCRETE;
        interval->discrete = {1, interval->index == 0 ? 15u : 30u};
        return 0;
      }
      case VIDIOC_S_FMT:
      case VIDIOC_G_FMT: {
        auto* format = static_cast<v4l2_format*>(arg);
        if (request == VIDIOC_S_FMT) {
          set_width = format->fmt.pix.width;
          set_height = format->fmt.pix.height;
        }
        format->fmt.pix.pixelformat = V4L2_PIX_FMT_YUYV;
        format->fmt.pix.width = set_width;
        format->fmt.pix.height = set_height;
        format->fmt.pix.bytesperline = set_width * 2;
        return 0;
      }
      case VIDIOC_S_PARM:
        set_period = static_cast<v4l2_streamparm*>(arg)->parm.capture.timeperframe;
        return 0;
      case VIDIOC_REQBUFS: {
        auto* request_buffers = static_cast<v4l2_requestbuffers*>(arg);
        m_buffers.assign(request_buffers->count, std::vector<uint8_t>(kBufferBytes));
        m_queued.clear();
        return 0;
      }
      case VIDIOC_QUERYBUF: {
        auto* buffer = static_cast<v4l2_buffer*>(arg);
        if (buffer->index >= m_buffers.size()) return fail(EINVAL);
        buffer->length = kBufferBytes;
        buffer->m.offset = buffer->index * kBufferBytes;
        return 0;
      }
      case VIDIOC_QBUF:
        m_queued.push_back(static_cast<v4l2_buffer*>(arg)->index);
        return 0;
      case VIDIOC_DQBUF: {
        if (m_queued.empty()) return fail(EAGAIN);
        if (fail_after != 0 && m_frames >= fail_after) {
          failed = true;
          return fail(fail_errno);
        }
        auto* buffer = static_cast<v4l2_buffer*>(arg);
        buffer->index = m_queued.front();
        m_queued.pop_front();
        uint8_t* data = m_buffers[buffer->index].data();
        size_t used = size_t{set_width} * set_height * 2;
        for (size_t i = 0; i < used; i += 4) {
          data[i] = y;
          data[i + 1] = u;
          data[i + 2] = y;
          data[i + 3] = v;
        }
        buffer->bytesused = static_cast<uint32_t>(used);
        buffer->flags = 0;
        int64_t usec = int64_t{m_frames} * 33'333;
        buffer->timestamp = {static_cast<time_t>(usec / 1'000'000), static_cast<suseconds_t>(usec % 1'000'000)};
        ++m_frames;
        return 0;
      }
      case VIDIOC_STREAMON:
        streaming = true;
        return 0;
      case VIDIOC_STREAMOFF:
        streaming = false;
        return 0;
      default:
        return fail(ENOTTY);
    }
  }

 private:
  static constexpr int kFd = 1000;
  static constexpr uint32_t kBufferBytes = 1280 * 720 * 2;
  static int fail(int error) {
    errno = error;
    return -1;
  }
  std::vector<std::vector<uint8_t>> m_buffers;
  std::deque<uint32_t> m_queued;
  uint32_t m_frames = 0;
};

}  // namespace mirel_camera::testing
