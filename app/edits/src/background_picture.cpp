#include "tarno_lib/edits/background_picture.h"
#include "mirel_platform/try.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace tarno_lib::edits {

using mirel_camera::CameraImage;
using mirel_platform::fail_text;
using mirel_platform::Result;

namespace {

struct FileBytes {
  std::vector<uint8_t> bytes;
  bool too_large = false;
};

std::unexpected<std::string> cannot_open(int error) {
  return fail_text("Can't open the picture: " + mirel_platform::os_error_text(error));
}

Result<FileBytes> read_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return cannot_open(errno);
  FileBytes out;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && static_cast<uint64_t>(info.st_size) > kMaxPictureFileBytes) {
    ::close(fd);
    out.too_large = true;
    return out;
  }
  if (S_ISREG(info.st_mode) && info.st_size > 0) out.bytes.reserve(static_cast<size_t>(info.st_size));
  uint8_t chunk[1 << 16];
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      return cannot_open(error);
    }
    if (got == 0) break;
    if (out.bytes.size() + static_cast<size_t>(got) > kMaxPictureFileBytes) {
      out.too_large = true;
      break;
    }
    out.bytes.insert(out.bytes.end(), chunk, chunk + got);
  }
  ::close(fd);
  return out;
}

}  // namespace

CameraImage shrink_picture(const CameraImage& image, uint32_t k) {
  CameraImage out;
  out.width = image.width / k;
  out.height = image.height / k;
  out.pixels.resize(static_cast<size_t>(out.width) * out.height * 4);
  const size_t src_stride = static_cast<size_t>(image.width) * 4;
  const uint32_t area = k * k;
  std::vector<uint32_t> sums(static_cast<size_t>(out.width) * 4);
  for (uint32_t oy = 0; oy < out.height; ++oy) {
    std::fill(sums.begin(), sums.end(), 0u);
    for (uint32_t r = 0; r < k; ++r) {
      const uint8_t* row = image.pixels.data() + (static_cast<size_t>(oy) * k + r) * src_stride;
      for (uint32_t ox = 0; ox < out.width; ++ox) {
        uint32_t* sum = &sums[static_cast<size_t>(ox) * 4];
        const uint8_t* px = row + static_cast<size_t>(ox) * k * 4;
        for (uint32_t c = 0; c < k; ++c, px += 4) {
          sum[0] += px[0];
          sum[1] += px[1];
          sum[2] += px[2];
          sum[3] += px[3];
        }
      }
    }
    uint8_t* dst = out.pixels.data() + static_cast<size_t>(oy) * out.width * 4;
    for (size_t i = 0; i < sums.size(); ++i) dst[i] = static_cast<uint8_t>(sums[i] / area);
  }
  return out;
}

namespace {

// The whole factor that brings the longer side to at most kLargestPictureSide.
uint32_t shrink_factor(uint32_t width, uint32_t height) {
  return (std::max(width, height) + kLargestPictureSide - 1) / kLargestPictureSide;
}

}  // namespace

Result<CameraImage> check_background_picture(const std::string& path) {
  auto file = TRY(read_file(path));
  if (file.too_large) return fail_text(kNotAPicture);
  auto decoded = mirel_camera::decode_jpeg(file.bytes);
  if (!decoded) return fail_text(kNotAPicture);
  const uint32_t k = shrink_factor(decoded->width, decoded->height);
  if (k <= 1) return std::move(*decoded);
  if (k > decoded->width || k > decoded->height) return fail_text(kPictureTooNarrow);
  return shrink_picture(*decoded, k);
}

mirel_platform::Status verify_background_picture(const std::string& path) {
  auto file = TRY(read_file(path));
  if (file.too_large) return fail_text(kNotAPicture);
  auto size = mirel_camera::check_picture(file.bytes);
  if (!size) return fail_text(kNotAPicture);
  const uint32_t k = shrink_factor(size->w, size->h);
  if (k > 1 && (k > size->w || k > size->h)) return fail_text(kPictureTooNarrow);
  return {};
}

}  // namespace tarno_lib::edits
