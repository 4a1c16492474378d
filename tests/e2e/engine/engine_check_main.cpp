// The real start-up with a synthetic camera in place of the V4L2 devices (the test machine has no
// camera), everything else as the program runs it.

#include "mirel_camera/synthetic_backend.h"
#include "tarno_lib/engine/engine_core.h"
#include "tarno_lib/run.h"

int main() {
  auto deps = tarno_lib::default_engine_deps();
  mirel_camera::SyntheticCamera camera;
  camera.device = {"synthetic-0", "Synthetic Camera"};
  camera.current = {320, 240, 0};
  camera.frame_interval_hns = 333'333;
  camera.pace = std::chrono::milliseconds(33);
  deps.devices.camera = std::make_shared<mirel_camera::SyntheticBackend>(std::vector{camera});
  tarno_lib::run(tarno_lib::engine_factory(std::move(deps)));
}
