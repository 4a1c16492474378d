#include "offscreen_target.h"
#include "mirel_platform/try.h"

#include <cstring>

namespace mirel_render {

std::vector<uint8_t> strip_row_padding(std::span<const uint8_t> padded, uint32_t width, uint32_t height,
                                       uint32_t padded_row) {
  std::vector<uint8_t> out(static_cast<size_t>(width) * 4 * height);
  strip_row_padding_into(padded, width, height, padded_row, out);
  return out;
}

void strip_row_padding_into(std::span<const uint8_t> padded, uint32_t width, uint32_t height, uint32_t padded_row,
                            std::span<uint8_t> out) {
  const size_t row = static_cast<size_t>(width) * 4;
  if (row == padded_row) {
    std::memcpy(out.data(), padded.data(), row * height);
    return;
  }
  for (uint32_t y = 0; y < height; ++y)
    std::memcpy(out.data() + row * y, padded.data() + static_cast<size_t>(padded_row) * y, row);
}

mirel_platform::Result<OffscreenTarget> OffscreenTarget::create(GpuContext& gpu, uint32_t width, uint32_t height) {
  if (width == 0 || height == 0 || width > gpu.max_texture_side() || height > gpu.max_texture_side())
    return mirel_platform::fail("output size {}x{} is outside 1..{} per side", width, height, gpu.max_texture_side());
  OffscreenTarget target;
  target.m_width = width;
  target.m_height = height;
  WGPUTextureDescriptor texture_desc{};
  texture_desc.label = wgpu::label("mirel-offscreen");
  texture_desc.usage = wgpu::kTextureCopySrc | wgpu::kTextureRenderAttachment;
  texture_desc.dimension = wgpu::kTextureDimension2D;
  texture_desc.size = {width, height, 1};
  texture_desc.format = wgpu::kFormatRGBA8Unorm;
  texture_desc.mipLevelCount = 1;
  texture_desc.sampleCount = 1;
  target.m_texture = Texture(wgpuDeviceCreateTexture(gpu.device(), &texture_desc));
  target.m_view = TextureView(wgpuTextureCreateView(target.m_texture.get(), nullptr));
  WGPUBufferDescriptor buffer_desc{};
  buffer_desc.label = wgpu::label("mirel-readback");
  buffer_desc.usage = wgpu::kBufferMapRead | wgpu::kBufferCopyDst;
  buffer_desc.size = static_cast<uint64_t>(target.padded_row()) * height;
  for (auto& buffer : target.m_readback) buffer = Buffer(wgpuDeviceCreateBuffer(gpu.device(), &buffer_desc));
  TRY(gpu.take_errors());
  return target;
}

uint32_t OffscreenTarget::copy_out(GpuContext& gpu) {
  const uint32_t slot = m_next;
  CommandEncoder encoder(wgpuDeviceCreateCommandEncoder(gpu.device(), nullptr));
  WGPUTexelCopyTextureInfo source{};
  source.texture = m_texture.get();
  source.aspect = wgpu::kAspectAll;
  WGPUTexelCopyBufferInfo destination{};
  destination.layout.bytesPerRow = padded_row();
  destination.layout.rowsPerImage = m_height;
  destination.buffer = m_readback[slot].get();
  WGPUExtent3D extent{m_width, m_height, 1};
  wgpuCommandEncoderCopyTextureToBuffer(encoder.get(), &source, &destination, &extent);
  CommandBuffer commands(wgpuCommandEncoderFinish(encoder.get(), nullptr));
  WGPUCommandBuffer list = commands.get();
  wgpuQueueSubmit(gpu.queue(), 1, &list);
  m_next = (slot + 1) % kReadbackBuffers;
  return slot;
}

mirel_platform::Status OffscreenTarget::read(GpuContext& gpu, uint32_t slot, std::span<uint8_t> out) {
  if (out.size() < static_cast<size_t>(m_width) * 4 * m_height)
    return mirel_platform::fail("read-back into {} bytes, {}x{} needs {}", out.size(), m_width, m_height,
                                static_cast<size_t>(m_width) * 4 * m_height);
  return read_rows(gpu, slot, [&](std::span<const uint8_t> rows, uint32_t row_bytes) {
    strip_row_padding_into(rows, m_width, m_height, row_bytes, out);
  });
}

mirel_platform::Status OffscreenTarget::read_rows(GpuContext& gpu, uint32_t slot, const RowReader& use) {
  WGPUBuffer buffer = m_readback[slot].get();
  const uint64_t size = static_cast<uint64_t>(padded_row()) * m_height;
  TRY(gpu.map_read(buffer, size));
  const auto* bytes = static_cast<const uint8_t*>(wgpuBufferGetConstMappedRange(buffer, 0, size));
  if (bytes == nullptr) {
    wgpuBufferUnmap(buffer);
    return mirel_platform::fail_text("gpu: read-back buffer has no mapped range");
  }
  use({bytes, static_cast<size_t>(size)}, padded_row());
  wgpuBufferUnmap(buffer);
  return gpu.take_errors();
}

mirel_platform::Result<std::vector<uint8_t>> OffscreenTarget::read_back(GpuContext& gpu) {
  const uint32_t slot = copy_out(gpu);
  std::vector<uint8_t> pixels(static_cast<size_t>(m_width) * 4 * m_height);
  TRY(read(gpu, slot, pixels));
  return pixels;
}

}  // namespace mirel_render
