// The real start-up, with the take of the project file named by TARNO_CHECK_PROJECT open for
// editing once the engine is up, installed as a finished recording installs its take. With
// TARNO_CHECK_TAKE_DIR the take has that folder: its recordings and, in "frames", its stored frames
// (the take starting at the first of them).

#include <cstdlib>
#include <filesystem>

#include "mirel_platform/log.h"
#include "mirel_project/project_file.h"
#include "mirel_zoom/edit.h"
#include "tarno_lib/engine/engine_core.h"
#include "tarno_lib/frame_store/frame_store.h"
#include "tarno_lib/main/run.h"

int main() {
  auto real = tarno_lib::engine_factory();
  tarno_lib::run([real](std::shared_ptr<tarno_lib::Runtime> runtime) {
    auto content = real(std::move(runtime));
    const char* file = std::getenv("TARNO_CHECK_PROJECT");
    const char* dir = std::getenv("TARNO_CHECK_TAKE_DIR");
    auto* core = std::get_if<std::shared_ptr<tarno_lib::EngineCore>>(&content);
    if (core && file) {
      auto project = mirel_project::load_project_file(file);
      if (!project) {
        MLOG_ERROR("tarno_lib", "check take: {}", project.error());
      } else {
        tarno_lib::Take take;
        take.camera_path = mirel_zoom::edit::plan_project_camera_path(*project);
        take.project = std::move(*project);
        if (dir) {
          (*core)->take_dir.set(std::filesystem::path(dir));
          if (auto frames = tarno_lib::frame_store::FrameStore::open(std::filesystem::path(dir) / "frames"); !frames) {
            MLOG_ERROR("tarno_lib", "check take frames: {}", frames.error());
          } else if (!(*frames)->empty()) {
            take.start_tick = (*frames)->entries().front().timestamp;
            take.frames = std::move(*frames);
          }
        }
        (*core)->take.install(std::move(take));
        MLOG_INFO("tarno_lib", "check take open");
      }
    }
    return content;
  });
}
