// The picture a frame is drawn into and the buffer it is read back through.
#pragma once

#include <mirel_platform/result.h>

#include <cstdint>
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

class OffscreenTarget {
 public:
  // An RGBA8 render target of width x height and its read-back buffer.
  static mirel_platform::Result<OffscreenTarget> create(GpuContext& gpu, uint32_t width, uint32_t height);

  WGPUTextureView view() const { return m_view.get(); }
  uint32_t width() const { return m_width; }
  uint32_t height() const { return m_height; }
  uint32_t padded_row() const { return padded_row_bytes(m_width); }

  // Copies the target into the read-back buffer, waits for the GPU and returns packed RGBA rows.
  mirel_platform::Result<std::vector<uint8_t>> read_back(GpuContext& gpu);

 private:
  Texture m_texture;
  TextureView m_view;
  Buffer m_readback;
  uint32_t m_width = 0;
  uint32_t m_height = 0;
};

}  // namespace mirel_render
