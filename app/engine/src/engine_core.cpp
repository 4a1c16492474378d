#include "tarno_lib/engine/engine_core.h"

#include <system_error>

#include "mirel_desktop/page_bridge.h"
#include "mirel_platform/folders.h"
#include "mirel_platform/log.h"
#include "mirel_platform/perf_counter.h"
#include "mirel_platform/try.h"
#include "mirel_preview/server.h"
#include "tarno_lib/engine/camera_preview.h"
#include "tarno_lib/frame_store/frame_store.h"
#include "tarno_lib/runtime.h"

namespace tarno_lib {
namespace {
constexpr const char* kSessionTarget = "tarno_lib::session";
}

EngineCore::EngineCore(std::shared_ptr<Runtime> runtime_, PreviewEndpoint preview_,
                       std::unique_ptr<mirel_render::Compositor> compositor_, int64_t qpc_freq_, EngineDevices devices_)
    : runtime(std::move(runtime_)),
      devices(std::move(devices_)),
      preview(std::move(preview_)),
      compositor(std::move(compositor_)),
      qpc_freq(qpc_freq_ > 0 ? qpc_freq_ : 1) {}

EngineCore::~EngineCore() = default;

std::optional<std::filesystem::path> recovery_scratch_dir() {
  auto temp = mirel_platform::folders::temp_dir();
  if (!temp) return std::nullopt;
  // The recovery folder as every take uses it: a real folder of this user's, never a link.
  auto recovery = mirel_platform::folders::ensure_private_dir(*temp / "tarno-recovery");
  if (!recovery) return std::nullopt;
  return *recovery / "scratch";
}

namespace {

// The preview server on its own threads; only the app's own pages (and native clients, which send no
// Origin) may join.
mirel_platform::Result<PreviewEndpoint> start_preview_server(Runtime&) {
  mirel_preview::ServerOptions options;
  options.allowed_origins = {std::string(mirel_desktop::kAppScheme) + "://localhost"};
  auto started = TRY(mirel_preview::PreviewServer::start(std::move(options)));
  auto server = std::make_shared<mirel_preview::PreviewServer>(std::move(started));
  return PreviewEndpoint{server->port(), server->token(), server};
}

}  // namespace

EngineDeps default_engine_deps() {
  EngineDeps deps;
  deps.start_preview = start_preview_server;
  deps.create_compositor = [] { return mirel_render::Compositor::create(); };
  deps.scratch_dir = recovery_scratch_dir;
  deps.counter_frequency = [] { return mirel_platform::perf_counter::frequency(); };
  deps.devices = system_devices();
  return deps;
}

mirel_platform::Result<std::shared_ptr<EngineCore>> engine_new(std::shared_ptr<Runtime> runtime,
                                                               const EngineDeps& deps) {
  PreviewEndpoint preview;
  if (deps.start_preview) {
    auto started = deps.start_preview(*runtime);
    if (!started) {
      std::string text = "preview server: " + started.error();
      MLOG_ERROR(kSessionTarget, "engine boot failed: {}", text);
      return mirel_platform::fail_text(std::move(text));
    }
    preview = std::move(*started);
  } else {
    MLOG_INFO(kSessionTarget, "no live-preview server in this build");
  }

  // A scratch folder left by an earlier run goes with everything in it; a link is removed, never
  // followed. Any failure, a missing folder included, is ignored.
  if (auto scratch = deps.scratch_dir ? deps.scratch_dir() : std::nullopt) {
    std::error_code ignored;
    std::filesystem::remove_all(*scratch, ignored);
  }

  std::unique_ptr<mirel_render::Compositor> compositor;
  if (deps.create_compositor) {
    auto created = deps.create_compositor();
    if (created) {
      compositor = std::move(*created);
    } else {
      MLOG_INFO(kSessionTarget, "GPU compositor: {}", created.error());
    }
  }
  if (!compositor) MLOG_ERROR(kSessionTarget, "no GPU compositor available, preview and export will not work");

  const int64_t frequency = deps.counter_frequency ? deps.counter_frequency() : 0;
  auto core = std::make_shared<EngineCore>(std::move(runtime), std::move(preview), std::move(compositor), frequency,
                                           deps.devices);
  // Between jobs the open take keeps only its last decoded picture, the preview only its last frame.
  core->runtime->when_idle([weak = std::weak_ptr<EngineCore>(core)] {
    const auto kept = weak.lock();
    if (!kept) return;
    auto frames = kept->take.copy([](const Take& t) { return t.frames; });
    if (frames && frames->value) frames->value->release_spare_pictures();
    if (kept->preview.server) kept->preview.server->slot().release_spare_buffers();
  });
  return core;
}

EngineFactory engine_factory(EngineDeps deps) {
  return [deps = std::move(deps)](std::shared_ptr<Runtime> runtime) -> Engine::Content {
    auto core = engine_new(std::move(runtime), deps);
    if (!core) return core.error();
    return std::move(*core);
  };
}

}  // namespace tarno_lib
