// The uniform values of one render, computed from the Scene and the Backdrop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "damage.h"
#include "mirel_render/compositor.h"
#include "mirel_render/scene.h"
#include "shaders.h"

namespace mirel_render {

// The visible texture extent of a picture scaled to cover the output.
void cover_scale(uint32_t width, uint32_t height, uint32_t picture_width, uint32_t picture_height, float out[2]);

// The composite block; masks first_mask .. first_mask + 7 of the Scene fill the mask arrays.
Uniforms composite_uniforms(const Scene& scene, const Backdrop& backdrop, uint32_t width, uint32_t height,
                            uint32_t picture_width, uint32_t picture_height, size_t first_mask);

// Sets the block's blur_scale from the source's size: per axis, what turns a move in source texture
// units into its length in source texels or output pixels, whichever is longer.
void set_blur_scale(Uniforms& u, uint32_t source_width, uint32_t source_height);

// The motion blur in two runs of taps: a pan (the crop moves without changing size, so every point of
// the frame smears by the same step) or a zoom (the step grows across the frame); none without motion
// blur, for a zoom of less than four taps, or where drawing the taps pixel by pixel costs less (a
// frame that shows the screen about as large as it is, or smaller). Taps as the composite shader
// counts them.
// With PanSmear::Always a pan is smeared whatever it costs.
std::optional<Smear> motion_smear(const Uniforms& u, uint32_t source_width, uint32_t source_height,
                                  PanSmear pan_smear = PanSmear::WhereCheaper);

// The source texels whose smear the frame reads, with a margin for filtering, within the source.
PixelRect smear_rect(const Uniforms& u, const Smear& smear, uint32_t source_width, uint32_t source_height);

// The camera bubble block: the camera picture centre-cropped to the bubble's shape, mirrored on request.
Cam camera_uniforms(const CameraBubble& bubble, uint32_t camera_width, uint32_t camera_height, uint32_t width,
                    uint32_t height);

}  // namespace mirel_render
