// The real start-up, with the recorded take in the folder named by TARNO_CHECK_TAKE (project.json
// and its frame store) open once the engine is up, installed as a finished recording installs it.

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
    const char* folder = std::getenv("TARNO_CHECK_TAKE");
    auto* core = std::get_if<std::shared_ptr<tarno_lib::EngineCore>>(&content);
    if (core && folder) {
      const std::filesystem::path dir(folder);
      auto project = mirel_project::load_project_file(dir / "project.json");
      auto frames = tarno_lib::frame_store::FrameStore::open(dir);
      if (!project || !frames) {
        MLOG_ERROR("tarno_lib", "check take: {}", project ? frames.error() : project.error());
      } else {
        tarno_lib::Take take;
        take.camera_path = mirel_zoom::edit::plan_project_camera_path(*project);
        take.project = std::move(*project);
        take.frames = std::move(*frames);
        (*core)->take.install(std::move(take));  // the take started at tick 0
        (*core)->take_dir.set(dir);
        MLOG_INFO("tarno_lib", "check take open");
      }
    }
    return content;
  });
}
