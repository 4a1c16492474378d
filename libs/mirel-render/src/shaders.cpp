#include "shaders.h"

#include <initializer_list>
#include <string>
#include <string_view>

namespace mirel_render {
namespace {

std::string joined(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (std::string_view part : parts) text += part;
  return text;
}

// Pieces shared by several shaders; WGSL takes module-scope declarations in any order.
// The signed distance to a box with rounded corners, a smooth step, and a pixel rectangle drawn as
// two triangles.
constexpr std::string_view kShapeMathWgsl = R"(
fn sd_rounded_box(p: vec2f, b: vec2f, r: f32) -> f32 {
    let q = abs(p) - b + vec2f(r, r);
    return min(max(q.x, q.y), 0.0) + length(max(q, vec2f(0.0, 0.0))) - r;
}

fn sstep(e0: f32, e1: f32, x: f32) -> f32 {
    let t = clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

// Corner vi % 6 of the two triangles over the pixel rectangle lo..hi, in pixels and in clip space.
fn quad_pixel(vi: u32, lo: vec2f, hi: vec2f) -> vec2f {
    var corners = array<vec2f, 6>(vec2f(0.0, 0.0), vec2f(1.0, 0.0), vec2f(0.0, 1.0),
                                  vec2f(0.0, 1.0), vec2f(1.0, 0.0), vec2f(1.0, 1.0));
    return mix(lo, hi, corners[vi % 6u]);
}

fn quad_position(vi: u32, lo: vec2f, hi: vec2f, out_size: vec2f) -> vec4f {
    let px = quad_pixel(vi, lo, hi);
    return vec4f(px.x / out_size.x * 2.0 - 1.0, 1.0 - px.y / out_size.y * 2.0, 0.0, 1.0);
}
)";

// The output size the shape and glyph shaders place their pixels in.
constexpr std::string_view kShapeUniformsWgsl = R"(
struct ShapeUniforms {
    out_size: vec2f,
    _pad: vec2f,
};

@group(0) @binding(0) var<uniform> u: ShapeUniforms;
)";

}  // namespace

// Derivatives are all taken in uniform control flow, before the early return, and every texture read
// names mip level 0: a strict WGSL compiler refuses anything else.
const std::string kCompositeSource = joined({kShapeMathWgsl, R"(
struct Uniforms {
    out_size: vec2f,
    src_min: vec2f,
    src_size: vec2f,
    dst_min: vec2f,
    dst_size: vec2f,
    corner_px: f32,
    _pad: f32,
    bg: vec4f,
    bg2: vec4f,
    bg_dir: vec2f,
    bg_extra: vec2f,
    prev_min: vec2f,
    prev_size: vec2f,
    blur: f32,
    bg_image: f32,
    bg_scale: vec2f,
    mask_count: u32,
    _pad3a: f32,
    // Per axis, a move in source texture units times this is its length in source texels or
    // output pixels, whichever is longer: what the motion blur's taps are counted from.
    blur_scale: vec2f,
    mask_rect: array<vec4f, 8>,
    mask_style: array<vec4f, 8>,
    shadow_offset: vec2f,
    shadow_blur: f32,
    shadow_strength: f32,
    shadow_color: vec4f,
    spotlight: vec4f,
};

@group(0) @binding(0) var<uniform> u: Uniforms;
@group(0) @binding(1) var src_tex: texture_2d<f32>;
@group(0) @binding(2) var src_samp: sampler;
@group(0) @binding(3) var bg_tex: texture_2d<f32>;
// Motion blur in two runs of taps: the smear pass averages the first run of each source texel into
// smear_tex, the frame averages the second run of smear_tex, `first` taps apart.
@group(0) @binding(4) var smear_tex: texture_2d<f32>;

struct Smear {
    step: vec2f,  // from one tap to the next at source point x: step + grow * x, source texture units
    grow: vec2f,
    first: u32,
    second: u32,
};

@group(0) @binding(5) var<uniform> smear: Smear;

const BLUR_TAPS: i32 = 12;

// Which parts of fs a pipeline runs, fixed when the pipeline is made from the same uniform values
// fs tests: software rasterisers run every branch of a shader, so unused parts are compiled out.
override BG_MODE: u32 = 0u;  // 0 stops, 1 picture, 2 blurred recording
override SHADOW: bool = true;
override MOTION_BLUR: bool = true;
override SPOTLIGHT: bool = true;
// The motion blur reads smear_tex rather than every tap.
override SMEAR: bool = false;
// Where a draw lies, so it can leave out what is known there: 0 anywhere, 1 well inside the frame
// (only the screen shows there), 2 well outside it (no screen shows there).
override REGION: u32 = 0u;

// The screen's coordinates in the source texture under each pixel, for this frame's crop (st) and
// the crop of the frame before (st_prev): both are affine across the output, so they are worked out
// at the corners and interpolated, not per pixel.
struct VsOut {
    @builtin(position) pos: vec4f,
    @location(0) uv: vec2f,
    @location(1) st: vec2f,
    @location(2) st_prev: vec2f,
};

@vertex
fn vs(@builtin(vertex_index) vi: u32) -> VsOut {
    var corners = array<vec2f, 3>(vec2f(-1.0, -1.0), vec2f(3.0, -1.0), vec2f(-1.0, 3.0));
    let c = corners[vi];
    var out: VsOut;
    out.pos = vec4f(c, 0.0, 1.0);
    out.uv = vec2f(c.x * 0.5 + 0.5, -c.y * 0.5 + 0.5);
    let local = (out.uv * u.out_size - u.dst_min) / u.dst_size;
    out.st = u.src_min + local * u.src_size;
    out.st_prev = u.prev_min + local * u.prev_size;
    return out;
}

fn src_at(st: vec2f) -> vec4f {
    return textureSampleLevel(src_tex, src_samp, st, 0.0);
}

fn mask_distance(px: vec2f, m: vec4f) -> f32 {
    return sd_rounded_box(px - vec2f(m.x + m.z * 0.5, m.y + m.w * 0.5), vec2f(m.z * 0.5, m.w * 0.5), 0.0);
}

// The colour one mask gives the screen at px, from the screen colour there.
fn mask_color(i: u32, px: vec2f, local: vec2f, screen: vec4f) -> vec4f {
    let m = u.mask_rect[i];
    if (u.mask_style[i].x < 0.5) {
        let suv = u.src_min + local * u.src_size;
        let block = vec2f(14.0, 14.0) / max(u.dst_size, vec2f(1.0, 1.0)) * u.src_size;
        return src_at((floor(suv / block) + vec2f(0.5, 0.5)) * block);
    }
    let r = clamp(m.w * 0.07, 6.0, 60.0);
    var sum = screen;
    for (var k = 0; k < 8; k = k + 1) {
        let a = f32(k) * 0.7853982;
        let dir = vec2f(cos(a), sin(a));
        for (var j = 1; j <= 2; j = j + 1) {
            let off = dir * r * f32(j) * 0.5;
            sum = sum + src_at(u.src_min + ((px + off) - u.dst_min) / u.dst_size * u.src_size);
        }
    }
    return sum / 17.0;
}

struct Frame {
    px: vec2f,
    inside: f32,
    local: vec2f,
};

fn frame_at(px: vec2f, aa: f32, d: f32) -> Frame {
    var f: Frame;
    f.px = px;
    f.inside = 1.0 - sstep(-aa, aa, d);
    f.local = (f.px - u.dst_min) / u.dst_size;
    return f;
}

fn frame_distance(px: vec2f) -> f32 {
    let half = u.dst_size * 0.5;
    return sd_rounded_box(px - (u.dst_min + half), half, u.corner_px);
}

fn spotlight_dim(px: vec2f) -> f32 {
    if (!SPOTLIGHT || u.spotlight.w <= 0.0) {
        return 1.0;
    }
    let dist = distance(px, u.spotlight.xy);
    let bright = sstep(u.spotlight.z, 0.55 * u.spotlight.z, dist);
    return 1.0 - u.spotlight.w * (1.0 - bright);
}

// Taps of the motion blur at a point of the frame: enough to lie at most a pixel (of the screen and
// of the output) apart along its move, at most BLUR_TAPS.
fn blur_taps(st: vec2f, st_prev: vec2f) -> u32 {
    let reach = abs(st - st_prev) * u.blur_scale;
    return u32(clamp(ceil(max(reach.x, reach.y)) + 1.0, 2.0, f32(BLUR_TAPS)));
}

// From one tap of the motion blur to the next, back along the move, at source point st.
fn smear_step(st: vec2f) -> vec2f {
    return smear.step + smear.grow * st;
}

// The screen at source point st, blurred along the camera's move from st_prev.
fn screen_at(st: vec2f, st_prev: vec2f) -> vec4f {
    if (MOTION_BLUR && SMEAR) {
        let jump = smear_step(st) * f32(smear.first);
        var sum = vec4f(0.0);
        for (var i = 0u; i < smear.second; i = i + 1u) {
            sum = sum + textureSampleLevel(smear_tex, src_samp, st - f32(i) * jump, 0.0);
        }
        return sum / f32(smear.second);
    }
    if (MOTION_BLUR && u.blur > 0.5) {
        let taps = blur_taps(st, st_prev);
        let step = (st - st_prev) / f32(taps - 1u);
        var sum = vec4f(0.0);
        for (var i = 0u; i < taps; i = i + 1u) {
            sum = sum + src_at(st_prev + f32(i) * step);
        }
        return sum / f32(taps);
    }
    return src_at(st);
}

// The screen at a point of the frame (0..1 across it).
fn screen_at_local(local: vec2f) -> vec4f {
    return screen_at(u.src_min + local * u.src_size, u.prev_min + local * u.prev_size);
}

fn dimmed(px: vec2f, screen: vec4f) -> vec4f {
    return vec4f(screen.rgb * spotlight_dim(px), screen.a);
}

fn backdrop_at(uv: vec2f) -> vec4f {
    if (BG_MODE == 2u && u.bg_extra.x > 0.5) {
        let st = vec2f(0.5, 0.5) + (uv - vec2f(0.5, 0.5)) * u.bg_scale;
        var sum = src_at(st);
        for (var k = 0; k < 12; k = k + 1) {
            let a = f32(k) * 0.5235988;
            let dir = vec2f(cos(a), sin(a));
            sum = sum + src_at(st + dir * u.bg_extra.y) + src_at(st + dir * 2.0 * u.bg_extra.y);
        }
        return sum / 25.0;
    }
    if (BG_MODE == 1u && u.bg_image > 0.5) {
        return textureSampleLevel(bg_tex, src_samp, vec2f(0.5, 0.5) + (uv - vec2f(0.5, 0.5)) * u.bg_scale, 0.0);
    }
    let dir = u.bg_dir;
    let pmin = min(0.0, dir.x) + min(0.0, dir.y);
    let pmax = max(0.0, dir.x) + max(0.0, dir.y);
    let t = clamp((dot(uv, dir) - pmin) / max(pmax - pmin, 1e-6), 0.0, 1.0);
    return mix(u.bg, u.bg2, t);
}

// The frame's shadow over the backdrop, where the frame (`inside`) does not cover it.
fn shadowed(back: vec4f, px: vec2f, inside: f32) -> vec4f {
    if (!SHADOW || u.shadow_strength <= 0.0 || inside >= 1.0) {
        return back;
    }
    let half = u.dst_size * 0.5;
    let centre = u.dst_min + half;
    let infl = u.shadow_blur * 0.5;
    let ds = sd_rounded_box(px - (centre + u.shadow_offset), half + vec2f(infl, infl), max(u.corner_px + infl, 0.0));
    let fade = 1.0 - sstep(0.0, max(u.shadow_blur, 0.5), max(ds, 0.0));
    let sa = u.shadow_strength * u.shadow_color.a * fade * (1.0 - inside);
    return vec4f(mix(back.rgb, u.shadow_color.rgb, sa), back.a);
}

// Every part of the output is drawn once over the opaque black it was cleared to, so the composite
// puts its straight colour over black itself rather than through blending.
@fragment
fn fs(in: VsOut) -> @location(0) vec4f {
    let c = frame_color(in);
    return vec4f(c.rgb * c.a, 1.0);
}

// Derivatives are taken in uniform control flow: REGION is fixed for the pipeline.
fn frame_color(in: VsOut) -> vec4f {
    let px = in.uv * u.out_size;
    if (REGION == 2u) {
        return shadowed(backdrop_at(in.uv), px, 0.0);
    }
    // Well inside the frame the backdrop and the shadow never show, so they are not worked out there.
    if (REGION == 1u) {
        return dimmed(px, screen_at(in.st, in.st_prev));
    }
    let d = frame_distance(px);
    let aa = max(fwidth(d), 0.0001);
    let f = frame_at(px, aa, d);
    if (f.inside >= 1.0) {
        return dimmed(px, screen_at(in.st, in.st_prev));
    }
    let back = shadowed(backdrop_at(in.uv), px, f.inside);
    if (f.inside <= 0.0) {
        return back;
    }
    return mix(back, dimmed(px, screen_at(in.st, in.st_prev)), f.inside);
}

// The first run of the motion blur's taps at each source texel the frame reads, back along the move.
@fragment
fn fs_smear(in: VsOut) -> @location(0) vec4f {
    // The smear target has the source's size: the triangle's uv is the texel's source point.
    let st = in.uv;
    let step = smear_step(st);
    var sum = vec4f(0.0);
    for (var i = 0u; i < smear.first; i = i + 1u) {
        sum = sum + src_at(st - f32(i) * step);
    }
    return sum / f32(smear.first);
}

struct MaskVsOut {
    @builtin(position) pos: vec4f,
    @location(0) @interpolate(flat, either) mask: u32,
};

// Six corners per mask: a quad over mask vi / 6, grown by its anti-aliased edge.
@vertex
fn vs_masks(@builtin(vertex_index) vi: u32) -> MaskVsOut {
    let i = vi / 6u;
    let m = u.mask_rect[i];
    var out: MaskVsOut;
    out.pos = quad_position(vi, m.xy - vec2f(2.0, 2.0), m.xy + m.zw + vec2f(2.0, 2.0), u.out_size);
    out.mask = i;
    return out;
}

// One mask over the drawn frame, only where it lies: the masked screen colour, as coverage for
// straight-alpha blending, so a mask costs what the area it covers costs.
@fragment
fn fs_masks(in: MaskVsOut) -> @location(0) vec4f {
    let px = in.pos.xy;
    let m = u.mask_rect[in.mask];
    let d = frame_distance(px);
    let aa = max(fwidth(d), 0.0001);
    let md = mask_distance(px, m);
    let maa = max(fwidth(md), 0.0001);
    let f = frame_at(px, aa, d);
    let cover = (1.0 - sstep(-maa, maa, md)) * f.inside;
    if (cover <= 0.0) {
        return vec4f(0.0);
    }
    let color = mask_color(in.mask, px, f.local, screen_at_local(f.local));
    return vec4f(color.rgb * spotlight_dim(px), cover);
}
)"});

const std::string kShapesSource = joined({kShapeUniformsWgsl, R"(

struct VsIn {
    @location(0) pos: vec2f,
    @location(1) color: vec4f,
};

struct VsOut {
    @builtin(position) pos: vec4f,
    @location(0) color: vec4f,
};

@vertex
fn vs(in: VsIn) -> VsOut {
    let ndc = in.pos / u.out_size * 2.0 - vec2f(1.0, 1.0);
    var out: VsOut;
    out.pos = vec4f(ndc.x, -ndc.y, 0.0, 1.0);
    out.color = in.color;
    return out;
}

@fragment
fn fs(in: VsOut) -> @location(0) vec4f {
    return in.color;
}
)"});

const std::string kCameraSource = joined({kShapeMathWgsl, R"(
struct Cam {
    out_size: vec2f,
    rect_min: vec2f,
    rect_size: vec2f,
    uv_min: vec2f,
    uv_size: vec2f,
    radius: f32,
    shadow: f32,
};

@group(0) @binding(0) var<uniform> c: Cam;
@group(0) @binding(1) var cam_tex: texture_2d<f32>;
@group(0) @binding(2) var cam_samp: sampler;

struct VsOut {
    @builtin(position) pos: vec4f,
    @location(0) px: vec2f,
};

@vertex
fn vs(@builtin(vertex_index) vi: u32) -> VsOut {
    let grow = 2.0 * c.shadow;
    let lo = c.rect_min - vec2f(grow, grow);
    let hi = c.rect_min + c.rect_size + vec2f(grow, 1.5 * grow);
    var out: VsOut;
    out.pos = quad_position(vi, lo, hi, c.out_size);
    out.px = quad_pixel(vi, lo, hi);
    return out;
}

@fragment
fn fs(in: VsOut) -> @location(0) vec4f {
    let half = c.rect_size * 0.5;
    let centre = c.rect_min + half;
    let r = min(c.radius, min(half.x, half.y));
    let d = sd_rounded_box(in.px - centre, half, r);
    let aa = max(fwidth(d), 0.0001);
    let inside = 1.0 - sstep(-aa, aa, d);
    let ds = sd_rounded_box(in.px - centre - vec2f(0.0, 0.4 * c.shadow), half, r);
    let shade = 0.4 * (1.0 - sstep(-c.shadow, c.shadow, ds));
    let local = clamp((in.px - c.rect_min) / c.rect_size, vec2f(0.0, 0.0), vec2f(1.0, 1.0));
    let uv = c.uv_min + local * c.uv_size;
    var rgb = textureSampleLevel(cam_tex, cam_samp, uv, 0.0).rgb;
    let w = max(1.0, 0.012 * c.rect_size.y);
    let rim = sstep(-w - aa, -w + aa, d);
    rgb = mix(rgb, vec3f(1.0, 1.0, 1.0), 0.85 * rim);
    let alpha = inside + shade * (1.0 - inside);
    return vec4f(rgb * inside, alpha);
}
)"});

// Glyph quads over the coverage atlas, in output pixels, straight alpha.
const std::string kTextSource = joined({kShapeUniformsWgsl, R"(
@group(0) @binding(1) var atlas_tex: texture_2d<f32>;
@group(0) @binding(2) var atlas_samp: sampler;

struct VsIn {
    @location(0) pos: vec2f,
    @location(1) uv: vec2f,
    @location(2) color: vec4f,
};

struct VsOut {
    @builtin(position) pos: vec4f,
    @location(0) uv: vec2f,
    @location(1) color: vec4f,
};

@vertex
fn vs(in: VsIn) -> VsOut {
    let ndc = in.pos / u.out_size * 2.0 - vec2f(1.0, 1.0);
    var out: VsOut;
    out.pos = vec4f(ndc.x, -ndc.y, 0.0, 1.0);
    out.uv = in.uv;
    out.color = in.color;
    return out;
}

@fragment
fn fs(in: VsOut) -> @location(0) vec4f {
    let coverage = textureSampleLevel(atlas_tex, atlas_samp, in.uv, 0.0).r;
    return vec4f(in.color.rgb, in.color.a * coverage);
}
)"});

// Opaque black over the whole target, as a clear of the part a scissor leaves open.
const char* const kOpaqueBlackWgsl = R"(
@vertex
fn vs(@builtin(vertex_index) vi: u32) -> @builtin(position) vec4f {
    var corners = array<vec2f, 3>(vec2f(-1.0, -1.0), vec2f(3.0, -1.0), vec2f(-1.0, 3.0));
    return vec4f(corners[vi], 0.0, 1.0);
}

@fragment
fn fs() -> @location(0) vec4f {
    return vec4f(0.0, 0.0, 0.0, 1.0);
}
)";

const char* const kCompositeWgsl = kCompositeSource.c_str();
const char* const kShapesWgsl = kShapesSource.c_str();
const char* const kCameraWgsl = kCameraSource.c_str();
const char* const kTextWgsl = kTextSource.c_str();

}  // namespace mirel_render
