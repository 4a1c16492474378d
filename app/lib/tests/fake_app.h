#pragma once
// A fake of the running application: records every request made of it.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "mirel_desktop/app_handle.h"

namespace tarno_lib::testing {

class FakeWindow final : public mirel_desktop::Window {
 public:
  FakeWindow(std::string label, std::vector<std::string>& log) : m_label(std::move(label)), m_log(log) {}
  const std::string& label() const override { return m_label; }
  mirel_platform::Status show() override { return record("show"); }
  mirel_platform::Status hide() override { return record("hide"); }
  mirel_platform::Status unminimize() override { return record("unminimize"); }
  mirel_platform::Status minimize() override { return record("minimize"); }
  mirel_platform::Status maximize() override { return record("maximize"); }
  mirel_platform::Status set_focus() override { return record("set_focus"); }
  mirel_platform::Status close() override { return record("close"); }
  // Every request is refused (and still recorded).
  bool refuse = false;

 private:
  mirel_platform::Status record(const char* what) {
    m_log.push_back(m_label + "." + what);
    if (refuse) return mirel_platform::fail("{} refused", what);
    return {};
  }
  std::string m_label;
  std::vector<std::string>& m_log;
};

class FakeApp final : public mirel_desktop::AppHandle {
 public:
  std::vector<std::string> log;
  std::map<std::string, std::unique_ptr<FakeWindow>> windows;
  std::optional<int> exit_code;
  std::vector<mirel_desktop::TraySpec> trays;
  std::optional<std::string> tray_error;
  std::optional<std::filesystem::path> data_dir = std::filesystem::path("/data/com.tarno.desktop");
  std::vector<std::vector<std::string>> clipboard;
  mirel_desktop::StateRegistry registry;

  FakeWindow& add_window(const std::string& label) {
    auto& slot = windows[label];
    slot = std::make_unique<FakeWindow>(label, log);
    return *slot;
  }

  mirel_desktop::StateRegistry& state() override { return registry; }
  mirel_desktop::Window* window(const std::string& label) override {
    auto it = windows.find(label);
    return it == windows.end() ? nullptr : it->second.get();
  }
  void exit(int code) override {
    log.push_back("exit");
    exit_code = code;
  }
  void emit(const std::string& event, const nlohmann::json&) override { log.push_back("emit " + event); }
  mirel_platform::Result<std::filesystem::path> local_data_dir() override {
    if (!data_dir) return mirel_platform::fail_text("no local data folder");
    return *data_dir;
  }
  mirel_platform::Status create_tray(mirel_desktop::TraySpec spec) override {
    log.push_back("tray");
    if (tray_error) return mirel_platform::fail_text(*tray_error);
    trays.push_back(std::move(spec));
    return {};
  }
  mirel_platform::Status set_clipboard_files(const std::vector<std::string>& paths) override {
    clipboard.push_back(paths);
    return {};
  }
  void run_on_main_thread(std::function<void()> task) override { task(); }
};

}  // namespace tarno_lib::testing
