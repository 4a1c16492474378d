// Decodes the input as a picture a user picked or a camera frame (JPEG or PNG). A decoded picture
// must hold exactly its four bytes a pixel and stay within the size caps.

#include <cstdint>
#include <cstdlib>
#include <span>

#include "mirel_camera/jpeg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto image = mirel_camera::decode_jpeg(std::span<const uint8_t>(data, size));
  if (!image) return 0;
  if (image->width == 0 || image->height == 0) std::abort();
  if (image->width > mirel_camera::kMaxDecodeSide || image->height > mirel_camera::kMaxDecodeSide) std::abort();
  if (image->pixels.size() != size_t{image->width} * image->height * 4) std::abort();
  return 0;
}
