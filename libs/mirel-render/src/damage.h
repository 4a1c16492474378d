// Where one frame differs from the last: the parts of the output a frame must draw again when its
// composite values equal the last frame's and only the screen and the overlays moved.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "mirel_render/shape_tessellation.h"
#include "shaders.h"
#include "text_renderer.h"

namespace mirel_render {

// Pixels x0 <= x < x1, y0 <= y < y1.
struct PixelRect {
  int32_t x0 = 0;
  int32_t y0 = 0;
  int32_t x1 = 0;
  int32_t y1 = 0;
  bool operator==(const PixelRect&) const = default;
};

// The rows of `after` that differ from `before` (both width x height x 4 bytes), as rectangles of
// bands of rows, each as wide as that band's changes.
std::vector<PixelRect> changed_source_rects(std::span<const uint8_t> before, std::span<const uint8_t> after,
                                            uint32_t width, uint32_t height);

// The output pixels whose screen sample can read a texel of `source` (texels of a width x height
// screen), for the source and destination rectangles of `u`; a margin covers rounding.
PixelRect output_rect_of_source(const PixelRect& source, const Uniforms& u, uint32_t width, uint32_t height);

// The bounds of every triangle that differs between the two lists, in the old list and the new.
std::vector<PixelRect> changed_triangle_rects(std::span<const ShapeVertex> before, std::span<const ShapeVertex> after);
std::vector<PixelRect> changed_triangle_rects(std::span<const TextVertex> before, std::span<const TextVertex> after);

// `r` less every rectangle of `holes`, as rectangles that do not overlap; past `most` pieces the
// holes left are not taken out.
std::vector<PixelRect> subtract_rects(const PixelRect& r, std::span<const PixelRect> holes, size_t most);

// Clips to the output, drops empty rectangles and joins those that overlap or nearly touch; past
// `most` rectangles they all become one.
std::vector<PixelRect> merge_rects(std::vector<PixelRect> rects, uint32_t width, uint32_t height, size_t most);

}  // namespace mirel_render
