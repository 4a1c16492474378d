// The geometry of a frame's parts: where the output lies inside, on and outside the frame's
// anti-aliased edge, each drawn by its own REGION of the composite shader, and the pixels masks
// cover wholly. Plain functions of a frame's uniforms; nothing is kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "damage.h"
#include "mirel_render/scene.h"
#include "shaders.h"

namespace mirel_render {

// A frame drawn again in more parts than this is drawn whole; the cap on the pieces of a region too.
inline constexpr size_t kMostParts = 16;

// The output split by where it lies against the frame, each part with the REGION of the composite
// shader that draws it: the frame's inside past its anti-aliased edge (a cross that leaves out the
// rounded corners), the band around the edge, and the outside past the edge. Only pixels whose
// coverage is exactly 1 or 0 leave the band.
struct Region {
  PixelRect rect;
  uint32_t region = 0;
};

std::vector<Region> frame_regions(const Uniforms& u, uint32_t width, uint32_t height);

// The pixels each mask covers wholly, its anti-aliased rim left out.
std::vector<PixelRect> mask_interiors(std::span<const SceneMask> masks);

}  // namespace mirel_render
