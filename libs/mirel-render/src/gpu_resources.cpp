#include "gpu_resources.h"

namespace mirel_render {

WGPUBindGroupLayoutEntry uniform_entry(uint32_t binding, WGPUFlags stages) {
  WGPUBindGroupLayoutEntry e{};
  e.binding = binding;
  e.visibility = stages;
  e.buffer.type = wgpu::kBufferBindingUniform;
  return e;
}

WGPUBindGroupLayoutEntry texture_entry(uint32_t binding) {
  WGPUBindGroupLayoutEntry e{};
  e.binding = binding;
  e.visibility = wgpu::kStageFragment;
  e.texture.sampleType = wgpu::kTextureSampleFloat;
  e.texture.viewDimension = wgpu::kViewDimension2D;
  return e;
}

WGPUBindGroupLayoutEntry sampler_entry(uint32_t binding) {
  WGPUBindGroupLayoutEntry e{};
  e.binding = binding;
  e.visibility = wgpu::kStageFragment;
  e.sampler.type = wgpu::kSamplerBindingFiltering;
  return e;
}

BindGroupLayout make_layout(WGPUDevice device, const char* label, std::span<const WGPUBindGroupLayoutEntry> entries) {
  WGPUBindGroupLayoutDescriptor desc{};
  desc.label = wgpu::label(label);
  desc.entryCount = entries.size();
  desc.entries = entries.data();
  return BindGroupLayout(wgpuDeviceCreateBindGroupLayout(device, &desc));
}

ShaderModule make_module(WGPUDevice device, const char* label, const char* code) {
  WGPUShaderSourceWGSL source{};
  source.chain.sType = wgpu::kSTypeShaderSourceWGSL;
  source.code = wgpu::label(code);
  WGPUShaderModuleDescriptor desc{};
  desc.nextInChain = &source.chain;
  desc.label = wgpu::label(label);
  return ShaderModule(wgpuDeviceCreateShaderModule(device, &desc));
}

RenderPipeline make_pipeline(WGPUDevice device, WGPUBindGroupLayout group_layout, const PipelineSpec& pipeline) {
  ShaderModule module = make_module(device, pipeline.module_label, pipeline.code);
  WGPUPipelineLayoutDescriptor layout_desc{};
  layout_desc.label = wgpu::label(pipeline.layout_label);
  layout_desc.bindGroupLayoutCount = group_layout != nullptr ? 1 : 0;
  layout_desc.bindGroupLayouts = &group_layout;
  PipelineLayout layout(wgpuDeviceCreatePipelineLayout(device, &layout_desc));

  WGPUBlendState blend{};
  blend.color = {wgpu::kBlendAdd, pipeline.blend == Blend::Straight ? wgpu::kBlendSrcAlpha : wgpu::kBlendOne,
                 wgpu::kBlendOneMinusSrcAlpha};
  blend.alpha = {wgpu::kBlendAdd, wgpu::kBlendOne, wgpu::kBlendOneMinusSrcAlpha};
  WGPUColorTargetState target{};
  target.format = wgpu::kFormatRGBA8Unorm;
  target.blend = pipeline.blend == Blend::None ? nullptr : &blend;
  target.writeMask = wgpu::kColorWriteAll;
  WGPUFragmentState fragment{};
  fragment.module = module.get();
  fragment.entryPoint = wgpu::label(pipeline.fragment_entry);
  fragment.targetCount = 1;
  fragment.constantCount = pipeline.constants.size();
  fragment.constants = pipeline.constants.data();
  fragment.targets = &target;

  WGPURenderPipelineDescriptor desc{};
  desc.label = wgpu::label(pipeline.pipeline_label);
  desc.layout = layout.get();
  desc.vertex.module = module.get();
  desc.vertex.entryPoint = wgpu::label(pipeline.vertex_entry);
  desc.vertex.bufferCount = pipeline.vertex_buffer != nullptr ? 1 : 0;
  desc.vertex.buffers = pipeline.vertex_buffer;
  desc.primitive.topology = wgpu::kTopologyTriangleList;
  desc.primitive.frontFace = wgpu::kFrontFaceCcw;
  desc.primitive.cullMode = wgpu::kCullNone;
  desc.multisample.count = 1;
  desc.multisample.mask = 0xFFFFFFFF;
  desc.fragment = &fragment;
  return RenderPipeline(wgpuDeviceCreateRenderPipeline(device, &desc));
}

Buffer make_buffer(WGPUDevice device, const char* label, uint64_t size, WGPUFlags usage) {
  WGPUBufferDescriptor desc{};
  desc.label = wgpu::label(label);
  desc.usage = usage;
  desc.size = size;
  return Buffer(wgpuDeviceCreateBuffer(device, &desc));
}

Texture make_texture(WGPUDevice device, const char* label, uint32_t width, uint32_t height, uint32_t format,
                     WGPUFlags usage) {
  WGPUTextureDescriptor desc{};
  desc.label = wgpu::label(label);
  desc.usage = usage;
  desc.dimension = wgpu::kTextureDimension2D;
  desc.size = {width, height, 1};
  desc.format = format;
  desc.mipLevelCount = 1;
  desc.sampleCount = 1;
  return Texture(wgpuDeviceCreateTexture(device, &desc));
}

void write_texture(WGPUQueue queue, WGPUTexture texture, const uint8_t* pixels, uint32_t width, uint32_t height) {
  WGPUTexelCopyTextureInfo destination{};
  destination.texture = texture;
  destination.aspect = wgpu::kAspectAll;
  WGPUTexelCopyBufferLayout layout{0, width * 4, height};
  WGPUExtent3D extent{width, height, 1};
  wgpuQueueWriteTexture(queue, &destination, pixels, static_cast<size_t>(width) * height * 4, &layout, &extent);
}

void write_texture_rows(WGPUQueue queue, WGPUTexture texture, const uint8_t* pixels, uint32_t width, uint32_t first_row,
                        uint32_t rows) {
  WGPUTexelCopyTextureInfo destination{};
  destination.texture = texture;
  destination.origin = {0, first_row, 0};
  destination.aspect = wgpu::kAspectAll;
  WGPUTexelCopyBufferLayout layout{0, width * 4, rows};
  WGPUExtent3D extent{width, rows, 1};
  const size_t offset = static_cast<size_t>(width) * 4 * first_row;
  wgpuQueueWriteTexture(queue, &destination, pixels + offset, static_cast<size_t>(width) * rows * 4, &layout, &extent);
}

WGPUBindGroupEntry buffer_binding(uint32_t binding, WGPUBuffer buffer, uint64_t size) {
  WGPUBindGroupEntry e{};
  e.binding = binding;
  e.buffer = buffer;
  e.size = size;
  return e;
}

WGPUBindGroupEntry sampler_binding(uint32_t binding, WGPUSampler sampler) {
  WGPUBindGroupEntry e{};
  e.binding = binding;
  e.sampler = sampler;
  return e;
}

WGPUBindGroupEntry view_binding(uint32_t binding, WGPUTextureView view) {
  WGPUBindGroupEntry e{};
  e.binding = binding;
  e.textureView = view;
  return e;
}

BindGroup make_group(WGPUDevice device, const char* label, WGPUBindGroupLayout layout,
                     std::span<const WGPUBindGroupEntry> entries) {
  WGPUBindGroupDescriptor desc{};
  desc.label = wgpu::label(label);
  desc.layout = layout;
  desc.entryCount = entries.size();
  desc.entries = entries.data();
  return BindGroup(wgpuDeviceCreateBindGroup(device, &desc));
}

}  // namespace mirel_render
