#include "offscreen_target.h"

#include <cstring>

namespace mirel_render {

std::vector<uint8_t> strip_row_padding(std::span<const uint8_t> padded, uint32_t width, uint32_t height,
                                       uint32_t padded_row) {
  const size_t row = static_cast<size_t>(width) * 4;
  std::vector<uint8_t> out(row * height);
  for (uint32_t y = 0; y < height; ++y)
    std::memcpy(out.data() + row * y, padded.data() + static_cast<size_t>(padded_row) * y, row);
  return out;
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
  target.m_readback = Buffer(wgpuDeviceCreateBuffer(gpu.device(), &buffer_desc));
  if (auto errors = gpu.take_errors(); !errors) return std::unexpected(errors.error());
  return target;
}

mirel_platform::Result<std::vector<uint8_t>> OffscreenTarget::read_back(GpuContext& gpu) {
  CommandEncoder encoder(wgpuDeviceCreateCommandEncoder(gpu.device(), nullptr));
  WGPUTexelCopyTextureInfo source{};
  source.texture = m_texture.get();
  source.aspect = wgpu::kAspectAll;
  WGPUTexelCopyBufferInfo destination{};
  destination.layout.bytesPerRow = padded_row();
  destination.layout.rowsPerImage = m_height;
  destination.buffer = m_readback.get();
  WGPUExtent3D extent{m_width, m_height, 1};
  wgpuCommandEncoderCopyTextureToBuffer(encoder.get(), &source, &destination, &extent);
  CommandBuffer commands(wgpuCommandEncoderFinish(encoder.get(), nullptr));
  WGPUCommandBuffer list = commands.get();
  wgpuQueueSubmit(gpu.queue(), 1, &list);

  const uint64_t size = static_cast<uint64_t>(padded_row()) * m_height;
  if (auto mapped = gpu.map_read(m_readback.get(), size); !mapped) return std::unexpected(mapped.error());
  const auto* bytes = static_cast<const uint8_t*>(wgpuBufferGetConstMappedRange(m_readback.get(), 0, size));
  if (bytes == nullptr) {
    wgpuBufferUnmap(m_readback.get());
    return mirel_platform::fail_text("gpu: read-back buffer has no mapped range");
  }
  auto pixels = strip_row_padding({bytes, static_cast<size_t>(size)}, m_width, m_height, padded_row());
  wgpuBufferUnmap(m_readback.get());
  if (auto errors = gpu.take_errors(); !errors) return std::unexpected(errors.error());
  return pixels;
}

}  // namespace mirel_render
