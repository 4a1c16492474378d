#include "mirel_encode/gif.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "lzw.h"
#include "mirel_platform/result.h"
#include "mirel_platform/try.h"

namespace mirel_encode {
namespace {

constexpr uint64_t kSampleTarget = 262144;
constexpr size_t kWriteBuffer = 8192;
constexpr int kMinCodeSize = 8;
// k-means rounds after training, on all the sampled pixels: screen pictures keep their few exact
// colours (text, window fills) where the network alone leaves them a few levels off.
constexpr int kRefineRounds = 4;

}  // namespace

int gif_sample_factor(uint8_t quality) {
  const int q = std::min<int>(quality, 100);
  return std::clamp(30 - static_cast<int>((q * 38019) >> 17), 1, 30);
}

GifPalette::GifPalette(NeuQuant quantiser)
    : m_quantiser(std::move(quantiser)), m_index_cache(static_cast<uint8_t*>(std::calloc(1u << 24, 1))) {
  if (!m_index_cache) throw std::bad_alloc();
}

void GifPalette::Free::operator()(uint8_t* p) const { std::free(p); }

uint8_t GifPalette::lookup(uint8_t r, uint8_t g, uint8_t b) const {
  return static_cast<uint8_t>(std::min(m_quantiser.nearest({r, g, b, 255}), kGifColours - 1));
}

PaletteSampler::PaletteSampler(uint64_t total_pixels)
    : m_step(total_pixels >= kSampleTarget ? total_pixels / kSampleTarget : 1) {
  m_samples.reserve(static_cast<size_t>((total_pixels + m_step - 1) / m_step));
}

void PaletteSampler::add_frame(std::span<const uint8_t> rgba) {
  const uint64_t pixels = rgba.size() / 4;
  const uint64_t end = m_seen + pixels;
  for (; m_next < end; m_next += m_step) {
    const uint8_t* p = rgba.data() + (m_next - m_seen) * 4;
    m_samples.push_back({p[0], p[1], p[2], 255});
  }
  m_seen = end;
}

GifPalette PaletteSampler::build(int sample_factor) const {
  NeuQuant quantiser(m_samples, kGifColours, std::clamp(sample_factor, 1, 30));
  quantiser.refine(m_samples, kRefineRounds);
  return GifPalette(std::move(quantiser));
}

GifPalette build_palette(std::span<const RgbaFrame> frames, int sample_factor) {
  uint64_t total = 0;
  for (const RgbaFrame& frame : frames) total += frame.pixels.size() / 4;
  PaletteSampler sampler(total);
  for (const RgbaFrame& frame : frames) sampler.add_frame(frame.pixels);
  return sampler.build(sample_factor);
}

std::array<uint8_t, 768> palette_bytes(const GifPalette& palette) {
  std::array<uint8_t, 768> bytes{};
  const auto& colours = palette.quantiser().colour_map();
  for (size_t i = 0; i < colours.size() && i < size_t{kGifColours}; ++i) {
    bytes[i * 3] = colours[i].r;
    bytes[i * 3 + 1] = colours[i].g;
    bytes[i * 3 + 2] = colours[i].b;
  }
  return bytes;
}

std::vector<uint8_t> map_to_palette(GifPalette& palette, const RgbaFrame& frame) {
  const size_t pixels = frame.pixels.size() / 4;
  std::vector<uint8_t> indices(pixels);
  const uint8_t* p = frame.pixels.data();
  for (size_t i = 0; i < pixels; ++i, p += 4) indices[i] = palette.index_of(p[0], p[1], p[2]);
  return indices;
}

std::optional<GifRect> changed_rect(std::span<const uint8_t> previous, std::span<const uint8_t> current, uint32_t width,
                                    uint32_t height) {
  if (width == 0) return std::nullopt;
  std::optional<GifRect> rect;
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* a = previous.data() + size_t{y} * width;
    const uint8_t* b = current.data() + size_t{y} * width;
    if (std::memcmp(a, b, width) == 0) continue;
    uint32_t first = 0;
    while (a[first] == b[first]) ++first;
    uint32_t last = width - 1;
    while (a[last] == b[last]) --last;
    if (!rect) {
      rect = GifRect{first, y, last + 1, y + 1};
    } else {
      rect->x0 = std::min(rect->x0, first);
      rect->x1 = std::max(rect->x1, last + 1);
      rect->y1 = y + 1;
    }
  }
  return rect;
}

uint64_t gif_time_cs(uint64_t frames, uint32_t fps) {
  const unsigned __int128 f = std::max<uint32_t>(fps, 1);
  return static_cast<uint64_t>((frames * static_cast<unsigned __int128>(200) + f) / (2 * f));
}

// ---------------------------------------------------------------------------------------------

struct GifStream::State {
  int fd = -1;
  uint16_t width = 0;
  uint16_t height = 0;
  std::vector<uint8_t> buffer;
  std::vector<uint8_t> scratch;  // one image's bytes before they enter the buffer
  std::optional<PendingFrame> pending;
  uint64_t pending_until = 0;  // when the pending frame's display ends
  uint64_t shown = 0;          // hundredths of the frames written so far
  std::vector<uint8_t> previous;

  ~State() {
    if (fd >= 0) ::close(fd);
  }

  EncodeResult<void> flush() {
    size_t done = 0;
    while (done < buffer.size()) {
      const ssize_t wrote = ::write(fd, buffer.data() + done, buffer.size() - done);
      if (wrote < 0) {
        if (errno == EINTR) continue;
        return std::unexpected(EncodeError::gif(mirel_platform::os_error_text(errno)));
      }
      done += static_cast<size_t>(wrote);
    }
    buffer.clear();
    return {};
  }

  EncodeResult<void> write(std::span<const uint8_t> bytes) {
    while (!bytes.empty()) {
      const size_t take = std::min(bytes.size(), kWriteBuffer - buffer.size());
      buffer.insert(buffer.end(), bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(take));
      bytes = bytes.subspan(take);
      if (buffer.size() == kWriteBuffer) {
        if (auto flushed = flush(); !flushed) return flushed;
      }
    }
    return {};
  }

  EncodeResult<void> close() {
    const int closing = fd;
    fd = -1;
    if (::close(closing) != 0 && errno != EINTR) {
      return std::unexpected(EncodeError::gif(mirel_platform::os_error_text(errno)));
    }
    return {};
  }
};

namespace {

void put_u16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

}  // namespace

GifStream::GifStream(std::unique_ptr<State> state) : m_state(std::move(state)) {}
GifStream::GifStream(GifStream&&) noexcept = default;
GifStream& GifStream::operator=(GifStream&&) noexcept = default;
GifStream::~GifStream() = default;

EncodeResult<GifStream> GifStream::open(const std::filesystem::path& path, uint16_t width, uint16_t height,
                                        std::span<const uint8_t, 768> palette) {
  auto state = std::make_unique<State>();
  state->fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (state->fd < 0) return std::unexpected(EncodeError::io(mirel_platform::os_error_text(errno)));
  state->width = width;
  state->height = height;
  state->buffer.reserve(kWriteBuffer);

  std::vector<uint8_t> head;
  head.reserve(13 + 768 + 19);
  for (char c : std::string_view("GIF89a")) head.push_back(static_cast<uint8_t>(c));
  put_u16(head, width);
  put_u16(head, height);
  head.push_back(0xF7);  // global table of 256 entries, 8-bit colour resolution
  head.push_back(0);     // background index
  head.push_back(0);     // pixel aspect ratio
  head.insert(head.end(), palette.begin(), palette.end());
  head.insert(head.end(), {0x21, 0xFF, 0x0B});
  for (char c : std::string_view("NETSCAPE2.0")) head.push_back(static_cast<uint8_t>(c));
  head.insert(head.end(), {0x03, 0x01, 0x00, 0x00, 0x00});  // loop forever
  TRY(state->write(head));
  return GifStream(std::move(state));
}

EncodeResult<void> GifStream::write_frame(const PendingFrame& frame) {
  std::vector<uint8_t>& out = m_state->scratch;
  out.clear();
  out.insert(out.end(), {0x21, 0xF9, 0x04, 0x05});  // keep the frame under the next; transparency on
  put_u16(out, static_cast<uint32_t>(std::min<uint64_t>(frame.delay, 65535)));
  out.insert(out.end(), {kGifTransparent, 0x00});
  out.push_back(0x2C);
  put_u16(out, frame.left);
  put_u16(out, frame.top);
  put_u16(out, frame.width);
  put_u16(out, frame.height);
  out.push_back(0x00);  // no local table, not interlaced
  lzw_encode(frame.indices, kMinCodeSize, out);
  return m_state->write(out);
}

EncodeResult<void> GifStream::write_pending() {
  State& s = *m_state;
  constexpr uint64_t kShortest = 2;
  s.pending->delay = s.pending_until > s.shown + kShortest ? s.pending_until - s.shown : kShortest;
  s.shown += s.pending->delay;
  return write_frame(*s.pending);
}

EncodeResult<void> GifStream::place(std::vector<uint8_t> indices, uint64_t until_cs) {
  State& s = *m_state;
  if (indices.size() != size_t{s.width} * s.height) {
    return std::unexpected(EncodeError::gif("frame dimensions differ"));
  }
  if (!s.pending) {
    s.pending = PendingFrame{indices, 0, 0, 0, s.width, s.height};
    s.pending_until = until_cs;
    s.previous = std::move(indices);
    return {};
  }
  const auto rect = changed_rect(s.previous, indices, s.width, s.height);
  if (!rect) {
    s.pending_until = until_cs;
    return {};
  }
  if (auto wrote = write_pending(); !wrote) return wrote;
  s.pending_until = until_cs;
  PendingFrame next{{},
                    0,
                    static_cast<uint16_t>(rect->x0),
                    static_cast<uint16_t>(rect->y0),
                    static_cast<uint16_t>(rect->x1 - rect->x0),
                    static_cast<uint16_t>(rect->y1 - rect->y0)};
  next.indices.resize(size_t{next.width} * next.height);
  uint8_t* out = next.indices.data();
  for (uint32_t y = rect->y0; y < rect->y1; ++y) {
    const size_t row = size_t{y} * s.width;
    for (uint32_t x = rect->x0; x < rect->x1; ++x) {
      const uint8_t now = indices[row + x];
      *out++ = now == s.previous[row + x] ? kGifTransparent : now;
    }
  }
  s.pending = std::move(next);
  s.previous = std::move(indices);
  return {};
}

EncodeResult<void> GifStream::finish() {
  State& s = *m_state;
  EncodeResult<void> result;
  if (s.pending) result = write_pending();
  s.pending.reset();
  if (result) {
    const uint8_t trailer = 0x3B;
    result = s.write({&trailer, 1});
  }
  if (result) result = s.flush();
  if (s.fd >= 0) {
    auto closed = s.close();
    if (result && !closed) result = closed;
  }
  return result;
}

EncodeResult<void> encode_gif(std::span<const RgbaFrame> frames, const GifSettings& settings,
                              const std::filesystem::path& path) {
  if (frames.empty()) return std::unexpected(EncodeError::no_frames());
  std::vector<RgbaFrame> reduced;
  if (settings.width) {
    reduced.reserve(frames.size());
    for (const RgbaFrame& frame : frames) reduced.push_back(downscale_rgba(frame, *settings.width));
    frames = reduced;
  }
  const uint32_t width = frames[0].width;
  const uint32_t height = frames[0].height;
  for (const RgbaFrame& frame : frames) {
    if (frame.width != width || frame.height != height) {
      return std::unexpected(EncodeError::gif("frame dimensions differ"));
    }
  }
  if (width == 0 || height == 0) return std::unexpected(EncodeError::gif("zero-size frame"));
  if (width > 65535 || height > 65535) return std::unexpected(EncodeError::gif("frame larger than 65535 pixels"));
  for (const RgbaFrame& frame : frames) {
    if (frame.pixels.size() != size_t{width} * height * 4) {
      return std::unexpected(EncodeError::gif("frame buffer does not match its size"));
    }
  }

  GifPalette palette = build_palette(frames, gif_sample_factor(settings.quality));
  const auto table = palette_bytes(palette);
  auto stream = TRY(GifStream::open(path, static_cast<uint16_t>(width), static_cast<uint16_t>(height), table));
  for (size_t i = 0; i < frames.size(); ++i) {
    if (auto placed = stream.place(map_to_palette(palette, frames[i]), gif_time_cs(i + 1, settings.fps)); !placed)
      return placed;
  }
  return stream.finish();
}

}  // namespace mirel_encode
