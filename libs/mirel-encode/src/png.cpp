#include "mirel_encode/png.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "mirel_platform/file_io.h"
#include "mirel_platform/result.h"

namespace mirel_encode {
namespace {

// What the codec's error callback leaves behind before it jumps back. Plain data only: the jump
// skips destructors, so nothing between setjmp and png_error may own memory the C++ way.
struct CodecError {
  char message[256] = {};
};

[[noreturn]] void on_error(png_structp png, png_const_charp message) {
  auto* error = static_cast<CodecError*>(png_get_error_ptr(png));
  std::snprintf(error->message, sizeof error->message, "%s", message ? message : "unknown error");
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

void append_bytes(png_structp png, png_bytep data, size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  bool grown = true;
  try {
    out->insert(out->end(), data, data + length);
  } catch (const std::bad_alloc&) {
    grown = false;
  }
  if (!grown) png_error(png, "out of memory");
}

void flush_nothing(png_structp) {}

// Writes the file into `out`; false with the codec's message in `error` on failure.
bool write_png(const RgbaFrame& image, png_bytep* rows, std::vector<uint8_t>& out, CodecError& error) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, on_error, on_warning);
  if (!png) {
    std::snprintf(error.message, sizeof error.message, "cannot create the PNG writer");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &out, append_bytes, flush_nothing);
  png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 6);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

const char* depth_name(int depth) {
  switch (depth) {
    case 1:
      return "One";
    case 2:
      return "Two";
    case 4:
      return "Four";
    default:
      return "Sixteen";
  }
}

const char* colour_type_name(int type) {
  switch (type) {
    case PNG_COLOR_TYPE_GRAY:
      return "Grayscale";
    case PNG_COLOR_TYPE_PALETTE:
      return "Indexed";
    default:
      return "GrayscaleAlpha";
  }
}

// The decoder's codec objects, released whatever happens.
struct Reader {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~Reader() {
    if (png) png_destroy_read_struct(&png, &info, nullptr);
  }
};

struct Header {
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int depth = 0;
  int colour_type = 0;
  int interlace = 0;
  int channels = 0;
  size_t row_bytes = 0;
};

// Each step sets its own return point for the codec's error jump, and keeps no object with a
// destructor alive across it.
bool read_header(Reader& r, std::FILE* stream, Header& h) {
  if (setjmp(png_jmpbuf(r.png))) return false;
  // Our own caps decide, with our own text.
  png_set_user_limits(r.png, 0x7fffffff, 0x7fffffff);
  png_init_io(r.png, stream);
  png_read_info(r.png, r.info);
  png_get_IHDR(r.png, r.info, &h.width, &h.height, &h.depth, &h.colour_type, &h.interlace, nullptr, nullptr);
  h.channels = png_get_channels(r.png, r.info);
  return true;
}

bool prepare_rows(Reader& r, Header& h) {
  if (setjmp(png_jmpbuf(r.png))) return false;
  if (h.interlace != PNG_INTERLACE_NONE) png_set_interlace_handling(r.png);
  png_read_update_info(r.png, r.info);
  h.row_bytes = png_get_rowbytes(r.png, r.info);
  return true;
}

bool read_rows(Reader& r, png_bytep* rows) {
  if (setjmp(png_jmpbuf(r.png))) return false;
  png_read_image(r.png, rows);
  return true;
}

}  // namespace

EncodeResult<std::vector<uint8_t>> encode_png(const RgbaFrame& image) {
  const uint64_t expected = uint64_t{image.width} * image.height * 4;
  if (image.pixels.size() != expected) {
    return std::unexpected(
        EncodeError::png(fmt::format("pixel buffer {} != {}x{}x4", image.pixels.size(), image.width, image.height)));
  }
  std::vector<png_bytep> rows(image.height);
  for (uint32_t y = 0; y < image.height; ++y) {
    rows[y] = const_cast<png_bytep>(image.pixels.data() + size_t{y} * image.width * 4);
  }
  std::vector<uint8_t> out;
  out.reserve(image.pixels.size() / 4 + 1024);
  CodecError error;
  if (!write_png(image, rows.data(), out, error)) return std::unexpected(EncodeError::png(error.message));
  return out;
}

EncodeResult<RgbaFrame> decode_png_stream(std::FILE* stream, const PngLimits& limits) {
  CodecError error;
  Reader reader;
  reader.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, on_error, on_warning);
  if (!reader.png) return std::unexpected(EncodeError::png("cannot create the PNG reader"));
  reader.info = png_create_info_struct(reader.png);
  if (!reader.info) return std::unexpected(EncodeError::png("cannot create the PNG reader"));
  Header h;
  if (!read_header(reader, stream, h)) return std::unexpected(EncodeError::png(error.message));

  // The output size must be representable, and within the caps, before anything is allocated.
  const unsigned __int128 row_bits = static_cast<unsigned __int128>(h.width) * h.channels * h.depth;
  const unsigned __int128 total = (row_bits + 7) / 8 * h.height;
  if (total > static_cast<unsigned __int128>(std::numeric_limits<int64_t>::max()) || h.width > limits.max_side ||
      h.height > limits.max_side || uint64_t{h.width} * h.height > limits.max_pixels) {
    return std::unexpected(EncodeError::png("PNG frame too large to allocate"));
  }
  // A depth other than 8 is refused before decoding, since nothing could come of the pixels.
  if (h.depth != 8) {
    return std::unexpected(EncodeError::png(fmt::format("unsupported PNG bit depth {}", depth_name(h.depth))));
  }
  if (!prepare_rows(reader, h)) return std::unexpected(EncodeError::png(error.message));
  std::vector<uint8_t> decoded(h.row_bytes * h.height);
  std::vector<png_bytep> rows(h.height);
  for (png_uint_32 y = 0; y < h.height; ++y) rows[y] = decoded.data() + size_t{y} * h.row_bytes;
  if (!read_rows(reader, rows.data())) return std::unexpected(EncodeError::png(error.message));

  RgbaFrame frame;
  frame.width = h.width;
  frame.height = h.height;
  if (h.colour_type == PNG_COLOR_TYPE_RGBA) {
    frame.pixels = std::move(decoded);
  } else if (h.colour_type == PNG_COLOR_TYPE_RGB) {
    const size_t pixels = decoded.size() / 3;
    frame.pixels.resize(pixels * 4);
    const uint8_t* src = decoded.data();
    uint8_t* dst = frame.pixels.data();
    for (size_t i = 0; i < pixels; ++i, src += 3, dst += 4) {
      dst[0] = src[0];
      dst[1] = src[1];
      dst[2] = src[2];
      dst[3] = 255;
    }
  } else {
    return std::unexpected(
        EncodeError::png(fmt::format("unsupported PNG color type {}", colour_type_name(h.colour_type))));
  }
  return frame;
}

EncodeResult<RgbaFrame> decode_png(const std::filesystem::path& path) {
  auto fd = mirel_platform::open_regular_file(path, kLargestPngFile);
  if (!fd) return std::unexpected(EncodeError::io(fd.error()));
  std::FILE* stream = ::fdopen(fd->get(), "rb");
  if (!stream) return std::unexpected(EncodeError::io(mirel_platform::os_error_text(errno)));
  fd->release();
  std::setvbuf(stream, nullptr, _IOFBF, 8192);
  auto frame = decode_png_stream(stream, PngLimits{});
  std::fclose(stream);
  return frame;
}

}  // namespace mirel_encode
