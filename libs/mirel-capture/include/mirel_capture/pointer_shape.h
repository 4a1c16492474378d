#pragma once

#include <cstdint>
#include <vector>

namespace mirel_capture {

enum class PointerKind : uint8_t {
  Colour,        // 32-bit BGRA with straight alpha
  MaskedColour,  // 32-bit, the top byte is a mask flag
  Monochrome,    // 1 bit per pixel: AND rows, then XOR rows
};

// The last pointer image the display reported.
struct PointerShape {
  std::vector<uint8_t> bytes;
  uint32_t width = 0;
  uint32_t height = 0;  // twice the pointer height for a monochrome shape
  uint32_t pitch = 0;   // bytes per shape row
  PointerKind kind = PointerKind::Colour;
};

// Draws the shape into a BGRA frame of frame_width × frame_height with its top-left at (x, y), clipped to
// the frame and to the shape buffer. Alpha bytes of the frame are never changed.
void draw_pointer_shape(uint8_t* pixels, uint32_t frame_width, uint32_t frame_height, int32_t x, int32_t y,
                        const PointerShape& shape);

// X cursor images are premultiplied ARGB words; the colour kind holds straight alpha.
PointerShape pointer_shape_from_premultiplied_argb(const uint32_t* argb, uint32_t width, uint32_t height);

}  // namespace mirel_capture
