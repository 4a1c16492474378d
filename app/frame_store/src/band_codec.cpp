#include "tarno_lib/frame_store/band_codec.h"

#include <lz4.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>

#include "encoder_pool.h"
#include "mirel_capture/captured_frame.h"
#include "mirel_platform/little_endian.h"

namespace tarno_lib::frame_store {

using mirel_platform::fail;
using mirel_platform::fail_text;
using mirel_platform::Status;

namespace {

void xor_into(uint8_t* out, const uint8_t* a, const uint8_t* b, size_t size) {
  size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    x ^= y;
    std::memcpy(out + i, &x, 8);
  }
  for (; i < size; ++i) out[i] = a[i] ^ b[i];
}

size_t compress_block(const uint8_t* data, size_t size, std::vector<uint8_t>& block) {
  const size_t bound = static_cast<size_t>(LZ4_compressBound(static_cast<int>(size)));
  if (block.size() < bound) block.resize(bound);
  const int written = LZ4_compress_default(reinterpret_cast<const char*>(data), reinterpret_cast<char*>(block.data()),
                                           static_cast<int>(size), static_cast<int>(block.size()));
  return static_cast<size_t>(written > 0 ? written : 0);
}

// Scratch of a pool thread, grown to the largest band it has seen and kept.
uint8_t* scratch_of_size(size_t size) {
  thread_local std::vector<uint8_t> scratch;
  if (scratch.size() < size) scratch.resize(size);
  return scratch.data();
}

// The first failure of a parallel run; later bands are skipped once one is set.
class FirstError {
 public:
  bool failed() const { return m_failed.load(std::memory_order_relaxed); }
  void set(std::string text) {
    std::lock_guard lock(m_mutex);
    if (!m_text) m_text = std::move(text);
    m_failed.store(true, std::memory_order_relaxed);
  }
  Status status() const {
    if (!m_text) return {};
    return fail_text(*m_text);
  }

 private:
  std::atomic<bool> m_failed{false};
  std::mutex m_mutex;
  std::optional<std::string> m_text;
};

}  // namespace

uint64_t EncodedBands::payload_size() const {
  uint64_t total = 1 + 4 * uint64_t{count};
  for (uint32_t i = 0; i < count; ++i) total += sizes[i];
  return total;
}

std::vector<uint8_t> EncodedBands::payload_header() const {
  std::vector<uint8_t> header(1 + 4 * size_t{count});
  header[0] = static_cast<uint8_t>(count);
  for (uint32_t i = 0; i < count; ++i) {
    mirel_platform::le::put<uint32_t>(&header[1 + 4 * i], static_cast<uint32_t>(sizes[i]));
  }
  return header;
}

std::vector<uint8_t> EncodedBands::payload() const {
  std::vector<uint8_t> bytes = payload_header();
  for (uint32_t i = 0; i < count; ++i) bytes.insert(bytes.end(), blocks[i].begin(), blocks[i].begin() + sizes[i]);
  return bytes;
}

void encode_bands_parallel(std::span<const uint8_t> picture, const BandSplit& split, std::span<const uint8_t> reference,
                           EncodedBands& out) {
  out.count = split.count;
  run_on_encoder_pool(split.count, [&](size_t i) {
    const ByteRange band = split.bands[i];
    const uint8_t* source = picture.data() + band.begin;
    if (!reference.empty()) {
      uint8_t* scratch = scratch_of_size(band.size());
      xor_into(scratch, source, reference.data() + band.begin, band.size());
      source = scratch;
    }
    out.sizes[i] = compress_block(source, band.size(), out.blocks[i]);
  });
}

void set_opaque(std::span<uint8_t> bgra) { mirel_capture::make_opaque(bgra.data(), bgra.size() / 4); }

Status decode_bands_parallel(std::span<uint8_t> picture, const BandSplit& split,
                             std::span<const std::span<const uint8_t>> blocks, BandMode mode, bool opaque,
                             std::span<const uint8_t> from) {
  if (blocks.size() != split.count) return fail_text("corrupt frame payload");
  if (!from.empty() && from.size() != picture.size()) return fail_text("frame delta dimension mismatch");
  const uint8_t* reference = from.empty() ? picture.data() : from.data();
  FirstError error;
  run_on_encoder_pool(split.count, [&](size_t i) {
    if (error.failed()) return;
    const ByteRange band = split.bands[i];
    const std::span<const uint8_t> block = blocks[i];
    if (block.size() > static_cast<size_t>(INT_MAX) || band.size() > static_cast<size_t>(INT_MAX)) {
      error.set("frame decode: block too large");
      return;
    }
    uint8_t* out = mode == BandMode::delta ? scratch_of_size(band.size()) : picture.data() + band.begin;
    const int got = LZ4_decompress_safe(reinterpret_cast<const char*>(block.data()), reinterpret_cast<char*>(out),
                                        static_cast<int>(block.size()), static_cast<int>(band.size()));
    if (got < 0) {
      error.set(fmt::format("frame decode: invalid LZ4 block (error {})", got));
      return;
    }
    if (static_cast<size_t>(got) != band.size()) {
      error.set(mode == BandMode::key ? "frame decode: short strip" : "frame decode: short delta");
      return;
    }
    uint8_t* target = picture.data() + band.begin;
    if (mode == BandMode::delta) xor_into(target, reference + band.begin, out, band.size());
    // The band is still in the cache: its alpha costs next to nothing here.
    if (opaque) set_opaque({target, band.size()});
  });
  return error.status();
}

Status decode_payload(std::span<const uint8_t> payload, uint32_t width, uint32_t height, std::span<uint8_t> output,
                      BandMode mode, bool opaque, std::span<const uint8_t> from) {
  const std::optional<size_t> size = picture_bytes(width, height);
  if (!size || output.size() != *size) return fail("frame decode: picture of {}x{} does not fit", width, height);
  const BandSplit split = split_bands(width, height);
  const size_t n = split.count;
  if (payload.empty()) return fail_text("empty frame payload");
  if (payload[0] != n || payload.size() <= 4 * n) return fail_text("corrupt frame payload");
  std::array<std::span<const uint8_t>, kMaxBands> blocks;
  uint64_t position = 1 + 4 * n;
  for (size_t i = 0; i < n; ++i) {
    const uint64_t length = mirel_platform::le::get<uint32_t>(&payload[1 + 4 * i]);
    if (length > payload.size() - position) return fail_text("truncated frame payload");
    blocks[i] = payload.subspan(static_cast<size_t>(position), static_cast<size_t>(length));
    position += length;
  }
  return decode_bands_parallel(output, split, std::span(blocks.data(), n), mode, opaque, from);
}

}  // namespace tarno_lib::frame_store
