#pragma once
// A picture chosen as the backdrop: read, decoded (JPEG or PNG) and shrunk by a whole factor so
// that its longer side is at most 2560 pixels. The backdrop edit checks a picture with it before it
// stores the path, and every render loads the picture of an image backdrop through it.

#include <cstdint>
#include <string>

#include "mirel_camera/jpeg.h"
#include "mirel_platform/result.h"

namespace tarno_lib::edits {

inline constexpr uint32_t kLargestPictureSide = 2560;
// Files larger than this are refused before they are read.
inline constexpr uint64_t kMaxPictureFileBytes = 256ull << 20;

inline constexpr const char* kNotAPicture = "That file isn't a picture Mirel can read.";
inline constexpr const char* kPictureTooNarrow = "That picture is too narrow to use.";

// The picture at `path` as BGRA rows, or "Can't open the picture: " + the I/O error, kNotAPicture
// (also for a file or a declared picture size too large to decode: the size is read from the
// header and refused before any pixel memory is allocated), or kPictureTooNarrow when the shrink
// factor is larger than a side.
mirel_platform::Result<mirel_camera::CameraImage> check_background_picture(const std::string& path);

// check_background_picture's verdict with the same texts, without the picture: the backdrop edit,
// which stores only the path, checks with this on the UI thread.
mirel_platform::Status verify_background_picture(const std::string& path);

// Shrinks by the whole factor k: each pixel the truncated average of a k x k block, per channel;
// the last width % k columns and height % k rows are dropped. k must not exceed either side.
mirel_camera::CameraImage shrink_picture(const mirel_camera::CameraImage& image, uint32_t k);

}  // namespace tarno_lib::edits
