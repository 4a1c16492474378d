#include "mirel_camera/jpeg.h"

#include <png.h>
#include <turbojpeg.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "mirel_platform/try.h"

namespace mirel_camera {

using mirel_platform::fail;
using mirel_platform::fail_text;

namespace {

// libjpeg's own default quality and chroma subsampling.
constexpr int kQuality = 75;
constexpr int kSubsampling = TJSAMP_420;

// One compressor and one decompressor per thread, made on first use and kept for the thread's life.
class TurboHandles {
 public:
  ~TurboHandles() {
    if (m_compress) tjDestroy(m_compress);
    if (m_decompress) tjDestroy(m_decompress);
  }
  tjhandle compressor() { return m_compress ? m_compress : (m_compress = tjInitCompress()); }
  tjhandle decompressor() { return m_decompress ? m_decompress : (m_decompress = tjInitDecompress()); }
  // A handle that failed may keep state from the damaged picture; the next call starts afresh.
  void drop_decompressor() {
    if (m_decompress) tjDestroy(m_decompress);
    m_decompress = nullptr;
  }

 private:
  tjhandle m_compress = nullptr;
  tjhandle m_decompress = nullptr;
};

TurboHandles& handles() {
  thread_local TurboHandles instance;
  return instance;
}

std::string turbo_error(tjhandle handle) { return tjGetErrorStr2(handle); }

// The decoder's error text; the handle is replaced afterwards.
std::string decode_failure(tjhandle handle) {
  std::string text = turbo_error(handle);
  handles().drop_decompressor();
  return text;
}

bool within_cap(uint64_t width, uint64_t height) {
  return width > 0 && height > 0 && width <= kMaxDecodeSide && height <= kMaxDecodeSide &&
         width * height <= kMaxDecodePixels;
}

// The picture's width and height from its header, within the decode cap.
Result<std::pair<int, int>> read_header(tjhandle handle, std::span<const uint8_t> bytes) {
  int width = 0, height = 0, subsampling = 0, colorspace = 0;
  if (tjDecompressHeader3(handle, bytes.data(), static_cast<unsigned long>(bytes.size()), &width, &height, &subsampling,
                          &colorspace) != 0) {
    return fail("jpeg decode: {}", decode_failure(handle));
  }
  if (!within_cap(static_cast<uint64_t>(width), static_cast<uint64_t>(height))) {
    return fail("jpeg decode: the picture is {}x{}, larger than {} pixels allow", width, height, kMaxDecodePixels);
  }
  return std::pair{width, height};
}

Result<CameraImage> decode_turbo(std::span<const uint8_t> bytes) {
  tjhandle handle = handles().decompressor();
  if (!handle) return fail("jpeg decode: {}", tjGetErrorStr2(nullptr));
  const auto [width, height] = TRY(read_header(handle, bytes));
  CameraImage image;
  image.width = static_cast<uint32_t>(width);
  image.height = static_cast<uint32_t>(height);
  image.pixels.resize(static_cast<size_t>(width) * height * 4);
  if (tjDecompress2(handle, bytes.data(), static_cast<unsigned long>(bytes.size()), image.pixels.data(), width,
                    width * 4, height, TJPF_BGRA, 0) != 0) {
    // Warnings count as well: a damaged picture is refused, not shown half grey.
    return fail("jpeg decode: {}", decode_failure(handle));
  }
  return image;
}

Result<CameraImage> decode_png(std::span<const uint8_t> bytes) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) {
    return fail("jpeg decode: {}", png.message);
  }
  if (!within_cap(png.width, png.height)) {
    png_image_free(&png);
    return fail("jpeg decode: the picture is {}x{}, larger than {} pixels allow", png.width, png.height,
                kMaxDecodePixels);
  }
  png.format = PNG_FORMAT_BGRA;
  CameraImage image;
  image.width = png.width;
  image.height = png.height;
  image.pixels.resize(static_cast<size_t>(png.width) * png.height * 4);
  if (!png_image_finish_read(&png, nullptr, image.pixels.data(), static_cast<png_int_32>(png.width * 4), nullptr)) {
    std::string why = png.message;
    png_image_free(&png);
    return fail("jpeg decode: {}", why);
  }
  return image;
}

bool is_png(std::span<const uint8_t> bytes) {
  static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  return bytes.size() >= 8 && std::memcmp(bytes.data(), kSignature, 8) == 0;
}

}  // namespace

Result<std::vector<uint8_t>> encode_jpeg(std::span<const uint8_t> bgra, uint32_t width, uint32_t height) {
  if (width == 0 || height == 0 || bgra.size() / 4 / width < height) {
    return fail_text("camera frame has the wrong size");
  }
  if (width > static_cast<uint32_t>(INT32_MAX / 4) || height > static_cast<uint32_t>(INT32_MAX)) {
    return fail_text("jpeg encode: the picture is too large");
  }
  tjhandle handle = handles().compressor();
  if (!handle) return fail("jpeg encode: {}", tjGetErrorStr2(nullptr));
  unsigned char* out = nullptr;
  unsigned long out_size = 0;
  // BGRX reads the first three bytes of each pixel and ignores the fourth.
  if (tjCompress2(handle, bgra.data(), static_cast<int>(width), static_cast<int>(width) * 4, static_cast<int>(height),
                  TJPF_BGRX, &out, &out_size, kSubsampling, kQuality, 0) != 0) {
    tjFree(out);
    return fail("jpeg encode: {}", turbo_error(handle));
  }
  std::vector<uint8_t> bytes(out, out + out_size);
  tjFree(out);
  return bytes;
}

Result<CameraImage> decode_jpeg(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return fail_text("jpeg decode: no picture bytes");
  if (bytes.size() > UINT32_MAX) return fail_text("jpeg decode: the picture file is too large");
  if (is_png(bytes)) return decode_png(bytes);
  return decode_turbo(bytes);
}

Result<PictureSize> check_picture(std::span<const uint8_t> bytes) {
  if (bytes.empty() || bytes.size() > UINT32_MAX || is_png(bytes)) {
    auto picture = TRY(decode_jpeg(bytes));
    return PictureSize{picture.width, picture.height};
  }
  tjhandle handle = handles().decompressor();
  if (!handle) return fail("jpeg decode: {}", tjGetErrorStr2(nullptr));
  const auto [width, height] = TRY(read_header(handle, bytes));
  const tjscalingfactor eighth{1, 8};
  const int w = TJSCALED(width, eighth), h = TJSCALED(height, eighth);
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4);
  if (tjDecompress2(handle, bytes.data(), static_cast<unsigned long>(bytes.size()), pixels.data(), w, w * 4, h,
                    TJPF_BGRA, 0) != 0) {
    return fail("jpeg decode: {}", decode_failure(handle));
  }
  return PictureSize{static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
}

}  // namespace mirel_camera

#include "jpeg_into.h"

namespace mirel_camera {

mirel_platform::Status decode_jpeg_into(std::span<const uint8_t> bytes, uint32_t width, uint32_t height,
                                        uint8_t* bgra) {
  tjhandle handle = handles().decompressor();
  if (!handle) return fail("jpeg decode: {}", tjGetErrorStr2(nullptr));
  int w = 0, h = 0, subsampling = 0, colorspace = 0;
  if (tjDecompressHeader3(handle, bytes.data(), static_cast<unsigned long>(bytes.size()), &w, &h, &subsampling,
                          &colorspace) != 0) {
    return fail("jpeg decode: {}", decode_failure(handle));
  }
  if (static_cast<uint32_t>(w) != width || static_cast<uint32_t>(h) != height) {
    return fail("jpeg decode: the picture is {}x{}, not {}x{}", w, h, width, height);
  }
  if (tjDecompress2(handle, bytes.data(), static_cast<unsigned long>(bytes.size()), bgra, w, w * 4, h, TJPF_BGRA, 0) !=
          0 &&
      tjGetErrorCode(handle) == TJERR_FATAL) {
    return fail("jpeg decode: {}", decode_failure(handle));
  }
  return {};
}

}  // namespace mirel_camera
