// The real start-up and front end with the two things the test machine lacks: a synthetic camera
// in place of the V4L2 devices, and speech models (random weights, the real file format) served by
// a loopback HTTPS server as the download server would serve them.

#include <cstdlib>
#include <filesystem>

#include "support/synthetic_camera.h"
#include "support/test_models.h"
#include "tarno_lib/main/run.h"

int main() {
  tarno_lib::run(tarno_lib::engine_factory(e2e::engine_deps_with_synthetic_camera()),
                 [](mirel_desktop::AppHandle& app) {
                   if (const char* cache = std::getenv("XDG_CACHE_HOME"))
                     e2e::serve_test_models(app, std::filesystem::path(cache) / "model-server");
                 });
}
