#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mirel_capture {

// A new pixel vector holding a copy of n bytes. Large frames ask for huge pages before the copy touches
// them: each frame is a fresh mapping, and a 4K frame is otherwise 8,000 page faults.
std::vector<uint8_t> copy_pixels(const uint8_t* src, size_t n);

// Sets every alpha byte of n BGRA pixels to 255.
void make_opaque(uint8_t* pixels, size_t n);

}  // namespace mirel_capture
