#pragma once
// The engine's dependencies as the program has them, with a synthetic camera in place of the V4L2
// devices (the test machine has no camera).

#include <chrono>
#include <memory>
#include <vector>

#include "mirel_camera/synthetic_backend.h"
#include "tarno_lib/engine/engine_core.h"

namespace e2e {

inline tarno_lib::EngineDeps engine_deps_with_synthetic_camera() {
  auto deps = tarno_lib::default_engine_deps();
  mirel_camera::SyntheticCamera camera;
  camera.device = {"synthetic-0", "Synthetic Camera"};
  camera.current = {320, 240, 0};
  camera.frame_interval_hns = 333'333;
  camera.pace = std::chrono::milliseconds(33);
  deps.devices.camera = std::make_shared<mirel_camera::SyntheticBackend>(std::vector{camera});
  return deps;
}

}  // namespace e2e
