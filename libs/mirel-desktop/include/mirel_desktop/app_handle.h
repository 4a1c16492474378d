#pragma once
// What the application's callbacks and commands reach of the running application: managed state,
// windows by label, events to every page, the tray, the clipboard and the exit request. Implemented
// by the GTK runtime and by the test fake.
//
// Threads. The UI thread runs the event loop, the set-up step, every callback of the application
// (tray, window events, second launch) and the synchronous commands. Asynchronous commands and
// other threads may only call what is marked "any thread"; for the rest they hand their work to the
// UI thread (run_on_main_thread, or run_on_main_thread_and_wait when they need its outcome). A
// Window is used on the UI thread only, but for native_handle().
//
// State: the running application owns the windows, the managed states (one value of each type,
// shared with the commands through state()), the tray and the clipboard's offer; none of it
// outlives Builder::run. Data flows one way for a call and the other for an event: a page's call
// goes through the page bridge and the capability grant to a plug-in (plugin:NAME|COMMAND), a
// built-in plug-in of the runtime or the command handler, and its one answer goes back to the page
// that called; emit() goes out to the listeners of every page.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "mirel_desktop/state_registry.h"
#include "mirel_desktop/window.h"
#include "mirel_platform/result.h"

namespace mirel_desktop {

// A 32 x 32 (or any size) picture of 8-bit RGBA pixels.
struct Icon {
  std::vector<uint8_t> rgba;
  uint32_t width = 0;
  uint32_t height = 0;
};

// The primary display: its size in logical pixels and its scale factor.
struct DisplayInfo {
  double width = 0;
  double height = 0;
  double scale = 1;
};

struct WindowConfig;

struct MenuItem {
  std::string id;
  std::string text;
};

struct TraySpec {
  std::string id;
  std::optional<Icon> icon;
  std::string tooltip;
  std::vector<MenuItem> menu;
  // Called on the UI thread with the chosen item's id.
  std::function<void(const std::string&)> on_menu;
};

class AppHandle {
 public:
  virtual ~AppHandle() = default;

  // Any thread.
  virtual StateRegistry& state() = 0;
  // Null when no window has that label. UI thread.
  virtual Window* window(const std::string& label) = 0;
  // Ends the event loop; the process then exits with `code`. UI thread.
  virtual void exit(int code) = 0;
  // Sends an event to every page, the payload's keys in their order. Safe from any thread.
  virtual void emit(const std::string& event, const nlohmann::ordered_json& payload) = 0;
  // The application's local data folder (local app data / identifier); an error when unresolvable.
  // Any thread.
  virtual mirel_platform::Result<std::filesystem::path> local_data_dir() = 0;
  // Builds the tray icon; it stays until the process ends. UI thread.
  virtual mirel_platform::Status create_tray(TraySpec tray_spec) = 0;
  // Offers files on the clipboard as a file drop (UI thread).
  virtual mirel_platform::Status set_clipboard_files(const std::vector<std::string>& paths) = 0;
  // Runs `task` on the UI thread, later. Any thread.
  virtual void run_on_main_thread(std::function<void()> task) = 0;
  // True on the UI thread.
  virtual bool on_ui_thread() const = 0;
  // Builds a new web-view window (on the UI thread; a caller elsewhere waits for it). Errors when a
  // window with that label exists or the window cannot be built. Any thread.
  virtual mirel_platform::Result<Window*> create_window(const WindowConfig& config) = 0;
  // None when the display has no primary monitor. Any thread (another waits for the UI thread).
  virtual std::optional<DisplayInfo> primary_display() = 0;

  // Runs `task` on the UI thread and answers its outcome: at once on the UI thread, else after
  // waiting for it, at most `timeout` ("the UI thread did not answer" after that). Any thread.
  mirel_platform::Status run_on_main_thread_and_wait(std::function<mirel_platform::Status()> task,
                                                     std::chrono::milliseconds timeout = std::chrono::seconds(10));
};

}  // namespace mirel_desktop
