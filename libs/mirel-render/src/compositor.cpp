#include "mirel_render/compositor.h"

#include <mirel_platform/log.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "damage.h"
#include "frame_uniforms.h"
#include "gpu_context.h"
#include "gpu_handle.h"
#include "mirel_render/overlay_geometry.h"
#include "offscreen_target.h"
#include "shaders.h"
#include "text_layout.h"
#include "text_renderer.h"

namespace mirel_render {
namespace {

constexpr const char* kLogTarget = "mirel_render::compositor";
constexpr uint32_t kAtlasSide = 1024;
constexpr size_t kMaxWaitingFrames = 4;
// A frame drawn again in more parts than this, or over more than this share of the output, is drawn whole.
constexpr size_t kMostParts = 16;
constexpr double kMostPartShare = 0.6;

struct BackdropTexture {
  uint64_t generation = 0;
  Texture texture;
  TextureView view;
  uint32_t width = 0;
  uint32_t height = 0;
};

// What each draw of the composite shader reads of its bindings, by the part of the frame it draws.
enum class CompositeUse { Edge, Inside, Outside, Masks, Smear };

// A uniform block of the composite shader and the bind groups that read it.
struct CompositeBinding {
  Buffer uniforms;
  // The same bindings once for each use: a pipeline that reads only some textures (the inside no
  // backdrop, the outside no screen) leaves the others unbound on the OpenGL backend for the next
  // pipeline unless the bind group it is given changes.
  std::array<BindGroup, 5> groups;
  const BindGroup& group(CompositeUse use) const { return groups[static_cast<size_t>(use)]; }
};

struct CompositeCache {
  uint32_t source_width = 0;
  uint32_t source_height = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  Texture source;
  TextureView source_view;
  // The first run of a pan's motion blur over the source, made when a frame first needs it.
  Texture smear;
  TextureView smear_view;
  Buffer smear_uniforms;
  CompositeBinding main;
  // One more binding for every further eight masks, made when a frame first needs it.
  std::vector<CompositeBinding> extra_masks;
  Buffer shape_uniforms;
  BindGroup shape_group;
  BindGroup text_group;
  // Shared with the frames still waiting to be read back, which outlive a change of size.
  std::shared_ptr<OffscreenTarget> target;
  uint64_t backdrop_generation = 0;
  // The screen the source texture holds, and what the target was last drawn from: a frame with the
  // same composite values is drawn again only where its screen or overlays differ.
  std::vector<uint8_t> source_pixels;
  // The serial of the picture the source texture holds (0: none known), and what was sent to it
  // ahead of a frame since the target was last drawn.
  uint64_t source_serial = 0;
  std::vector<PixelRect> unseen_changes;
  bool drawn = false;
  bool drawn_bubble = false;
  Uniforms drawn_uniforms{};
  VertexList drawn_shapes;
  std::vector<TextVertex> drawn_glyphs;
};

// A vertex buffer kept from frame to frame; it grows when a frame needs more room.
struct VertexBuffer {
  Buffer buffer;
  uint64_t capacity = 0;
};

// A submitted frame: the target it was drawn into and the read-back buffer its copy went to. The
// copy of the frame drawn last waits until the target is drawn into again or the frame is collected,
// so that the caller can work on the frame before while the GPU draws this one.
struct Flight {
  uint64_t id = 0;
  std::shared_ptr<OffscreenTarget> target;
  uint32_t slot = 0;
  bool copied = false;
};

struct CameraCache {
  uint32_t width = 0;
  uint32_t height = 0;
  Texture texture;
  TextureView view;
  Buffer uniforms;
  BindGroup group;
};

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

// The parts of the composite shader one frame needs, read from its uniform block.
uint32_t composite_variant(const Uniforms& u) {
  const uint32_t mode = u.bg_extra[0] > 0.5F ? 2 : u.bg_image > 0.5F ? 1 : 0;
  return mode | (u.shadow_strength > 0.0F ? 4u : 0u) | (u.blur > 0.5F ? 8u : 0u) | (u.spotlight[3] > 0.0F ? 32u : 0u);
}

// The output split by where it lies against the frame, each part with the REGION of the composite
// shader that draws it: the frame's inside past its anti-aliased edge (a cross that leaves out the
// rounded corners), the band around the edge, and the outside past the edge. Only pixels whose
// coverage is exactly 1 or 0 leave the band.
struct Region {
  PixelRect rect;
  uint32_t region = 0;
};

std::vector<Region> frame_regions(const Uniforms& u, uint32_t width, uint32_t height) {
  constexpr double kEdge = 4.0;
  constexpr uint32_t kOut = 2;
  const auto w = static_cast<int32_t>(width);
  const auto h = static_cast<int32_t>(height);
  const auto edge = [](double v, bool up) {
    if (!std::isfinite(v)) return up ? INT32_MAX / 2 : INT32_MIN / 2;
    return static_cast<int32_t>(std::clamp(up ? std::ceil(v) : std::floor(v), -1e8, 1e8));
  };
  const double x0 = u.dst_min[0];
  const double y0 = u.dst_min[1];
  const double x1 = x0 + u.dst_size[0];
  const double y1 = y0 + u.dst_size[1];
  const double inset = std::max<double>(u.corner_px, 0.0) + kEdge;
  // Outside: past the frame's rectangle by the edge width.
  const PixelRect out{edge(x0 - kEdge, false), edge(y0 - kEdge, false), edge(x1 + kEdge, true), edge(y1 + kEdge, true)};
  // Inside: within it by the edge width across, and by the corner radius too along each side.
  const PixelRect across{edge(x0 + kEdge, true), edge(y0 + inset, true), edge(x1 - kEdge, false),
                         edge(y1 - inset, false)};
  const PixelRect down{edge(x0 + inset, true), edge(y0 + kEdge, true), edge(x1 - inset, false),
                       edge(y1 - kEdge, false)};
  const auto clip = [&](PixelRect r) {
    return PixelRect{std::clamp(r.x0, 0, w), std::clamp(r.y0, 0, h), std::clamp(r.x1, 0, w), std::clamp(r.y1, 0, h)};
  };
  std::vector<Region> regions;
  const auto add = [&](PixelRect r, uint32_t region) {
    r = clip(r);
    if (r.x0 < r.x1 && r.y0 < r.y1) regions.push_back({r, region});
  };
  const PixelRect o = clip(out);
  if (o.x0 >= o.x1 || o.y0 >= o.y1) {
    add({0, 0, w, h}, kOut);
    return regions;
  }
  add({0, 0, w, o.y0}, kOut);
  add({0, o.y1, w, h}, kOut);
  add({0, o.y0, o.x0, o.y1}, kOut);
  add({o.x1, o.y0, w, o.y1}, kOut);
  const PixelRect inside[] = {clip(across), clip(down)};
  add(inside[0], 1);
  for (const PixelRect& r : subtract_rects(inside[1], {&inside[0], 1}, 4)) add(r, 1);
  // At most eight pieces: the band never overlaps the inside.
  for (const PixelRect& r : subtract_rects(o, inside, kMostParts)) add(r, 0);
  return regions;
}

// The pixels each mask covers wholly, its anti-aliased rim left out.
std::vector<PixelRect> mask_interiors(std::span<const SceneMask> masks) {
  constexpr double kRim = 2.0;
  std::vector<PixelRect> interiors;
  for (const SceneMask& m : masks) {
    const double x0 = std::ceil(m.rect.x + kRim);
    const double y0 = std::ceil(m.rect.y + kRim);
    const double x1 = std::floor(m.rect.x + m.rect.w - kRim);
    const double y1 = std::floor(m.rect.y + m.rect.h - kRim);
    if (!(x0 < x1 && y0 < y1) || std::max({std::abs(x0), std::abs(y0), std::abs(x1), std::abs(y1)}) > 1e8) continue;
    interiors.push_back(
        {static_cast<int32_t>(x0), static_cast<int32_t>(y0), static_cast<int32_t>(x1), static_cast<int32_t>(y1)});
  }
  return interiors;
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

// A sampled texture, filled through the queue unless drawn into.
Texture make_texture(WGPUDevice device, const char* label, uint32_t width, uint32_t height,
                     uint32_t format = wgpu::kFormatBGRA8Unorm,
                     WGPUFlags usage = wgpu::kTextureCopyDst | wgpu::kTextureBinding) {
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

// Rows first_row .. first_row + rows - 1 of a packed picture of `width` pixels a row.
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

// The scene with the camera moving: a pan by a hundredth of the source, or a zoom by a texel (whose
// few taps are not smeared).
enum class Motion { Pan, Zoom };
Scene moving_scene(const Scene& scene, Motion motion, uint32_t source_width, uint32_t source_height) {
  Scene moved = scene;
  moved.motion_blur = true;
  moved.prev_src_min = scene.src_min;
  moved.prev_src_size = scene.src_size;
  if (motion == Motion::Pan) {
    moved.prev_src_min.x += scene.src_min.x >= 0.01 ? -0.01 : 0.01;
  } else {
    moved.prev_src_size.x += 1.0 / std::max<uint32_t>(source_width, 1);
    moved.prev_src_size.y += 1.0 / std::max<uint32_t>(source_height, 1);
  }
  return moved;
}

constexpr Motion kMotions[] = {Motion::Pan, Motion::Zoom};
// The pan is drawn smeared, whether or not that costs less at this size: a faster or slower pan may
// be. The zoom's few taps draw tap by tap, as an unsmeared pan does.
PanSmear smearing(Motion motion) { return motion == Motion::Pan ? PanSmear::Always : PanSmear::WhereCheaper; }

}  // namespace

struct Compositor::State {
  std::unique_ptr<GpuContext> gpu;
  BindGroupLayout composite_layout;
  BindGroupLayout shapes_layout;
  BindGroupLayout camera_layout;
  std::map<uint32_t, RenderPipeline> composite_pipelines;  // by composite_variant
  std::map<uint32_t, RenderPipeline> masks_pipelines;      // by the motion blur, smear and spotlight bits of it
  RenderPipeline smear_pass_pipeline;
  RenderPipeline shapes_pipeline;
  RenderPipeline camera_pipeline;
  RenderPipeline black_pipeline;
  BindGroupLayout text_layout;
  RenderPipeline text_pipeline;
  Sampler sampler;

  // Always taken in this order: composite cache, backdrop, camera cache, text state.
  std::mutex composite_lock;
  std::optional<CompositeCache> composite;
  mutable std::mutex backdrop_lock;
  BackdropTexture backdrop;
  std::mutex camera_lock;
  std::optional<CameraCache> camera;
  std::mutex text_lock;
  std::unique_ptr<TextRenderer> text;
  Texture atlas;
  TextureView atlas_view;

  // Under composite_lock.
  VertexBuffer shape_vertices;
  VertexBuffer glyph_vertices;
  std::deque<Flight> flights;
  uint64_t next_ticket = 1;

  mutable std::mutex counters_lock;
  CompositorCounters counters;
  std::atomic<bool> preparing{false};  // prepare_moving_frames runs

  // Whether a frame with these uniforms finds its pipelines built (each is drawn with once it is).
  // Under composite_lock.
  bool pipelines_built(const Uniforms& u, bool smear, bool masks, uint32_t width, uint32_t height) const {
    const uint32_t variant = composite_variant(u) | (smear ? 16u : 0u);
    if (smear && !smear_pass_pipeline) return false;
    if (masks && !masks_pipelines.contains(variant & (8u | 16u | 32u))) return false;
    for (const Region& region : frame_regions(u, width, height))
      if (!composite_pipelines.contains(variant | (region.region << 6))) return false;
    return true;
  }

  // Finds the frame of `ticket`, gives up its place and reads it with read(target, slot) under the lock.
  template <class Read>
  mirel_platform::Status take_flight(FrameTicket ticket, Read&& read) {
    GpuContext::Use use(*gpu);
    std::lock_guard lock(composite_lock);
    auto it = std::find_if(flights.begin(), flights.end(), [&](const Flight& f) { return f.id == ticket.id; });
    if (it == flights.end()) return mirel_platform::fail("gpu: no frame {} waits to be collected", ticket.id);
    // Only the frame drawn last can still wait for its copy.
    if (!it->copied) copy_waiting();
    Flight flight = std::move(*it);
    flights.erase(it);
    return read(*flight.target, flight.slot);
  }

  // Copies the frame drawn last into its read-back buffer, when that is still to be done. Under composite_lock.
  void copy_waiting() {
    if (flights.empty() || flights.back().copied) return;
    Flight& last = flights.back();
    last.slot = last.target->copy_out(*gpu);
    last.copied = true;
  }

  // Sends the rows of `source` that differ from the screen the source texture holds, all of it the
  // first time, and answers the rectangles sent. Under composite_lock.
  std::vector<PixelRect> send_source(CompositeCache& cache, std::span<const uint8_t> source, uint64_t serial) {
    WGPUQueue queue = gpu->queue();
    const uint32_t width = cache.source_width;
    const uint32_t height = cache.source_height;
    const size_t bytes = static_cast<size_t>(width) * height * 4;
    cache.source_serial = serial;
    count(&CompositorCounters::source_sends);
    if (cache.source_pixels.size() != bytes) {
      write_texture(queue, cache.source.get(), source.data(), width, height);
      cache.source_pixels.assign(source.begin(), source.begin() + static_cast<std::ptrdiff_t>(bytes));
      return {{0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)}};
    }
    std::vector<PixelRect> changes = changed_source_rects(cache.source_pixels, source.first(bytes), width, height);
    for (const PixelRect& r : changes) {
      const auto rows = static_cast<uint32_t>(r.y1 - r.y0);
      write_texture_rows(queue, cache.source.get(), source.data(), width, static_cast<uint32_t>(r.y0), rows);
      const size_t offset = static_cast<size_t>(width) * 4 * static_cast<size_t>(r.y0);
      std::memcpy(cache.source_pixels.data() + offset, source.data() + offset, static_cast<size_t>(width) * 4 * rows);
    }
    return changes;
  }

  // Writes `bytes` into the kept buffer, making a larger one first when they do not fit.
  WGPUBuffer fill_vertices(VertexBuffer& kept, const char* label, const void* data, uint64_t bytes) {
    if (kept.capacity < bytes) {
      uint64_t capacity = std::max<uint64_t>(kept.capacity * 2, 64 * 1024);
      while (capacity < bytes) capacity *= 2;
      kept.buffer = make_buffer(gpu->device(), label, capacity, wgpu::kBufferVertex | wgpu::kBufferCopyDst);
      kept.capacity = capacity;
      count(&CompositorCounters::vertex_buffers);
    }
    wgpuQueueWriteBuffer(gpu->queue(), kept.buffer.get(), 0, data, bytes);
    return kept.buffer.get();
  }

  void count(uint64_t CompositorCounters::*field) {
    std::lock_guard lock(counters_lock);
    ++(counters.*field);
  }

  BackdropTexture upload_backdrop(const uint8_t* pixels, uint32_t width, uint32_t height, uint64_t generation) {
    BackdropTexture b;
    b.generation = generation;
    b.texture = make_texture(gpu->device(), "mirel-backdrop", width, height);
    write_texture(gpu->queue(), b.texture.get(), pixels, width, height);
    b.view = TextureView(wgpuTextureCreateView(b.texture.get(), nullptr));
    b.width = width;
    b.height = height;
    return b;
  }

  WGPURenderPipeline composite_pipeline(uint32_t variant) {
    auto& pipeline = composite_pipelines[variant];
    if (!pipeline) {
      const WGPUConstantEntry constants[] = {
          {nullptr, wgpu::label("BG_MODE"), static_cast<double>(variant & 3u)},
          {nullptr, wgpu::label("SHADOW"), (variant & 4u) != 0 ? 1.0 : 0.0},
          {nullptr, wgpu::label("MOTION_BLUR"), (variant & 8u) != 0 ? 1.0 : 0.0},
          {nullptr, wgpu::label("SPOTLIGHT"), (variant & 32u) != 0 ? 1.0 : 0.0},
          {nullptr, wgpu::label("SMEAR"), (variant & 16u) != 0 ? 1.0 : 0.0},
          {nullptr, wgpu::label("REGION"), static_cast<double>(variant >> 6)},
      };
      pipeline = make_pipeline(gpu->device(), composite_layout.get(),
                               {"mirel-composite", kCompositeWgsl, "mirel-composite-pl", "mirel-composite-pipeline",
                                "fs", Blend::None, nullptr, constants});
      count(&CompositorCounters::pipelines);
    }
    return pipeline.get();
  }

  // The masks' own draw over the composite of `variant`: a quad per mask, blended over the frame.
  WGPURenderPipeline masks_pipeline(uint32_t variant) {
    auto& pipeline = masks_pipelines[variant & (8u | 16u | 32u)];
    if (!pipeline) {
      const WGPUConstantEntry constants[] = {
          {nullptr, wgpu::label("MOTION_BLUR"), (variant & 8u) != 0 ? 1.0 : 0.0},
          {nullptr, wgpu::label("SPOTLIGHT"), (variant & 32u) != 0 ? 1.0 : 0.0},
          {nullptr, wgpu::label("SMEAR"), (variant & 16u) != 0 ? 1.0 : 0.0},
      };
      PipelineSpec masks{
          "mirel-composite", kCompositeWgsl, "mirel-composite-pl", "mirel-masks-pipeline", "fs_masks", Blend::Straight,
          nullptr,           constants};
      masks.vertex_entry = "vs_masks";
      pipeline = make_pipeline(gpu->device(), composite_layout.get(), masks);
      count(&CompositorCounters::pipelines);
    }
    return pipeline.get();
  }

  // The smear pass: the first run of a pan's taps into the smear, over the texels the frame reads.
  WGPURenderPipeline smear_pipeline() {
    if (!smear_pass_pipeline) {
      smear_pass_pipeline = make_pipeline(gpu->device(), composite_layout.get(),
                                          {"mirel-composite", kCompositeWgsl, "mirel-composite-pl",
                                           "mirel-smear-pipeline", "fs_smear", Blend::None, nullptr});
      count(&CompositorCounters::pipelines);
    }
    return smear_pass_pipeline.get();
  }

  CompositeBinding make_composite_binding(const CompositeCache& cache) {
    CompositeBinding binding;
    binding.uniforms =
        make_buffer(gpu->device(), "mirel-uniforms", sizeof(Uniforms), wgpu::kBufferUniform | wgpu::kBufferCopyDst);
    rebind(binding, cache);
    return binding;
  }

  void rebind(CompositeBinding& binding, const CompositeCache& cache) {
    // The smear pass draws into the smear, so it reads the source in its place.
    for (size_t use = 0; use < binding.groups.size(); ++use) {
      const bool smeared = cache.smear_view && use != static_cast<size_t>(CompositeUse::Smear);
      const WGPUBindGroupEntry entries[] = {
          buffer_binding(0, binding.uniforms.get(), sizeof(Uniforms)),
          view_binding(1, cache.source_view.get()),
          sampler_binding(2, sampler.get()),
          view_binding(3, backdrop.view.get()),
          view_binding(4, smeared ? cache.smear_view.get() : cache.source_view.get()),
          buffer_binding(5, cache.smear_uniforms.get(), sizeof(Smear)),
      };
      binding.groups[use] = make_group(gpu->device(), "mirel-composite-bg", composite_layout.get(), entries);
    }
    count(&CompositorCounters::composite_bind_groups);
  }
};

mirel_platform::Result<std::unique_ptr<Compositor>> Compositor::create() {
  auto gpu = GpuContext::create();
  if (!gpu) return std::unexpected(gpu.error());
  auto state = std::make_unique<State>();
  state->gpu = std::move(*gpu);
  GpuContext::Use use(*state->gpu);
  WGPUDevice device = state->gpu->device();

  const WGPUBindGroupLayoutEntry composite_entries[] = {uniform_entry(0, wgpu::kStageVertex | wgpu::kStageFragment),
                                                        texture_entry(1),
                                                        sampler_entry(2),
                                                        texture_entry(3),
                                                        texture_entry(4),
                                                        uniform_entry(5, wgpu::kStageFragment)};
  state->composite_layout = make_layout(device, "mirel-composite-bgl", composite_entries);
  const WGPUBindGroupLayoutEntry shapes_entries[] = {uniform_entry(0, wgpu::kStageVertex)};
  state->shapes_layout = make_layout(device, "mirel-shapes-bgl", shapes_entries);
  const WGPUBindGroupLayoutEntry camera_entries[] = {uniform_entry(0, wgpu::kStageVertex | wgpu::kStageFragment),
                                                     texture_entry(1), sampler_entry(2)};
  state->camera_layout = make_layout(device, "mirel-camera-bgl", camera_entries);

  state->composite_pipeline(0);
  const WGPUVertexAttribute attributes[] = {
      {nullptr, wgpu::kVertexFormatFloat32x2, 0, 0},
      {nullptr, wgpu::kVertexFormatFloat32x4, 8, 1},
  };
  WGPUVertexBufferLayout vertex_layout{nullptr, wgpu::kStepModeVertex, sizeof(ShapeVertex), 2, attributes};
  state->shapes_pipeline = make_pipeline(
      device, state->shapes_layout.get(),
      {"mirel-shapes", kShapesWgsl, "mirel-shapes-pl", "mirel-shapes-pipeline", "fs", Blend::Straight, &vertex_layout});
  state->camera_pipeline = make_pipeline(
      device, state->camera_layout.get(),
      {"mirel-camera", kCameraWgsl, "mirel-camera-pl", "mirel-camera-pipeline", "fs", Blend::Premultiplied, nullptr});

  state->black_pipeline = make_pipeline(
      device, nullptr,
      {"mirel-black", kOpaqueBlackWgsl, "mirel-black-pl", "mirel-black-pipeline", "fs", Blend::None, nullptr});

  const WGPUBindGroupLayoutEntry text_entries[] = {uniform_entry(0, wgpu::kStageVertex), texture_entry(1),
                                                   sampler_entry(2)};
  state->text_layout = make_layout(device, "mirel-text-bgl", text_entries);
  const WGPUVertexAttribute text_attributes[] = {
      {nullptr, wgpu::kVertexFormatFloat32x2, 0, 0},
      {nullptr, wgpu::kVertexFormatFloat32x2, 8, 1},
      {nullptr, wgpu::kVertexFormatFloat32x4, 16, 2},
  };
  WGPUVertexBufferLayout text_vertex_layout{nullptr, wgpu::kStepModeVertex, sizeof(TextVertex), 3, text_attributes};
  state->text_pipeline = make_pipeline(
      device, state->text_layout.get(),
      {"mirel-text", kTextWgsl, "mirel-text-pl", "mirel-text-pipeline", "fs", Blend::Straight, &text_vertex_layout});
  auto text = TextRenderer::create(kAtlasSide);
  if (!text) return std::unexpected(text.error());
  state->text = std::move(*text);
  state->atlas = make_texture(device, "mirel-text-atlas", kAtlasSide, kAtlasSide, wgpu::kFormatRGBA8Unorm);
  state->atlas_view = TextureView(wgpuTextureCreateView(state->atlas.get(), nullptr));

  WGPUSamplerDescriptor sampler_desc{};
  sampler_desc.label = wgpu::label("mirel-sampler");
  sampler_desc.addressModeU = sampler_desc.addressModeV = sampler_desc.addressModeW = wgpu::kAddressClampToEdge;
  sampler_desc.magFilter = sampler_desc.minFilter = wgpu::kFilterLinear;
  sampler_desc.mipmapFilter = wgpu::kFilterNearest;
  sampler_desc.lodMinClamp = 0.0F;
  sampler_desc.lodMaxClamp = 32.0F;
  sampler_desc.maxAnisotropy = 1;
  state->sampler = Sampler(wgpuDeviceCreateSampler(device, &sampler_desc));

  const uint8_t black[4] = {0, 0, 0, 255};
  state->backdrop = state->upload_backdrop(black, 1, 1, 0);
  if (auto errors = state->gpu->take_errors(); !errors) return std::unexpected(errors.error());
  return std::unique_ptr<Compositor>(new Compositor(std::move(state)));
}

Compositor::Compositor(std::unique_ptr<State> state) : m_state(std::move(state)) {}

Compositor::~Compositor() {
  // The device goes last, after everything made on it.
  std::unique_ptr<GpuContext> gpu = std::move(m_state->gpu);
  GpuContext::Use use(*gpu);
  m_state.reset();
}

namespace {

// Whether a frame of `moved` finds its pipelines built.
bool pipelines_ready(Compositor::State& s, uint32_t source_width, uint32_t source_height, uint32_t width,
                     uint32_t height, const Scene& moved, const Backdrop& backdrop, PanSmear pan_smear) {
  std::lock_guard composite_lock(s.composite_lock);
  std::lock_guard backdrop_lock(s.backdrop_lock);
  const uint32_t picture_width = backdrop.blur ? source_width : s.backdrop.width;
  const uint32_t picture_height = backdrop.blur ? source_height : s.backdrop.height;
  const Uniforms u = composite_uniforms(moved, backdrop, width, height, picture_width, picture_height, 0);
  const bool smear = motion_smear(u, source_width, source_height, pan_smear).has_value();
  return s.pipelines_built(u, smear, !moved.masks.empty(), width, height);
}

}  // namespace

bool Compositor::moving_frames_ready(uint32_t source_width, uint32_t source_height, uint32_t width, uint32_t height,
                                     const Scene& scene, const Backdrop& backdrop) const {
  return std::all_of(std::begin(kMotions), std::end(kMotions), [&](Motion motion) {
    return pipelines_ready(*m_state, source_width, source_height, width, height,
                           moving_scene(scene, motion, source_width, source_height), backdrop, smearing(motion));
  });
}

mirel_platform::Result<uint32_t> Compositor::prepare_moving_frames(std::span<const uint8_t> source,
                                                                   uint32_t source_width, uint32_t source_height,
                                                                   uint32_t width, uint32_t height, const Scene& scene,
                                                                   const Backdrop& backdrop, const CameraImage* camera,
                                                                   const std::function<bool()>& give_way) {
  // One preparation at a time: a second caller finds what the first builds.
  if (m_state->preparing.exchange(true)) return 0u;
  struct Done {
    std::atomic<bool>& flag;
    ~Done() { flag = false; }
  } done{m_state->preparing};
  uint32_t drawn = 0;
  for (const Motion motion : kMotions) {
    if (give_way && give_way()) break;
    const Scene moved = moving_scene(scene, motion, source_width, source_height);
    if (pipelines_ready(*m_state, source_width, source_height, width, height, moved, backdrop, smearing(motion)))
      continue;
    auto ticket =
        submit(source, source_width, source_height, width, height, moved, backdrop, camera, 0, smearing(motion));
    if (!ticket) return std::unexpected(ticket.error());
    if (auto read = collect_frame_rows(*ticket, [](std::span<const uint8_t>, uint32_t) {}); !read)
      return std::unexpected(read.error());
    ++drawn;
  }
  return drawn;
}

const std::string& Compositor::adapter_name() const { return m_state->gpu->adapter_name(); }

CompositorCounters Compositor::counters() const {
  std::lock_guard lock(m_state->counters_lock);
  return m_state->counters;
}

uint64_t Compositor::backdrop_generation() const {
  std::lock_guard lock(m_state->backdrop_lock);
  return m_state->backdrop.generation;
}

void Compositor::set_backdrop_image(const BackdropPicture* picture) {
  State& s = *m_state;
  const uint32_t max_side = s.gpu->max_texture_side();
  const uint8_t black[4] = {0, 0, 0, 255};
  const uint8_t* pixels = black;
  uint32_t width = 1;
  uint32_t height = 1;
  if (picture != nullptr) {
    const bool fits = picture->width >= 1 && picture->height >= 1 && picture->width <= max_side &&
                      picture->height <= max_side &&
                      picture->bgra.size() >= static_cast<size_t>(picture->width) * picture->height * 4;
    if (fits) {
      pixels = picture->bgra.data();
      width = picture->width;
      height = picture->height;
    } else {
      MLOG_WARN(kLogTarget, "backdrop picture {}x{} ({} bytes) refused; using black", picture->width, picture->height,
                picture->bgra.size());
    }
  }
  GpuContext::Use use(*s.gpu);
  std::lock_guard lock(s.backdrop_lock);
  s.backdrop = s.upload_backdrop(pixels, width, height, s.backdrop.generation + 1);
}

mirel_platform::Result<std::vector<uint8_t>> Compositor::render_frame(std::span<const uint8_t> source,
                                                                      uint32_t source_width, uint32_t source_height,
                                                                      uint32_t width, uint32_t height,
                                                                      const Scene& scene, const Backdrop& backdrop,
                                                                      const CameraImage* camera) {
  auto ticket = submit_frame(source, source_width, source_height, width, height, scene, backdrop, camera);
  if (!ticket) return std::unexpected(ticket.error());
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
  if (auto collected = collect_frame(*ticket, pixels); !collected) return std::unexpected(collected.error());
  return pixels;
}

mirel_platform::Status Compositor::collect_frame(FrameTicket ticket, std::span<uint8_t> out) {
  return m_state->take_flight(
      ticket, [&](OffscreenTarget& target, uint32_t slot) { return target.read(*m_state->gpu, slot, out); });
}

mirel_platform::Status Compositor::collect_frame_rows(FrameTicket ticket, const RowReader& use) {
  return m_state->take_flight(
      ticket, [&](OffscreenTarget& target, uint32_t slot) { return target.read_rows(*m_state->gpu, slot, use); });
}

mirel_platform::Status Compositor::send_source_ahead(std::span<const uint8_t> source, uint32_t source_width,
                                                     uint32_t source_height, uint32_t width, uint32_t height,
                                                     uint64_t source_serial) {
  State& s = *m_state;
  if (source_serial == 0) return {};
  if (source.size() < static_cast<size_t>(source_width) * source_height * 4)
    return mirel_platform::fail("source frame has {} bytes, {}x{} needs {}", source.size(), source_width, source_height,
                                static_cast<size_t>(source_width) * source_height * 4);
  GpuContext::Use use(*s.gpu);
  std::lock_guard composite_lock(s.composite_lock);
  if (!s.composite || s.composite->source_width != source_width || s.composite->source_height != source_height ||
      s.composite->width != width || s.composite->height != height || s.composite->source_pixels.empty() ||
      s.composite->source_serial == source_serial)
    return {};
  CompositeCache& cache = *s.composite;
  for (const PixelRect& r : s.send_source(cache, source, source_serial)) cache.unseen_changes.push_back(r);
  return {};
}

mirel_platform::Result<FrameTicket> Compositor::submit_frame(std::span<const uint8_t> source, uint32_t source_width,
                                                             uint32_t source_height, uint32_t width, uint32_t height,
                                                             const Scene& scene, const Backdrop& backdrop,
                                                             const CameraImage* camera, uint64_t source_serial) {
  return submit(source, source_width, source_height, width, height, scene, backdrop, camera, source_serial,
                PanSmear::WhereCheaper);
}

mirel_platform::Result<FrameTicket> Compositor::submit(std::span<const uint8_t> source, uint32_t source_width,
                                                       uint32_t source_height, uint32_t width, uint32_t height,
                                                       const Scene& scene, const Backdrop& backdrop,
                                                       const CameraImage* camera, uint64_t source_serial,
                                                       PanSmear pan_smear) {
  State& s = *m_state;
  const uint32_t max_side = s.gpu->max_texture_side();
  if (source_width == 0 || source_height == 0 || source_width > max_side || source_height > max_side)
    return mirel_platform::fail("source size {}x{} is outside 1..{} per side", source_width, source_height, max_side);
  if (width == 0 || height == 0 || width > max_side || height > max_side)
    return mirel_platform::fail("output size {}x{} is outside 1..{} per side", width, height, max_side);
  if (source.size() < static_cast<size_t>(source_width) * source_height * 4)
    return mirel_platform::fail("source frame has {} bytes, {}x{} needs {}", source.size(), source_width, source_height,
                                static_cast<size_t>(source_width) * source_height * 4);
  WGPUDevice device = s.gpu->device();
  WGPUQueue queue = s.gpu->queue();

  GpuContext::Use use(*s.gpu);
  std::lock_guard composite_lock(s.composite_lock);
  std::lock_guard backdrop_lock(s.backdrop_lock);
  // The frame before leaves the target before anything is drawn into it.
  s.copy_waiting();

  if (!s.composite || s.composite->source_width != source_width || s.composite->source_height != source_height ||
      s.composite->width != width || s.composite->height != height) {
    auto target = OffscreenTarget::create(*s.gpu, width, height);
    if (!target) return std::unexpected(target.error());
    CompositeCache cache;
    cache.source_width = source_width;
    cache.source_height = source_height;
    cache.width = width;
    cache.height = height;
    cache.source = make_texture(device, "mirel-source", source_width, source_height);
    cache.source_view = TextureView(wgpuTextureCreateView(cache.source.get(), nullptr));
    cache.smear_uniforms =
        make_buffer(device, "mirel-smear-uniforms", sizeof(Smear), wgpu::kBufferUniform | wgpu::kBufferCopyDst);
    cache.main = s.make_composite_binding(cache);
    cache.shape_uniforms =
        make_buffer(device, "mirel-shape-uniforms", sizeof(ShapeUniforms), wgpu::kBufferUniform | wgpu::kBufferCopyDst);
    const WGPUBindGroupEntry shape_entries[] = {buffer_binding(0, cache.shape_uniforms.get(), sizeof(ShapeUniforms))};
    cache.shape_group = make_group(device, "mirel-shape-bg", s.shapes_layout.get(), shape_entries);
    const WGPUBindGroupEntry text_entries[] = {buffer_binding(0, cache.shape_uniforms.get(), sizeof(ShapeUniforms)),
                                               view_binding(1, s.atlas_view.get()),
                                               sampler_binding(2, s.sampler.get())};
    cache.text_group = make_group(device, "mirel-text-bg", s.text_layout.get(), text_entries);
    cache.target = std::make_shared<OffscreenTarget>(std::move(*target));
    cache.backdrop_generation = s.backdrop.generation;
    s.composite = std::move(cache);
    s.count(&CompositorCounters::composite_sets);
  }
  CompositeCache& cache = *s.composite;
  // What the target holds stays known only if this frame is drawn through to the end.
  bool partial = std::exchange(cache.drawn, false);
  // A frame another caller has not collected yet may wait in the buffer this copy would reuse (an
  // export's frame in flight while the editor seeks at the same size): draw into a fresh target and
  // leave that frame to be collected from the old one.
  const uint32_t next = cache.target->next_slot();
  if (std::any_of(s.flights.begin(), s.flights.end(),
                  [&](const Flight& f) { return f.target == cache.target && f.slot == next; })) {
    auto fresh = OffscreenTarget::create(*s.gpu, width, height);
    if (!fresh) return std::unexpected(fresh.error());
    cache.target = std::make_shared<OffscreenTarget>(std::move(*fresh));
    partial = false;
  }
  if (cache.backdrop_generation != s.backdrop.generation) {
    s.rebind(cache.main, cache);
    for (auto& extra : cache.extra_masks) s.rebind(extra, cache);
    cache.backdrop_generation = s.backdrop.generation;
    partial = false;
  }

  // Only the rows of the screen that changed are sent to the source texture, and nothing when the
  // texture holds the picture already (sent ahead, or drawn before).
  std::vector<PixelRect> source_changes = std::exchange(cache.unseen_changes, {});
  if (source_serial == 0 || source_serial != cache.source_serial) {
    if (cache.source_pixels.empty()) partial = false;
    for (const PixelRect& r : s.send_source(cache, source, source_serial)) source_changes.push_back(r);
  }
  const uint32_t picture_width = backdrop.blur ? source_width : s.backdrop.width;
  const uint32_t picture_height = backdrop.blur ? source_height : s.backdrop.height;
  Uniforms uniforms = composite_uniforms(scene, backdrop, width, height, picture_width, picture_height, 0);
  set_blur_scale(uniforms, source_width, source_height);
  wgpuQueueWriteBuffer(queue, cache.main.uniforms.get(), 0, &uniforms, sizeof(uniforms));
  const std::optional<Smear> smear = motion_smear(uniforms, source_width, source_height, pan_smear);
  if (smear) {
    if (!cache.smear) {
      cache.smear = make_texture(device, "mirel-smear", source_width, source_height, wgpu::kFormatRGBA8Unorm,
                                 wgpu::kTextureRenderAttachment | wgpu::kTextureBinding);
      cache.smear_view = TextureView(wgpuTextureCreateView(cache.smear.get(), nullptr));
      s.rebind(cache.main, cache);
      for (auto& extra : cache.extra_masks) s.rebind(extra, cache);
    }
    wgpuQueueWriteBuffer(queue, cache.smear_uniforms.get(), 0, &*smear, sizeof(Smear));
  }
  // Masks past the eighth go to further draws of eight each; every one is applied.
  const size_t extra_batches = scene.masks.size() > 8 ? (scene.masks.size() - 1) / 8 : 0;
  while (cache.extra_masks.size() < extra_batches) cache.extra_masks.push_back(s.make_composite_binding(cache));
  for (size_t b = 0; b < extra_batches; ++b) {
    Uniforms extra = composite_uniforms(scene, backdrop, width, height, picture_width, picture_height, 8 * (b + 1));
    set_blur_scale(extra, source_width, source_height);
    wgpuQueueWriteBuffer(queue, cache.extra_masks[b].uniforms.get(), 0, &extra, sizeof(extra));
  }

  std::lock_guard camera_lock(s.camera_lock);
  bool draw_bubble = false;
  if (scene.camera_bubble && camera != nullptr && camera->width > 0 && camera->height > 0 &&
      camera->width <= max_side && camera->height <= max_side &&
      camera->pixels.size() >= static_cast<size_t>(camera->width) * camera->height * 4) {
    if (!s.camera || s.camera->width != camera->width || s.camera->height != camera->height) {
      CameraCache cam;
      cam.width = camera->width;
      cam.height = camera->height;
      cam.texture = make_texture(device, "mirel-camera-frame", camera->width, camera->height);
      cam.view = TextureView(wgpuTextureCreateView(cam.texture.get(), nullptr));
      cam.uniforms =
          make_buffer(device, "mirel-camera-uniforms", sizeof(Cam), wgpu::kBufferUniform | wgpu::kBufferCopyDst);
      const WGPUBindGroupEntry entries[] = {buffer_binding(0, cam.uniforms.get(), sizeof(Cam)),
                                            view_binding(1, cam.view.get()), sampler_binding(2, s.sampler.get())};
      cam.group = make_group(device, "mirel-camera-bg", s.camera_layout.get(), entries);
      s.camera = std::move(cam);
      s.count(&CompositorCounters::camera_sets);
    }
    write_texture(queue, s.camera->texture.get(), camera->pixels.data(), camera->width, camera->height);
    Cam cam = camera_uniforms(*scene.camera_bubble, camera->width, camera->height, width, height);
    wgpuQueueWriteBuffer(queue, s.camera->uniforms.get(), 0, &cam, sizeof(cam));
    draw_bubble = true;
  }

  std::lock_guard text_lock(s.text_lock);
  auto texts = layout_texts(scene, *s.text);
  if (!texts) return std::unexpected(texts.error());
  std::vector<TextVertex> glyphs;
  if (auto built = s.text->build_quads(texts->blocks, width, height, glyphs); !built) {
    MLOG_ERROR(kLogTarget, "{}", built.error());
    return std::unexpected(built.error());
  }
  if (s.text->take_atlas_dirty()) {
    write_texture(queue, s.atlas.get(), s.text->atlas().data(), s.text->atlas_side(), s.text->atlas_side());
    partial = false;
  }
  WGPUBuffer glyph_buffer = nullptr;
  const uint64_t glyph_bytes = glyphs.size() * sizeof(TextVertex);
  if (!glyphs.empty()) glyph_buffer = s.fill_vertices(s.glyph_vertices, "mirel-text-verts", glyphs.data(), glyph_bytes);

  const VertexList vertices = build_overlay_vertices(scene, texts->caption_box);
  ShapeUniforms shape_uniforms{{static_cast<float>(width), static_cast<float>(height)}, {0, 0}};
  wgpuQueueWriteBuffer(queue, cache.shape_uniforms.get(), 0, &shape_uniforms, sizeof(shape_uniforms));
  WGPUBuffer vertex_buffer = nullptr;
  const uint64_t vertex_bytes = vertices.size() * sizeof(ShapeVertex);
  if (!vertices.empty())
    vertex_buffer = s.fill_vertices(s.shape_vertices, "mirel-shape-verts", vertices.data(), vertex_bytes);

  // The parts to draw again: where the screen or an overlay changed, when nothing else did. The
  // masks, the motion blur, the blurred backdrop and the camera read the screen or change beyond
  // those parts, so frames with any of them are drawn whole.
  std::vector<PixelRect> parts;
  partial = partial && std::memcmp(&uniforms, &cache.drawn_uniforms, sizeof(uniforms)) == 0 && extra_batches == 0 &&
            uniforms.mask_count == 0 && uniforms.blur <= 0.5F && uniforms.bg_extra[0] <= 0.5F && !draw_bubble &&
            !cache.drawn_bubble;
  if (partial) {
    for (const PixelRect& r : source_changes)
      parts.push_back(output_rect_of_source(r, uniforms, source_width, source_height));
    for (const PixelRect& r : changed_triangle_rects(cache.drawn_shapes, vertices)) parts.push_back(r);
    for (const PixelRect& r : changed_triangle_rects(cache.drawn_glyphs, glyphs)) parts.push_back(r);
    parts = merge_rects(std::move(parts), width, height, kMostParts);
    double area = 0;
    for (const PixelRect& r : parts) area += static_cast<double>(r.x1 - r.x0) * (r.y1 - r.y0);
    partial = area <= kMostPartShare * width * height;
  }
  if (!partial) parts = {{0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)}};

  if (!parts.empty()) {
    CommandEncoder encoder(wgpuDeviceCreateCommandEncoder(device, nullptr));
    if (smear) {
      const PixelRect r = smear_rect(uniforms, *smear, source_width, source_height);
      WGPURenderPassColorAttachment target{};
      target.view = cache.smear_view.get();
      target.depthSlice = wgpu::kDepthSliceUndefined;
      target.loadOp = wgpu::kLoadLoad;
      target.storeOp = wgpu::kStoreStore;
      WGPURenderPassDescriptor smear_desc{};
      smear_desc.label = wgpu::label("mirel-smear");
      smear_desc.colorAttachmentCount = 1;
      smear_desc.colorAttachments = &target;
      RenderPass smear_pass(wgpuCommandEncoderBeginRenderPass(encoder.get(), &smear_desc));
      if (r.x0 < r.x1 && r.y0 < r.y1) {
        wgpuRenderPassEncoderSetScissorRect(smear_pass.get(), static_cast<uint32_t>(r.x0), static_cast<uint32_t>(r.y0),
                                            static_cast<uint32_t>(r.x1 - r.x0), static_cast<uint32_t>(r.y1 - r.y0));
        wgpuRenderPassEncoderSetPipeline(smear_pass.get(), s.smear_pipeline());
        wgpuRenderPassEncoderSetBindGroup(smear_pass.get(), 0, cache.main.group(CompositeUse::Smear).get(), 0, nullptr);
        wgpuRenderPassEncoderDraw(smear_pass.get(), 3, 1, 0, 0);
      }
      wgpuRenderPassEncoderEnd(smear_pass.get());
    }
    WGPURenderPassColorAttachment color{};
    color.view = cache.target->view();
    color.depthSlice = wgpu::kDepthSliceUndefined;
    color.loadOp = partial ? wgpu::kLoadLoad : wgpu::kLoadClear;
    color.storeOp = wgpu::kStoreStore;
    color.clearValue = {0.0, 0.0, 0.0, 1.0};
    WGPURenderPassDescriptor pass_desc{};
    pass_desc.label = wgpu::label("mirel-composite-scene");
    pass_desc.colorAttachmentCount = 1;
    pass_desc.colorAttachments = &color;
    RenderPass pass(wgpuCommandEncoderBeginRenderPass(encoder.get(), &pass_desc));
    const auto scissor = [&](const PixelRect& r) {
      wgpuRenderPassEncoderSetScissorRect(pass.get(), static_cast<uint32_t>(r.x0), static_cast<uint32_t>(r.y0),
                                          static_cast<uint32_t>(r.x1 - r.x0), static_cast<uint32_t>(r.y1 - r.y0));
    };
    const std::vector<Region> regions = frame_regions(uniforms, width, height);
    const uint32_t variant = composite_variant(uniforms) | (smear ? 16u : 0u);
    // Inside the frame the masks cover their interiors opaquely, so the screen is not drawn there.
    const std::vector<PixelRect> covered = mask_interiors(scene.masks);
    for (const PixelRect& part : parts) {
      if (partial) {
        scissor(part);
        // The part starts from the clear colour, as a whole frame does.
        wgpuRenderPassEncoderSetPipeline(pass.get(), s.black_pipeline.get());
        wgpuRenderPassEncoderDraw(pass.get(), 3, 1, 0, 0);
      }
      for (const Region& region : regions) {
        const PixelRect r{std::max(region.rect.x0, part.x0), std::max(region.rect.y0, part.y0),
                          std::min(region.rect.x1, part.x1), std::min(region.rect.y1, part.y1)};
        if (r.x0 >= r.x1 || r.y0 >= r.y1) continue;
        const auto use = static_cast<CompositeUse>(region.region);
        wgpuRenderPassEncoderSetPipeline(pass.get(), s.composite_pipeline(variant | (region.region << 6)));
        wgpuRenderPassEncoderSetBindGroup(pass.get(), 0, cache.main.group(use).get(), 0, nullptr);
        for (const PixelRect& piece :
             use == CompositeUse::Inside ? subtract_rects(r, covered, kMostParts * 4) : std::vector<PixelRect>{r}) {
          scissor(piece);
          wgpuRenderPassEncoderDraw(pass.get(), 3, 1, 0, 0);
        }
      }
      scissor(part);
      // Each mask is drawn over its own rectangle, eight to a uniform block.
      if (!scene.masks.empty()) {
        wgpuRenderPassEncoderSetPipeline(pass.get(), s.masks_pipeline(variant));
        for (size_t b = 0; b <= extra_batches; ++b) {
          const BindGroup& group = (b == 0 ? cache.main : cache.extra_masks[b - 1]).group(CompositeUse::Masks);
          const auto count = static_cast<uint32_t>(std::min<size_t>(scene.masks.size() - 8 * b, 8));
          wgpuRenderPassEncoderSetBindGroup(pass.get(), 0, group.get(), 0, nullptr);
          wgpuRenderPassEncoderDraw(pass.get(), 6 * count, 1, 0, 0);
        }
      }
      if (draw_bubble) {
        wgpuRenderPassEncoderSetPipeline(pass.get(), s.camera_pipeline.get());
        wgpuRenderPassEncoderSetBindGroup(pass.get(), 0, s.camera->group.get(), 0, nullptr);
        wgpuRenderPassEncoderDraw(pass.get(), 6, 1, 0, 0);
      }
      if (!vertices.empty()) {
        wgpuRenderPassEncoderSetPipeline(pass.get(), s.shapes_pipeline.get());
        wgpuRenderPassEncoderSetBindGroup(pass.get(), 0, cache.shape_group.get(), 0, nullptr);
        wgpuRenderPassEncoderSetVertexBuffer(pass.get(), 0, vertex_buffer, 0, vertex_bytes);
        wgpuRenderPassEncoderDraw(pass.get(), static_cast<uint32_t>(vertices.size()), 1, 0, 0);
      }
      if (!glyphs.empty()) {
        wgpuRenderPassEncoderSetPipeline(pass.get(), s.text_pipeline.get());
        wgpuRenderPassEncoderSetBindGroup(pass.get(), 0, cache.text_group.get(), 0, nullptr);
        wgpuRenderPassEncoderSetVertexBuffer(pass.get(), 0, glyph_buffer, 0, glyph_bytes);
        wgpuRenderPassEncoderDraw(pass.get(), static_cast<uint32_t>(glyphs.size()), 1, 0, 0);
      }
    }
    wgpuRenderPassEncoderEnd(pass.get());
    CommandBuffer commands(wgpuCommandEncoderFinish(encoder.get(), nullptr));
    WGPUCommandBuffer list = commands.get();
    wgpuQueueSubmit(queue, 1, &list);
  }
  if (partial) s.count(&CompositorCounters::partial_frames);
  cache.drawn = true;
  cache.drawn_bubble = draw_bubble;
  cache.drawn_uniforms = uniforms;
  cache.drawn_shapes = vertices;
  cache.drawn_glyphs = std::move(glyphs);
  const FrameTicket ticket{s.next_ticket++};
  s.flights.push_back({ticket.id, cache.target});
  // Frames of earlier sizes nobody collected are given up past a few.
  if (s.flights.size() > kMaxWaitingFrames) s.flights.pop_front();
  return ticket;
}

}  // namespace mirel_render
