// The display faces stored in the program, in the order they are registered.
#pragma once

#include <cstddef>
#include <span>

namespace mirel_render {

struct EmbeddedFace {
  const char* family;
  const unsigned char* data;
  size_t size;
};

std::span<const EmbeddedFace> embedded_faces();

}  // namespace mirel_render
