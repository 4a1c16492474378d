#include "mirel_platform/log_output.h"

#include "mirel_platform/folders.h"

namespace mirel_platform::log {
namespace {

// The writer guard: set once, kept until the process ends, never released.
std::atomic<BackgroundWriter*> g_log_writer_guard{nullptr};

}  // namespace

Colour console_colour_from_env(const char* no_colour) {
  if (no_colour && *no_colour && is_valid_utf8(no_colour)) return Colour::Off;
  return Colour::On;
}

bool init(LogSetup setup) {
  if (!setup.clock) setup.clock = [] { return std::chrono::system_clock::now(); };
  OutputConfig config{filter_from_env(setup.filter_variable), nullptr, setup.console_fd,
                      console_colour_from_env(setup.no_colour_variable), setup.clock};

  std::unique_ptr<BackgroundWriter> writer;
  if (!setup.folder.empty()) {
    std::error_code ec;
    if (folders::create_private_dirs(setup.folder) || std::filesystem::is_directory(setup.folder, ec)) {
      if (auto file = RollingFile::open(setup.folder, setup.clock)) {
        if (auto started = BackgroundWriter::start(std::move(file))) writer = std::move(*started);
      }
    }
  }
  if (writer) {
    BackgroundWriter* expected = nullptr;
    if (g_log_writer_guard.compare_exchange_strong(expected, writer.get())) {
      config.file = writer.release();
    } else {
      writer.reset();  // a second call: its writer stops after writing what it holds
    }
  }
  return install(std::make_unique<LineSubscriber>(std::move(config)));
}

}  // namespace mirel_platform::log
