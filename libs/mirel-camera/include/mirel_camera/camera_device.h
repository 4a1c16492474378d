#pragma once

#include <string>

namespace mirel_camera {

// One video capture device: `id` is the stable identifier start_camera matches, `name` the name
// shown to the user.
struct CameraDevice {
  std::string id;
  std::string name;
  bool operator==(const CameraDevice&) const = default;
};

}  // namespace mirel_camera
