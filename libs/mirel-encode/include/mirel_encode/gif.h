#pragma once
// Animated GIF files from finished RGBA frames: one global palette of 255 colours trained with
// NeuQuant and refined by k-means, a cache of every 24-bit colour's palette index, and a looping
// GIF89a stream in which a frame after the first covers only the rectangle that changed (unchanged
// pixels inside it are the transparent index 255) and a frame identical to the one before only
// lengthens its delay.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "mirel_encode/downscale.h"
#include "mirel_encode/encode_error.h"
#include "mirel_encode/neuquant.h"
#include "mirel_encode/rgba_frame.h"

namespace mirel_encode {

struct GifSettings {
  std::optional<uint32_t> width;  // frames wider than this are reduced first
  uint32_t fps = 0;               // the rate the frames were rendered at
  uint8_t quality = 0;            // 0..100 matter; higher trains on more samples
};

// The NeuQuant sample factor of a quality: 30 at 0 (coarsest) down to 1 at 100 and above.
int gif_sample_factor(uint8_t quality);

inline constexpr int kGifColours = 255;
inline constexpr uint8_t kGifTransparent = 255;

// The trained palette and its lookup cache, one entry per 24-bit colour, built once per file. An
// entry holds the index plus one, 0 meaning not looked up yet, so the 16 MiB start as untouched zero
// pages and only the colours a file uses cost memory.
class GifPalette {
 public:
  explicit GifPalette(NeuQuant quantiser);

  const NeuQuant& quantiser() const { return m_quantiser; }
  // The palette index of a colour (alpha ignored), never above 254.
  uint8_t index_of(uint8_t r, uint8_t g, uint8_t b) {
    const uint32_t key = uint32_t{r} << 16 | uint32_t{g} << 8 | b;
    uint8_t& entry = m_index_cache.get()[key];
    if (entry == 0) entry = static_cast<uint8_t>(lookup(r, g, b) + 1);
    return static_cast<uint8_t>(entry - 1);
  }

 private:
  struct Free {
    void operator()(uint8_t* p) const;
  };
  uint8_t lookup(uint8_t r, uint8_t g, uint8_t b) const;

  NeuQuant m_quantiser;
  std::unique_ptr<uint8_t, Free> m_index_cache;
};

// Collects the pixels a palette is trained on, one frame at a time, once the total number of
// pixels of all frames is known: the pixels at positions 0, step, 2 * step, ... of the frames
// taken as one sequence, step = total / 262144 (at least 1), so fewer than 2^19 are kept.
class PaletteSampler {
 public:
  explicit PaletteSampler(uint64_t total_pixels);
  // Takes the sampled pixels of the next frame (packed RGBA; a trailing partial pixel is dropped).
  void add_frame(std::span<const uint8_t> rgba);
  std::span<const Rgba8> samples() const { return m_samples; }
  GifPalette build(int sample_factor) const;

 private:
  uint64_t m_step;
  uint64_t m_next = 0;  // position of the next sample in the whole sequence
  uint64_t m_seen = 0;  // pixels of the frames added so far
  std::vector<Rgba8> m_samples;
};

// Trains the palette on all given frames (the same as one PaletteSampler over them).
GifPalette build_palette(std::span<const RgbaFrame> frames, int sample_factor);

// The 768-byte colour table: the 255 colours in the quantiser's order, then zero bytes.
std::array<uint8_t, 768> palette_bytes(const GifPalette& palette);

// One index byte per pixel of the frame; fills the palette's cache as it goes.
std::vector<uint8_t> map_to_palette(GifPalette& palette, const RgbaFrame& frame);

// A rectangle of an index plane, ends excluded.
struct GifRect {
  uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  friend bool operator==(const GifRect&, const GifRect&) = default;
};

// The rectangle holding every index that differs between the two planes, or none.
std::optional<GifRect> changed_rect(std::span<const uint8_t> previous, std::span<const uint8_t> current, uint32_t width,
                                    uint32_t height);

// When `frames` frames at `fps` (0 counts as 1) have been shown, in hundredths of a second, rounded
// to the nearest (halves up): the time a frame's display ends, so that delays of 7, 7, 6, 7, 7, 6
// hundredths at 15 fps keep a GIF's length that of its frames.
uint64_t gif_time_cs(uint64_t frames, uint32_t fps);

// A frame decided but not yet written.
struct PendingFrame {
  std::vector<uint8_t> indices;  // one index per pixel of the rectangle, rows top to bottom
  uint64_t delay = 0;            // hundredths of a second; written as at most 65535
  uint16_t left = 0, top = 0, width = 0, height = 0;
};

class GifStream {
 public:
  // Creates (or empties) the file and writes the header, the colour table and the loop extension.
  // A file that cannot be created gives Io.
  static EncodeResult<GifStream> open(const std::filesystem::path& path, uint16_t width, uint16_t height,
                                      std::span<const uint8_t, 768> palette);

  GifStream(GifStream&&) noexcept;
  GifStream& operator=(GifStream&&) noexcept;
  ~GifStream();  // closes the file without a trailer when finish() was not reached

  // Writes one image: graphic control extension, descriptor and LZW data.
  EncodeResult<void> write_frame(const PendingFrame& frame);

  // Places the next frame's index plane (width * height indices), shown until `until_cs` hundredths
  // after the GIF's start: the first becomes the pending frame whole; a later one equal to the last
  // changed frame lengthens the pending frame to `until_cs`; otherwise the pending frame is written
  // and the changed rectangle becomes the pending frame. A frame is written with the hundredths from
  // where the one before it ended to its end, at least 2 (shorter delays are slowed down by viewers),
  // so rounding never adds up over a long animation.
  EncodeResult<void> place(std::vector<uint8_t> indices, uint64_t until_cs);

  // Writes the pending frame and the trailer, flushes and closes the file. Every failure of these
  // steps is reported; the stream is closed either way.
  EncodeResult<void> finish();

 private:
  struct State;
  explicit GifStream(std::unique_ptr<State> state);
  // Writes the pending frame with the delay up to its end.
  EncodeResult<void> write_pending();
  std::unique_ptr<State> m_state;
};

// Encodes the frames into a GIF file at `path` in one call. Checks, in order: no frame
// ("no frames to encode"), the reduction to `settings.width`, sizes differing from the first
// frame's ("frame dimensions differ"), a zero side ("zero-size frame").
EncodeResult<void> encode_gif(std::span<const RgbaFrame> frames, const GifSettings& settings,
                              const std::filesystem::path& path);

}  // namespace mirel_encode
