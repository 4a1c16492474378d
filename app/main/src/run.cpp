#include "tarno_lib/main/run.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>

#include "mirel_desktop/app_handle.h"
#include "mirel_desktop/builder.h"
#include "mirel_desktop/native_stage.h"
#include "mirel_desktop/plugins.h"
#include "mirel_platform/log.h"
#include "mirel_platform/thread.h"
#include "mirel_preview/preview_frame.h"
#include "mirel_preview/server.h"
#include "tarno_lib/app_setup.h"
#include "tarno_lib/commands/dispatcher.h"
#include "tarno_lib/engine.h"
#include "tarno_lib/engine/engine_core.h"
#include "tarno_lib/export/pending_file.h"
#include "tarno_lib/main/app_context.h"
#include "tarno_lib/main/window_events.h"
#include "tarno_lib/panic_hook.h"
#include "tarno_lib/shell_callbacks.h"

namespace tarno_lib {

namespace {

constexpr size_t kContextThreadStack = 8 * 1024 * 1024;

// A write to a peer that hung up (the console's pipe, a socket) fails with EPIPE instead of ending
// the process. A handler that does nothing rather than ignoring the signal, so programs this one
// starts get the default back when they are executed. Set before any thread starts.
void answer_hang_ups_with_epipe() {
  struct sigaction action {};
  action.sa_handler = [](int) {};
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGPIPE, &action, nullptr);
}

// The editor's stage pictures straight from the preview server's latest-frame slot, the same
// pictures its pages receive.
class SlotStageFeed final : public mirel_desktop::StageFeed {
 public:
  explicit SlotStageFeed(mirel_preview::FrameSubscription subscription) : m_subscription(std::move(subscription)) {}

  std::optional<mirel_desktop::StagePicture> take_newest() override {
    mirel_preview::FrameBuffer frame = m_subscription.take_newest();
    if (!frame) return std::nullopt;
    auto view = mirel_preview::read_preview_frame(*frame);
    if (!view || view->width == 0 || view->height == 0) return std::nullopt;
    mirel_desktop::StagePicture picture;
    picture.rgba = view->pixels.data();
    picture.width = view->width;
    picture.height = view->height;
    picture.stride = view->bytes_per_row;
    picture.full_width = view->composed ? view->composed >> 16 : view->width;
    picture.full_height = view->composed ? view->composed & 0xffff : view->height;
    picture.time_ns = view->time_ns;
    picture.owner = std::move(frame);
    return picture;
  }

 private:
  mirel_preview::FrameSubscription m_subscription;
};

std::unique_ptr<mirel_desktop::StageFeed> open_stage_feed(mirel_desktop::AppHandle& app, std::function<void()> wake) {
  auto engine = app.state().get<Engine>();
  if (!engine) return nullptr;
  auto core = engine->ready();
  if (!core || !(*core)->preview.server) return nullptr;
  return std::make_unique<SlotStageFeed>((*core)->preview.server->slot().subscribe(std::move(wake)));
}

}  // namespace

void register_app(mirel_desktop::Builder& builder, EngineFactory engine_factory, AfterSetup after_setup) {
  builder.plugin(mirel_desktop::single_instance_plugin(on_second_instance))
      .plugin(mirel_desktop::opener_plugin())
      .plugin(mirel_desktop::dialog_plugin())
      .plugin(mirel_desktop::process_plugin())
      .plugin(mirel_desktop::updater_plugin())
      .on_window_event(
          [](mirel_desktop::AppHandle& app, mirel_desktop::Window& window, mirel_desktop::WindowEvent event) {
            on_window_close_requested(app, window, event);
            on_main_page_loaded(window, event);
          })
      .setup([engine_factory = std::move(engine_factory),
              after_setup = std::move(after_setup)](mirel_desktop::AppHandle& app) {
        auto status = app_setup(app, default_setup_steps(default_icon(), engine_factory));
        // Exports of an earlier run that was killed mid-way leave their part files beside the user's.
        if (status) exports::remove_left_part_files();
        if (status && after_setup) after_setup(app);
        return status;
      })
      .invoke_handler(commands::dispatch_command)
      .stage_feed(open_stage_feed);
}

void run(EngineFactory engine_factory, AfterSetup after_setup) {
  answer_hang_ups_with_epipe();
  // Per-monitor scaling needs no request on X11: GDK reports each monitor's scale.
  install_panic_hook();

  mirel_desktop::Builder builder;
  register_app(builder, std::move(engine_factory), std::move(after_setup));

  mirel_desktop::Context context;
  bool built = false;
  auto thread = mirel_platform::spawn_thread(
      "app-context",
      [&] {
        context = app_context();
        built = true;
      },
      kContextThreadStack);
  if (!thread) mirel_platform::panic("unable to create thread with 8MiB stack: " + thread.error());
  thread->join();
  if (!built) {
    std::fputs("creating the generated application context failed with a fatal error\n", stderr);
    ::_exit(mirel_platform::kPanicExitCode);
  }

  int code = builder.run(std::move(context));
  // Threads still running end with the process; nothing is joined and no static is destroyed.
  mirel_platform::log::flush(1000);
  std::fflush(nullptr);
  ::_exit(code);
}

}  // namespace tarno_lib
