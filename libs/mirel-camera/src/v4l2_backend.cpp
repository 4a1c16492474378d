#include "mirel_camera/v4l2_backend.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>

#include "jpeg_into.h"
#include "mirel_platform/try.h"

namespace mirel_camera {

using mirel_platform::fail;
using mirel_platform::fail_text;
using mirel_platform::os_error_text;

namespace {

constexpr int kBufferCount = 4;
// A read waits this long before it answers a tick, so a stop is seen even when no frame comes.
constexpr int kPollTimeoutMs = 500;
constexpr int kMaxDevices = 64;

class SystemIo : public V4l2Io {
 public:
  int open(const char* path, int flags) override { return ::open(path, flags); }
  int close(int fd) override { return ::close(fd); }
  int ioctl(int fd, unsigned long request, void* arg) override { return ::ioctl(fd, request, arg); }
  void* mmap(size_t length, int fd, int64_t offset) override {
    return ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, static_cast<off_t>(offset));
  }
  int munmap(void* start, size_t length) override { return ::munmap(start, length); }
  int poll(int fd, int timeout_ms, short& revents) override {
    pollfd waiting{fd, POLLIN, 0};
    int ready = ::poll(&waiting, 1, timeout_ms);
    revents = waiting.revents;
    return ready;
  }
};

int xioctl(V4l2Io& io, int fd, unsigned long request, void* arg) {
  int r;
  do r = io.ioctl(fd, request, arg);
  while (r < 0 && errno == EINTR);
  return r;
}

bool convertible(uint32_t format) {
  switch (format) {
    case V4L2_PIX_FMT_YUYV:
    case V4L2_PIX_FMT_MJPEG:
    case V4L2_PIX_FMT_JPEG:
    case V4L2_PIX_FMT_BGR24:
    case V4L2_PIX_FMT_RGB24:
    case V4L2_PIX_FMT_XBGR32:
    case V4L2_PIX_FMT_ABGR32:
    case V4L2_PIX_FMT_BGR32:
      return true;
    default:
      return false;
  }
}

uint8_t clamp_byte(int value) { return static_cast<uint8_t>(std::clamp(value, 0, 255)); }

// BT.601 limited range YUYV to BGRA.
void yuyv_to_bgra(const uint8_t* src, size_t src_stride, uint32_t width, uint32_t height, uint8_t* dst) {
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* s = src + y * src_stride;
    for (uint32_t x = 0; x < width; x += 2) {
      int u = s[1] - 128, v = s[3] - 128;
      for (int k = 0; k < 2 && x + k < width; ++k) {
        int c = (s[k * 2] - 16) * 298;
        *dst++ = clamp_byte((c + 516 * u + 128) >> 8);
        *dst++ = clamp_byte((c - 100 * u - 208 * v + 128) >> 8);
        *dst++ = clamp_byte((c + 409 * v + 128) >> 8);
        *dst++ = 255;
      }
      s += 4;
    }
  }
}

void rgb24_to_bgra(const uint8_t* src, size_t src_stride, uint32_t width, uint32_t height, bool bgr, uint8_t* dst) {
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* s = src + y * src_stride;
    for (uint32_t x = 0; x < width; ++x, s += 3) {
      *dst++ = bgr ? s[0] : s[2];
      *dst++ = s[1];
      *dst++ = bgr ? s[2] : s[0];
      *dst++ = 255;
    }
  }
}

struct Mapping {
  void* start = MAP_FAILED;
  size_t length = 0;
};

class V4l2Stream : public CameraStream {
 public:
  V4l2Stream(std::shared_ptr<V4l2Io> io, int fd) : m_io(std::move(io)), m_fd(fd) {}
  ~V4l2Stream() override { shutdown(); }

  std::vector<CameraMode> native_modes() override {
    std::vector<CameraMode> modes;
    v4l2_fmtdesc desc{};
    desc.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    for (desc.index = 0; xioctl(*m_io, m_fd, VIDIOC_ENUM_FMT, &desc) == 0; ++desc.index) {
      if (!convertible(desc.pixelformat)) continue;
      v4l2_frmsizeenum size{};
      size.pixel_format = desc.pixelformat;
      for (size.index = 0; xioctl(*m_io, m_fd, VIDIOC_ENUM_FRAMESIZES, &size) == 0; ++size.index) {
        uint32_t width = 0, height = 0;
        if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
          width = size.discrete.width;
          height = size.discrete.height;
        } else {
          width = size.stepwise.max_width;
          height = size.stepwise.max_height;
        }
        add_rates(modes, desc.pixelformat, width, height);
        if (size.type != V4L2_FRMSIZE_TYPE_DISCRETE) break;
      }
    }
    return modes;
  }

  Status apply_mode(const CameraMode& mode) override {
    if (auto set = set_format(mode.width, mode.height, mode.pixel_format); !set) return set;
    v4l2_streamparm parm{};
    parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // The packed rate is frames per second; V4L2 asks for the time per frame.
    parm.parm.capture.timeperframe.numerator = static_cast<uint32_t>(mode.packed_rate);
    parm.parm.capture.timeperframe.denominator = static_cast<uint32_t>(mode.packed_rate >> 32);
    (void)xioctl(*m_io, m_fd, VIDIOC_S_PARM, &parm);
    return start_streaming();
  }

  Status apply_current_size() override {
    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (xioctl(*m_io, m_fd, VIDIOC_G_FMT, &format) != 0) return fail("{}", os_error_text(errno));
    uint32_t width = format.fmt.pix.width, height = format.fmt.pix.height;
    Status set = fail_text("no format that can be turned into BGRA");
    if (convertible(format.fmt.pix.pixelformat)) set = set_format(width, height, format.fmt.pix.pixelformat);
    for (uint32_t fourcc : {V4L2_PIX_FMT_YUYV, V4L2_PIX_FMT_MJPEG, V4L2_PIX_FMT_BGR24, V4L2_PIX_FMT_RGB24}) {
      if (set) break;
      set = set_format(width, height, fourcc);
    }
    if (!set) return set;
    return start_streaming();
  }

  Result<StreamFormat> current_format() override {
    if (m_width == 0) return fail_text("no format was set");
    return StreamFormat{m_width, m_height, int64_t{m_width} * 4};
  }

  Result<CameraSample> read_sample() override {
    short revents = 0;
    int ready = m_io->poll(m_fd, kPollTimeoutMs, revents);
    if (ready < 0) {
      if (errno == EINTR) return CameraSample{ReadOutcome::Tick};
      return fail("{}", os_error_text(errno));
    }
    if (ready == 0) return CameraSample{ReadOutcome::Tick};
    if (revents & (POLLERR | POLLHUP)) return CameraSample{ReadOutcome::EndOfStream};
    v4l2_buffer buffer{};
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.memory = V4L2_MEMORY_MMAP;
    if (xioctl(*m_io, m_fd, VIDIOC_DQBUF, &buffer) != 0) {
      if (errno == EAGAIN) return CameraSample{ReadOutcome::Tick};
      if (errno == ENODEV) return CameraSample{ReadOutcome::EndOfStream};
      return fail("{}", os_error_text(errno));
    }
    bool usable = buffer.index < m_mappings.size() && !(buffer.flags & V4L2_BUF_FLAG_ERROR);
    bool converted = usable && convert(static_cast<const uint8_t*>(m_mappings[buffer.index].start),
                                       std::min<size_t>(buffer.bytesused, m_mappings[buffer.index].length));
    int64_t time_hns = int64_t{buffer.timestamp.tv_sec} * 10'000'000 + int64_t{buffer.timestamp.tv_usec} * 10;
    if (xioctl(*m_io, m_fd, VIDIOC_QBUF, &buffer) != 0) return fail("{}", os_error_text(errno));
    if (!converted) return CameraSample{ReadOutcome::Tick};
    int64_t stride = int64_t{m_width} * 4;
    return CameraSample{ReadOutcome::Sample, time_hns, m_pixels, RowLayout{false, stride}};
  }

  void shutdown() override {
    if (m_fd < 0) return;
    if (m_streaming) {
      v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      (void)xioctl(*m_io, m_fd, VIDIOC_STREAMOFF, &type);
    }
    release_buffers();
    m_io->close(m_fd);
    m_fd = -1;
  }

 private:
  void add_rates(std::vector<CameraMode>& modes, uint32_t fourcc, uint32_t width, uint32_t height) {
    v4l2_frmivalenum interval{};
    interval.pixel_format = fourcc;
    interval.width = width;
    interval.height = height;
    bool any = false;
    for (interval.index = 0; xioctl(*m_io, m_fd, VIDIOC_ENUM_FRAMEINTERVALS, &interval) == 0; ++interval.index) {
      const v4l2_fract& period =
          interval.type == V4L2_FRMIVAL_TYPE_DISCRETE ? interval.discrete : interval.stepwise.min;
      if (period.numerator == 0) continue;
      uint64_t packed = pack_rate(period.denominator, period.numerator);
      modes.push_back({fps_of_packed_rate(packed), width, height, packed, fourcc});
      any = true;
      if (interval.type != V4L2_FRMIVAL_TYPE_DISCRETE) break;
    }
    if (!any) modes.push_back({30.0, width, height, pack_rate(30, 1), fourcc});
  }

  Status set_format(uint32_t width, uint32_t height, uint32_t fourcc) {
    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    format.fmt.pix.width = width;
    format.fmt.pix.height = height;
    format.fmt.pix.pixelformat = fourcc;
    format.fmt.pix.field = V4L2_FIELD_NONE;
    if (xioctl(*m_io, m_fd, VIDIOC_S_FMT, &format) != 0) return fail("{}", os_error_text(errno));
    if (format.fmt.pix.pixelformat != fourcc || format.fmt.pix.width != width || format.fmt.pix.height != height) {
      return fail_text("the device chose another format");
    }
    m_width = width;
    m_height = height;
    m_fourcc = fourcc;
    m_src_stride = format.fmt.pix.bytesperline;
    return {};
  }

  void release_buffers() {
    if (m_mappings.empty()) return;
    for (Mapping& mapping : m_mappings) {
      if (mapping.start != MAP_FAILED) m_io->munmap(mapping.start, mapping.length);
    }
    m_mappings.clear();
    v4l2_requestbuffers none{};
    none.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    none.memory = V4L2_MEMORY_MMAP;
    (void)xioctl(*m_io, m_fd, VIDIOC_REQBUFS, &none);
  }

  Status start_streaming() {
    release_buffers();
    v4l2_requestbuffers request{};
    request.count = kBufferCount;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    if (xioctl(*m_io, m_fd, VIDIOC_REQBUFS, &request) != 0) return fail("{}", os_error_text(errno));
    if (request.count == 0) return fail_text("the device gave no capture buffers");
    for (uint32_t i = 0; i < request.count; ++i) {
      v4l2_buffer buffer{};
      buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      buffer.memory = V4L2_MEMORY_MMAP;
      buffer.index = i;
      if (xioctl(*m_io, m_fd, VIDIOC_QUERYBUF, &buffer) != 0) return fail("{}", os_error_text(errno));
      Mapping mapping;
      mapping.length = buffer.length;
      mapping.start = m_io->mmap(buffer.length, m_fd, buffer.m.offset);
      if (mapping.start == MAP_FAILED) return fail("{}", os_error_text(errno));
      m_mappings.push_back(mapping);
      if (xioctl(*m_io, m_fd, VIDIOC_QBUF, &buffer) != 0) return fail("{}", os_error_text(errno));
    }
    v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (xioctl(*m_io, m_fd, VIDIOC_STREAMON, &type) != 0) return fail("{}", os_error_text(errno));
    m_streaming = true;
    m_pixels.resize(size_t{m_width} * m_height * 4);
    return {};
  }

  // Turns one device buffer into BGRA; false drops the frame.
  bool convert(const uint8_t* data, size_t used) {
    const size_t rows = m_height;
    auto fits = [&](size_t bytes_per_pixel) {
      size_t stride = std::max<size_t>(m_src_stride, size_t{m_width} * bytes_per_pixel);
      m_src_stride = static_cast<uint32_t>(stride);
      return used >= (rows - 1) * stride + size_t{m_width} * bytes_per_pixel;
    };
    uint8_t* out = m_pixels.data();
    switch (m_fourcc) {
      case V4L2_PIX_FMT_YUYV:
        if (!fits(2)) return false;
        yuyv_to_bgra(data, m_src_stride, m_width, m_height, out);
        return true;
      case V4L2_PIX_FMT_MJPEG:
      case V4L2_PIX_FMT_JPEG:
        return used > 0 && decode_jpeg_into({data, used}, m_width, m_height, out).has_value();
      case V4L2_PIX_FMT_BGR24:
      case V4L2_PIX_FMT_RGB24:
        if (!fits(3)) return false;
        rgb24_to_bgra(data, m_src_stride, m_width, m_height, m_fourcc == V4L2_PIX_FMT_BGR24, out);
        return true;
      default: {
        // 32-bit formats: XBGR32/ABGR32 are B, G, R, X in memory; BGR32 is the older name of it.
        if (!fits(4)) return false;
        for (uint32_t y = 0; y < m_height; ++y) {
          std::memcpy(out + size_t{y} * m_width * 4, data + size_t{y} * m_src_stride, size_t{m_width} * 4);
        }
        return true;
      }
    }
  }

  std::shared_ptr<V4l2Io> m_io;
  int m_fd = -1;
  uint32_t m_width = 0;
  uint32_t m_height = 0;
  uint32_t m_fourcc = 0;
  uint32_t m_src_stride = 0;
  bool m_streaming = false;
  std::vector<Mapping> m_mappings;
  std::vector<uint8_t> m_pixels;
};

// Capture devices answer QUERYCAP with the video-capture and streaming capabilities.
std::optional<std::string> capture_card_name(V4l2Io& io, const std::string& path) {
  int fd = io.open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  v4l2_capability cap{};
  int r = xioctl(io, fd, VIDIOC_QUERYCAP, &cap);
  io.close(fd);
  if (r != 0) return std::nullopt;
  uint32_t caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
  if (!(caps & V4L2_CAP_VIDEO_CAPTURE) || !(caps & V4L2_CAP_STREAMING)) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(cap.card),
                     strnlen(reinterpret_cast<const char*>(cap.card), sizeof cap.card));
}

}  // namespace

Result<std::vector<CameraDevice>> V4l2Backend::list_devices() {
  namespace fs = std::filesystem;
  // Stable names: the by-id links, keyed by the node they point to.
  std::map<std::string, std::string> stable;
  std::error_code error;
  for (const auto& link : fs::directory_iterator(fs::path(m_folder) / "v4l" / "by-id", error)) {
    fs::path target = fs::canonical(link.path(), error);
    if (!error) stable.emplace(target.string(), link.path().string());
  }
  std::vector<CameraDevice> devices;
  for (int n = 0; n < kMaxDevices; ++n) {
    std::string path = (fs::path(m_folder) / ("video" + std::to_string(n))).string();
    if (!fs::exists(path, error)) continue;
    auto name = capture_card_name(*m_io, path);
    if (!name) continue;
    fs::path node = fs::canonical(path, error);
    auto found = error ? stable.end() : stable.find(node.string());
    devices.push_back({found != stable.end() ? found->second : path, *name});
  }
  return devices;
}

Result<std::unique_ptr<CameraStream>> V4l2Backend::open(const CameraDevice& device) {
  // Only ids that this backend listed are opened; anything else is not a device of ours.
  auto devices = TRY(list_devices());
  auto listed = std::find(devices.begin(), devices.end(), device);
  if (listed == devices.end()) return fail_text("not a listed camera device");
  int fd = m_io->open(listed->id.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return fail("{}", os_error_text(errno));
  return std::make_unique<V4l2Stream>(m_io, fd);
}

std::shared_ptr<V4l2Io> system_v4l2_io() {
  static const auto io = std::make_shared<SystemIo>();
  return io;
}

Result<std::vector<CameraDevice>> list_camera_devices() { return V4l2Backend().list_devices(); }

}  // namespace mirel_camera
