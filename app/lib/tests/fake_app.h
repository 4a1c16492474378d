#pragma once
// A fake of the running application: records every request made of it. Like the real one it has a
// UI thread of its own: run_on_main_thread queues work there, and the requests that belong to the UI
// thread (windows and their requests, the tray, the clipboard, exit) made from any other thread are
// recorded as violations, which fail the test when the fake goes. A test plays a UI callback with
// on_ui(...) and waits for queued UI work with drain().

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "mirel_desktop/app_handle.h"
#include "mirel_desktop/context.h"

namespace tarno_lib::testing {

class FakeWindow final : public mirel_desktop::Window {
 public:
  FakeWindow(std::string label, std::vector<std::string>& log, std::function<void(const std::string&)> check_ui)
      : m_label(std::move(label)), m_log(log), m_check_ui(std::move(check_ui)) {}
  const std::string& label() const override { return m_label; }
  mirel_platform::Status show() override { return record("show"); }
  mirel_platform::Status hide() override { return record("hide"); }
  mirel_platform::Status unminimize() override {
    if (!refuse) iconified = false;
    return record("unminimize");
  }
  mirel_platform::Status minimize() override {
    if (!refuse) iconified = true;
    return record("minimize");
  }
  mirel_platform::Status maximize() override {
    if (!refuse) maximised = true;
    return record("maximize");
  }
  mirel_platform::Status unmaximize() override {
    if (!refuse) maximised = false;
    return record("unmaximize");
  }
  mirel_platform::Status set_focus() override { return record("set_focus"); }
  mirel_platform::Status close() override { return record("close"); }
  mirel_platform::Status set_resizable(bool on) override { return record(on ? "resizable on" : "resizable off"); }
  mirel_platform::Status set_maximizable(bool on) override { return record(on ? "maximizable on" : "maximizable off"); }
  mirel_platform::Status set_fullscreen(bool on) override { return record(on ? "fullscreen on" : "fullscreen off"); }
  mirel_platform::Status set_always_on_top(bool on) override {
    return record(on ? "always_on_top on" : "always_on_top off");
  }
  mirel_platform::Status set_min_size(int w, int h) override {
    return record(fmt::format("min_size {}x{}", w, h).c_str());
  }
  mirel_platform::Status set_size(int w, int h) override { return record(fmt::format("size {}x{}", w, h).c_str()); }
  mirel_platform::Result<uint64_t> native_handle() override {
    if (!handle) return mirel_platform::fail_text("window has no X11 handle");
    return *handle;
  }
  mirel_platform::Result<mirel_desktop::ScreenRect> outer_rect() override {
    m_check_ui(m_label + ".outer_rect");
    if (!outer) return mirel_platform::fail_text("no geometry");
    return *outer;
  }
  mirel_platform::Result<bool> minimized() override {
    m_check_ui(m_label + ".minimized");
    return iconified;
  }
  mirel_platform::Result<bool> maximized() override {
    m_check_ui(m_label + ".maximized");
    return maximised;
  }
  mirel_platform::Status set_position(int x, int y) override {
    if (!refuse && outer) {
      outer->x = x;
      outer->y = y;
    }
    return record(fmt::format("position {},{}", x, y).c_str());
  }
  void set_move_filter(mirel_desktop::MoveFilter filter) override {
    m_check_ui(m_label + ".set_move_filter");
    m_log.push_back(m_label + (filter ? ".move_filter set" : ".move_filter removed"));
    move_filter = std::move(filter);
  }
  std::optional<uint64_t> handle = 0x4200001;
  mirel_desktop::MoveFilter move_filter;
  // The outer rectangle the window reports; none makes the read fail.
  std::optional<mirel_desktop::ScreenRect> outer = mirel_desktop::ScreenRect{100, 100, 1100, 720};
  bool iconified = false;
  bool maximised = false;
  // The configuration a window was built from (create_window).
  std::optional<mirel_desktop::WindowConfig> built_from;
  // Every request is refused (and still recorded).
  bool refuse = false;

 private:
  mirel_platform::Status record(const char* what) {
    m_check_ui(m_label + "." + what);
    m_log.push_back(m_label + "." + what);
    if (refuse) return mirel_platform::fail("{} refused", what);
    return {};
  }
  std::string m_label;
  std::vector<std::string>& m_log;
  std::function<void(const std::string&)> m_check_ui;
};

class FakeApp final : public mirel_desktop::AppHandle {
 public:
  std::vector<std::string> log;
  // Every event with its payload, in order.
  std::vector<std::pair<std::string, nlohmann::ordered_json>> emitted;
  std::map<std::string, std::unique_ptr<FakeWindow>> windows;
  std::optional<int> exit_code;
  std::vector<mirel_desktop::TraySpec> trays;
  std::optional<std::string> tray_error;
  std::optional<std::filesystem::path> data_dir = std::filesystem::path("/data/com.tarno.desktop");
  std::vector<std::vector<std::string>> clipboard;
  mirel_desktop::StateRegistry registry;
  std::optional<std::string> create_error;
  std::optional<mirel_desktop::DisplayInfo> display = mirel_desktop::DisplayInfo{1920, 1080, 1};

  FakeApp() : m_ui([this] { serve_ui(); }) {}
  ~FakeApp() override {
    {
      std::lock_guard lock(m_mutex);
      m_stopping = true;
    }
    m_wake.notify_all();
    m_ui.join();
    EXPECT_EQ(ui_violations(), std::vector<std::string>{}) << "requests made off the UI thread";
  }

  // Runs `body` on the UI thread and waits for its value.
  template <class F>
  auto on_ui(F&& body) -> std::invoke_result_t<F> {
    using R = std::invoke_result_t<F>;
    std::packaged_task<R()> task(std::forward<F>(body));
    auto done = task.get_future();
    post([&task] { task(); });
    return done.get();
  }
  // Waits until the UI work queued so far has run.
  void drain() {
    on_ui([] {});
  }
  std::vector<std::string> ui_violations() {
    std::lock_guard lock(m_mutex);
    return m_violations;
  }

  FakeWindow& add_window(const std::string& label) {
    auto& slot = windows[label];
    slot = std::make_unique<FakeWindow>(label, log, [this](const std::string& what) { check_ui(what); });
    return *slot;
  }

  mirel_desktop::StateRegistry& state() override { return registry; }
  mirel_desktop::Window* window(const std::string& label) override {
    check_ui("window " + label);
    auto it = windows.find(label);
    return it == windows.end() ? nullptr : it->second.get();
  }
  void exit(int code) override {
    check_ui("exit");
    log.push_back("exit");
    exit_code = code;
  }
  void emit(const std::string& event, const nlohmann::ordered_json& payload) override {
    std::lock_guard lock(m_mutex);
    log.push_back("emit " + event);
    emitted.emplace_back(event, payload);
  }
  mirel_platform::Result<std::filesystem::path> local_data_dir() override {
    if (!data_dir) return mirel_platform::fail_text("no local data folder");
    return *data_dir;
  }
  mirel_platform::Status create_tray(mirel_desktop::TraySpec tray_spec) override {
    check_ui("create_tray");
    log.push_back("tray");
    if (tray_error) return mirel_platform::fail_text(*tray_error);
    trays.push_back(std::move(tray_spec));
    return {};
  }
  mirel_platform::Status set_clipboard_files(const std::vector<std::string>& paths) override {
    check_ui("set_clipboard_files");
    clipboard.push_back(paths);
    return {};
  }
  void run_on_main_thread(std::function<void()> task) override { post(std::move(task)); }
  bool on_ui_thread() const override { return std::this_thread::get_id() == m_ui.get_id(); }
  mirel_platform::Result<mirel_desktop::Window*> create_window(const mirel_desktop::WindowConfig& config) override {
    auto build = [this, config]() -> mirel_platform::Result<mirel_desktop::Window*> {
      log.push_back("create_window " + config.label);
      if (create_error) return mirel_platform::fail_text(*create_error);
      if (windows.count(config.label)) return mirel_platform::fail_text("exists");
      FakeWindow& window = add_window(config.label);
      window.built_from = config;
      return &window;
    };
    return on_ui_thread() ? build() : on_ui(build);
  }
  std::optional<mirel_desktop::DisplayInfo> primary_display() override { return display; }

 private:
  void check_ui(const std::string& what) {
    if (on_ui_thread()) return;
    std::lock_guard lock(m_mutex);
    m_violations.push_back(what);
  }
  void post(std::function<void()> task) {
    {
      std::lock_guard lock(m_mutex);
      m_queue.push_back(std::move(task));
    }
    m_wake.notify_all();
  }
  void serve_ui() {
    std::unique_lock lock(m_mutex);
    for (;;) {
      m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
      if (m_queue.empty()) return;
      auto task = std::move(m_queue.front());
      m_queue.pop_front();
      lock.unlock();
      task();
      lock.lock();
    }
  }

  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::deque<std::function<void()>> m_queue;
  bool m_stopping = false;
  std::vector<std::string> m_violations;
  std::thread m_ui;
};

}  // namespace tarno_lib::testing
