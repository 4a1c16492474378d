// Owners for WebGPU handles: each releases its handle once, and moves like a unique_ptr.
#pragma once

#include <utility>

#include "webgpu.h"

namespace mirel_render {

template <typename Handle, void (*Release)(Handle)>
class GpuHandle {
 public:
  GpuHandle() = default;
  explicit GpuHandle(Handle handle) : m_handle(handle) {}
  ~GpuHandle() { reset(); }
  GpuHandle(GpuHandle&& other) noexcept : m_handle(std::exchange(other.m_handle, nullptr)) {}
  GpuHandle& operator=(GpuHandle&& other) noexcept {
    if (this != &other) {
      reset();
      m_handle = std::exchange(other.m_handle, nullptr);
    }
    return *this;
  }
  GpuHandle(const GpuHandle&) = delete;
  GpuHandle& operator=(const GpuHandle&) = delete;

  Handle get() const { return m_handle; }
  explicit operator bool() const { return m_handle != nullptr; }
  void reset() {
    if (m_handle != nullptr) Release(std::exchange(m_handle, nullptr));
  }

 private:
  Handle m_handle = nullptr;
};

using Buffer = GpuHandle<WGPUBuffer, wgpuBufferRelease>;
using Texture = GpuHandle<WGPUTexture, wgpuTextureRelease>;
using TextureView = GpuHandle<WGPUTextureView, wgpuTextureViewRelease>;
using Sampler = GpuHandle<WGPUSampler, wgpuSamplerRelease>;
using ShaderModule = GpuHandle<WGPUShaderModule, wgpuShaderModuleRelease>;
using BindGroupLayout = GpuHandle<WGPUBindGroupLayout, wgpuBindGroupLayoutRelease>;
using BindGroup = GpuHandle<WGPUBindGroup, wgpuBindGroupRelease>;
using PipelineLayout = GpuHandle<WGPUPipelineLayout, wgpuPipelineLayoutRelease>;
using RenderPipeline = GpuHandle<WGPURenderPipeline, wgpuRenderPipelineRelease>;
using CommandEncoder = GpuHandle<WGPUCommandEncoder, wgpuCommandEncoderRelease>;
using CommandBuffer = GpuHandle<WGPUCommandBuffer, wgpuCommandBufferRelease>;
using RenderPass = GpuHandle<WGPURenderPassEncoder, wgpuRenderPassEncoderRelease>;

}  // namespace mirel_render
