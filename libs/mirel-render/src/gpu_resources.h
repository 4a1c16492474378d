// Makers of WebGPU objects for the compositor: bind group layouts and their entries, shader
// modules, render pipelines, buffers, textures and their uploads, bind groups. Each answers an
// owning handle; none keeps state.
#pragma once

#include <cstdint>
#include <span>

#include "gpu_handle.h"
#include "webgpu.h"

namespace mirel_render {

WGPUBindGroupLayoutEntry uniform_entry(uint32_t binding, WGPUFlags stages);
// A 2D float texture, and a filtering sampler, read by the fragment stage.
WGPUBindGroupLayoutEntry texture_entry(uint32_t binding);
WGPUBindGroupLayoutEntry sampler_entry(uint32_t binding);
BindGroupLayout make_layout(WGPUDevice device, const char* label, std::span<const WGPUBindGroupLayoutEntry> entries);

ShaderModule make_module(WGPUDevice device, const char* label, const char* code);

enum class Blend { Straight, Premultiplied, None };

struct PipelineSpec {
  const char* module_label;
  const char* code;
  const char* layout_label;
  const char* pipeline_label;
  const char* fragment_entry;
  Blend blend;
  const WGPUVertexBufferLayout* vertex_buffer;
  std::span<const WGPUConstantEntry> constants = {};
  const char* vertex_entry = "vs";
};

// A pipeline drawing triangle lists into one RGBA8 target; no group layout for a pipeline that binds
// nothing.
RenderPipeline make_pipeline(WGPUDevice device, WGPUBindGroupLayout group_layout, const PipelineSpec& pipeline);

Buffer make_buffer(WGPUDevice device, const char* label, uint64_t size, WGPUFlags usage);

// A sampled texture, filled through the queue unless drawn into.
Texture make_texture(WGPUDevice device, const char* label, uint32_t width, uint32_t height,
                     uint32_t format = wgpu::kFormatBGRA8Unorm,
                     WGPUFlags usage = wgpu::kTextureCopyDst | wgpu::kTextureBinding);
// A whole packed picture of width x height x 4 bytes.
void write_texture(WGPUQueue queue, WGPUTexture texture, const uint8_t* pixels, uint32_t width, uint32_t height);
// Rows first_row .. first_row + rows - 1 of a packed picture of `width` pixels a row.
void write_texture_rows(WGPUQueue queue, WGPUTexture texture, const uint8_t* pixels, uint32_t width, uint32_t first_row,
                        uint32_t rows);

WGPUBindGroupEntry buffer_binding(uint32_t binding, WGPUBuffer buffer, uint64_t size);
WGPUBindGroupEntry sampler_binding(uint32_t binding, WGPUSampler sampler);
WGPUBindGroupEntry view_binding(uint32_t binding, WGPUTextureView view);
BindGroup make_group(WGPUDevice device, const char* label, WGPUBindGroupLayout layout,
                     std::span<const WGPUBindGroupEntry> entries);

}  // namespace mirel_render
