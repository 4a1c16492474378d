// The page's command path on arbitrary bytes: a message as the bridge receives it is parsed, and
// when it names a command its wrapper runs against a ready engine with no take. Nothing a page sends
// may end the program, and every call gets exactly one answer.
//
// Commands that reach outside the process (preferences on disk, the display, windows, devices) are
// left out; their arguments go through the same readers as the rest.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "mirel_platform/json.h"
#include "tarno_lib/commands/dispatcher.h"
#include "tarno_lib/engine/testing/test_engine.h"
#include "tarno_lib/managed_state.h"

namespace {

using namespace tarno_lib;

// The application as the commands see it: states, and nothing on screen.
class QuietApp final : public mirel_desktop::AppHandle {
 public:
  QuietApp() {
    auto engine = std::make_shared<Engine>();
    engine->fill(testing::test_engine(runtime));
    m_state.manage(engine);
    m_state.manage(runtime);
    m_state.manage(std::make_shared<HotkeyState>());
    m_state.manage(std::make_shared<BorderState>());
  }
  std::shared_ptr<Runtime> runtime = Runtime::create({.task_workers = 0, .job_workers = 0});

  mirel_desktop::StateRegistry& state() override { return m_state; }
  mirel_desktop::Window* window(const std::string&) override { return nullptr; }
  void exit(int) override { std::abort(); }
  void emit(const std::string&, const nlohmann::ordered_json&) override {}
  mirel_platform::Result<std::filesystem::path> local_data_dir() override {
    return mirel_platform::fail_text("no data folder");
  }
  mirel_platform::Status create_tray(mirel_desktop::TraySpec) override { return {}; }
  mirel_platform::Status set_clipboard_files(const std::vector<std::string>&) override { return {}; }
  void run_on_main_thread(std::function<void()> task) override { task(); }
  bool on_ui_thread() const override { return true; }
  mirel_platform::Result<mirel_desktop::Window*> create_window(const mirel_desktop::WindowConfig&) override {
    return mirel_platform::fail_text("no windows");
  }
  std::optional<mirel_desktop::DisplayInfo> primary_display() override { return std::nullopt; }

 private:
  mirel_desktop::StateRegistry m_state;
};

bool reaches_outside(std::string_view name) {
  for (std::string_view outside :
       {"set_pref", "get_pref", "list_displays", "list_windows", "list_cameras", "list_audio_devices", "set_mic_check",
        "set_camera_preview", "audio_levels", "open_teleprompter", "close_teleprompter", "mp4_codecs", "screenshot",
        "start_recording", "enter_overlay", "enter_stopbar", "show_region_border", "set_panel_size"}) {
    if (name == outside) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static QuietApp* app = new QuietApp();
  auto message = mirel_platform::json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!message || !message->is_object()) return 0;
  auto cmd = message->find("cmd");
  if (cmd == message->end() || !cmd->is_string()) return 0;
  mirel_desktop::Invoke call;
  call.command = cmd->get<std::string>();
  if (reaches_outside(call.command)) return 0;
  if (auto args = message->find("args"); args != message->end()) call.args = *args;
  call.app = app;
  auto answers = std::make_shared<int>(0);
  call.resolver = mirel_desktop::Resolver([answers](mirel_desktop::Answer) { ++*answers; });
  if (!commands::dispatch_command(std::move(call))) return 0;
  app->runtime->run_pending();
  if (*answers != 1) std::abort();
  return 0;
}
