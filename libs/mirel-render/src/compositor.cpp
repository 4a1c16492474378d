#include "mirel_render/compositor.h"

#include <mirel_platform/log.h>
#include <mirel_platform/scope_guard.h>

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
#include "frame_regions.h"
#include "frame_uniforms.h"
#include "gpu_context.h"
#include "gpu_handle.h"
#include "gpu_resources.h"
#include "mirel_platform/try.h"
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
// A frame drawn again over more than this share of the output is drawn whole.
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

// The parts of the composite shader one frame needs, read from its uniform block.
uint32_t composite_variant(const Uniforms& u) {
  const uint32_t mode = u.bg_extra[0] > 0.5F ? 2 : u.bg_image > 0.5F ? 1 : 0;
  return mode | (u.shadow_strength > 0.0F ? 4u : 0u) | (u.blur > 0.5F ? 8u : 0u) | (u.spotlight[3] > 0.0F ? 32u : 0u);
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
  auto gpu = TRY(GpuContext::create());
  auto state = std::make_unique<State>();
  state->gpu = std::move(gpu);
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
  state->text = TRY(TextRenderer::create(kAtlasSide));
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
  TRY(state->gpu->take_errors());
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

// A source shorter than its size is refused.
mirel_platform::Status check_source_bytes(const SourceImage& source) {
  const size_t needed = static_cast<size_t>(source.width) * source.height * 4;
  if (source.bgra.size() < needed)
    return mirel_platform::fail("source frame has {} bytes, {}x{} needs {}", source.bgra.size(), source.width,
                                source.height, needed);
  return {};
}

// Whether a frame of `moved` finds its pipelines built.
bool pipelines_ready(Compositor::State& s, const SourceImage& source, FrameSize size, const Scene& moved,
                     const Backdrop& backdrop, PanSmear pan_smear) {
  const uint32_t source_width = source.width;
  const uint32_t source_height = source.height;
  const uint32_t width = size.width;
  const uint32_t height = size.height;
  std::lock_guard composite_lock(s.composite_lock);
  std::lock_guard backdrop_lock(s.backdrop_lock);
  const uint32_t picture_width = backdrop.blur ? source_width : s.backdrop.width;
  const uint32_t picture_height = backdrop.blur ? source_height : s.backdrop.height;
  const Uniforms u = composite_uniforms(moved, backdrop, width, height, picture_width, picture_height, 0);
  const bool smear = motion_smear(u, source_width, source_height, pan_smear).has_value();
  return s.pipelines_built(u, smear, !moved.masks.empty(), width, height);
}

}  // namespace

bool Compositor::moving_frames_ready(const SourceImage& source, FrameSize size, const Scene& scene,
                                     const Backdrop& backdrop) const {
  return std::all_of(std::begin(kMotions), std::end(kMotions), [&](Motion motion) {
    return pipelines_ready(*m_state, source, size, moving_scene(scene, motion, source.width, source.height), backdrop,
                           smearing(motion));
  });
}

mirel_platform::Result<uint32_t> Compositor::prepare_moving_frames(const SourceImage& source, FrameSize size,
                                                                   const Scene& scene, const Backdrop& backdrop,
                                                                   const CameraImage* camera,
                                                                   const std::function<bool()>& give_way) {
  // One preparation at a time: a second caller finds what the first builds.
  if (m_state->preparing.exchange(true)) return 0u;
  mirel_platform::ScopeGuard done([&] { m_state->preparing = false; });
  uint32_t drawn = 0;
  for (const Motion motion : kMotions) {
    if (give_way && give_way()) break;
    const Scene moved = moving_scene(scene, motion, source.width, source.height);
    if (pipelines_ready(*m_state, source, size, moved, backdrop, smearing(motion))) continue;
    auto ticket = TRY(submit(source, size, moved, backdrop, camera, 0, smearing(motion)));
    TRY(collect_frame_rows(ticket, [](std::span<const uint8_t>, uint32_t) {}));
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

mirel_platform::Result<std::vector<uint8_t>> Compositor::render_frame(const SourceImage& source, FrameSize size,
                                                                      const Scene& scene, const Backdrop& backdrop,
                                                                      const CameraImage* camera) {
  auto ticket = TRY(submit_frame(source, size, scene, backdrop, camera));
  std::vector<uint8_t> pixels(static_cast<size_t>(size.width) * size.height * 4);
  TRY(collect_frame(ticket, pixels));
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

mirel_platform::Status Compositor::send_source_ahead(const SourceImage& source, FrameSize size,
                                                     uint64_t source_serial) {
  State& s = *m_state;
  if (source_serial == 0) return {};
  if (auto checked = check_source_bytes(source); !checked) return checked;
  GpuContext::Use use(*s.gpu);
  std::lock_guard composite_lock(s.composite_lock);
  if (!s.composite || s.composite->source_width != source.width || s.composite->source_height != source.height ||
      s.composite->width != size.width || s.composite->height != size.height || s.composite->source_pixels.empty() ||
      s.composite->source_serial == source_serial)
    return {};
  CompositeCache& cache = *s.composite;
  for (const PixelRect& r : s.send_source(cache, source.bgra, source_serial)) cache.unseen_changes.push_back(r);
  return {};
}

mirel_platform::Result<FrameTicket> Compositor::submit_frame(const SourceImage& source, FrameSize size,
                                                             const Scene& scene, const Backdrop& backdrop,
                                                             const CameraImage* camera, uint64_t source_serial) {
  return submit(source, size, scene, backdrop, camera, source_serial, PanSmear::WhereCheaper);
}

mirel_platform::Result<FrameTicket> Compositor::submit(const SourceImage& source_image, FrameSize size,
                                                       const Scene& scene, const Backdrop& backdrop,
                                                       const CameraImage* camera, uint64_t source_serial,
                                                       PanSmear pan_smear) {
  State& s = *m_state;
  const std::span<const uint8_t> source = source_image.bgra;
  const uint32_t source_width = source_image.width;
  const uint32_t source_height = source_image.height;
  const uint32_t width = size.width;
  const uint32_t height = size.height;
  const uint32_t max_side = s.gpu->max_texture_side();
  if (source_width == 0 || source_height == 0 || source_width > max_side || source_height > max_side)
    return mirel_platform::fail("source size {}x{} is outside 1..{} per side", source_width, source_height, max_side);
  if (width == 0 || height == 0 || width > max_side || height > max_side)
    return mirel_platform::fail("output size {}x{} is outside 1..{} per side", width, height, max_side);
  TRY(check_source_bytes(source_image));
  WGPUDevice device = s.gpu->device();
  WGPUQueue queue = s.gpu->queue();

  GpuContext::Use use(*s.gpu);
  std::lock_guard composite_lock(s.composite_lock);
  std::lock_guard backdrop_lock(s.backdrop_lock);
  // The frame before leaves the target before anything is drawn into it.
  s.copy_waiting();

  if (!s.composite || s.composite->source_width != source_width || s.composite->source_height != source_height ||
      s.composite->width != width || s.composite->height != height) {
    auto target = TRY(OffscreenTarget::create(*s.gpu, width, height));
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
    cache.target = std::make_shared<OffscreenTarget>(std::move(target));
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
    auto fresh = TRY(OffscreenTarget::create(*s.gpu, width, height));
    cache.target = std::make_shared<OffscreenTarget>(std::move(fresh));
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
  auto texts = TRY(layout_texts(scene, *s.text));
  std::vector<TextVertex> glyphs;
  if (auto built = s.text->build_quads(texts.blocks, width, height, glyphs); !built) {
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

  const VertexList vertices = build_overlay_vertices(scene, texts.caption_box);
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
