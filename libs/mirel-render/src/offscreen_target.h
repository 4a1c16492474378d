// The picture a frame is drawn into and the two buffers it is read back through, used in turn so
// that the next frame can be drawn and copied while the previous one is still being read.
#pragma once

#include <mirel_platform/result.h>

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "gpu_context.h"
#include "gpu_handle.h"

namespace mirel_render {

// Bytes per row of a texture-to-buffer copy: the row of width x 4 bytes rounded up to 256.
constexpr uint32_t padded_row_bytes(uint32_t width) { return (width + 63) / 64 * 256; }

// Tightly packed rows of width x 4 bytes out of rows of padded_row bytes.
std::vector<uint8_t> strip_row_padding(std::span<const uint8_t> padded, uint32_t width, uint32_t height,
                                       uint32_t padded_row);
void strip_row_padding_into(std::span<const uint8_t> padded, uint32_t width, uint32_t height, uint32_t padded_row,
                            std::span<uint8_t> out);

// Reads the height rows of a picture, `row_bytes` apart, from `rows`.
using RowReader = std::function<void(std::span<const uint8_t> rows, uint32_t row_bytes)>;

class OffscreenTarget {
 public:
  static constexpr uint32_t kReadbackBuffers = 2;

  // An RGBA8 render target of width x height and its read-back buffers.
  static mirel_platform::Result<OffscreenTarget> create(GpuContext& gpu, uint32_t width, uint32_t height);

  WGPUTextureView view() const { return m_view.get(); }
  uint32_t width() const { return m_width; }
  uint32_t height() const { return m_height; }
  uint32_t padded_row() const { return padded_row_bytes(m_width); }

  // The read-back buffer the next copy_out uses.
  uint32_t next_slot() const { return m_next; }
  // Queues a copy of the target into the next read-back buffer (whatever it held is given up) and
  // answers that buffer's number.
  uint32_t copy_out(GpuContext& gpu);
  // Waits for the copy into buffer `slot` and writes its packed RGBA rows into `out` (at least
  // width x height x 4 bytes).
  mirel_platform::Status read(GpuContext& gpu, uint32_t slot, std::span<uint8_t> out);
  // Waits for the copy into buffer `slot` and hands its rows, padded_row() bytes apart, to `use`
  // while they are mapped.
  mirel_platform::Status read_rows(GpuContext& gpu, uint32_t slot, const RowReader& use);

  // copy_out and read at once.
  mirel_platform::Result<std::vector<uint8_t>> read_back(GpuContext& gpu);

 private:
  Texture m_texture;
  TextureView m_view;
  std::array<Buffer, kReadbackBuffers> m_readback;
  uint32_t m_next = 0;
  uint32_t m_width = 0;
  uint32_t m_height = 0;
};

}  // namespace mirel_render
