// WGSL sources of the compositor's pipelines, and the uniform blocks they read, mirrored byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mirel_render {

extern const char* const kCompositeWgsl;
extern const char* const kShapesWgsl;
extern const char* const kCameraWgsl;
extern const char* const kTextWgsl;
extern const char* const kOpaqueBlackWgsl;

struct Uniforms {
  float out_size[2];
  float src_min[2];
  float src_size[2];
  float dst_min[2];
  float dst_size[2];
  float corner_px;
  float _pad;
  float bg[4];
  float bg2[4];
  float bg_dir[2];
  float bg_extra[2];
  float prev_min[2];
  float prev_size[2];
  float blur;
  float bg_image;
  float bg_scale[2];
  uint32_t mask_count;
  float _pad3a;
  float blur_scale[2];
  float mask_rect[8][4];
  float mask_style[8][4];
  float shadow_offset[2];
  float shadow_blur;
  float shadow_strength;
  float shadow_color[4];
  float spotlight[4];
};
static_assert(sizeof(Uniforms) == 448);
static_assert(offsetof(Uniforms, corner_px) == 40);
static_assert(offsetof(Uniforms, bg) == 48);
static_assert(offsetof(Uniforms, bg2) == 64);
static_assert(offsetof(Uniforms, bg_dir) == 80);
static_assert(offsetof(Uniforms, bg_extra) == 88);
static_assert(offsetof(Uniforms, prev_min) == 96);
static_assert(offsetof(Uniforms, prev_size) == 104);
static_assert(offsetof(Uniforms, blur) == 112);
static_assert(offsetof(Uniforms, bg_image) == 116);
static_assert(offsetof(Uniforms, bg_scale) == 120);
static_assert(offsetof(Uniforms, mask_count) == 128);
static_assert(offsetof(Uniforms, blur_scale) == 136);
static_assert(offsetof(Uniforms, mask_rect) == 144);
static_assert(offsetof(Uniforms, mask_style) == 272);
static_assert(offsetof(Uniforms, shadow_offset) == 400);
static_assert(offsetof(Uniforms, shadow_blur) == 408);
static_assert(offsetof(Uniforms, shadow_strength) == 412);
static_assert(offsetof(Uniforms, shadow_color) == 416);
static_assert(offsetof(Uniforms, spotlight) == 432);

// Motion blur as two runs of taps, back along the move (source texture units): the step from one tap
// to the next at source point x is step + grow * x (grow is 0 in a pan, where every point moves
// alike). The smear pass averages `first` taps, the frame `second` of the smear, `first` steps apart.
struct Smear {
  float step[2];
  float grow[2];
  uint32_t first;
  uint32_t second;
  uint32_t _pad[2];
};
static_assert(sizeof(Smear) == 32);

struct ShapeUniforms {
  float out_size[2];
  float _pad[2];
};
static_assert(sizeof(ShapeUniforms) == 16);

struct Cam {
  float out_size[2];
  float rect_min[2];
  float rect_size[2];
  float uv_min[2];
  float uv_size[2];
  float radius;
  float shadow;
};
static_assert(sizeof(Cam) == 48);
static_assert(offsetof(Cam, uv_min) == 24);
static_assert(offsetof(Cam, radius) == 40);
static_assert(offsetof(Cam, shadow) == 44);

}  // namespace mirel_render
