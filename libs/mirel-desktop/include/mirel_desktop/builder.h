#pragma once
// Assembles the application: plug-ins, the window-event listener, the set-up step and the command
// handler, in the order they are added; run() builds the application from a context and runs the
// GTK event loop on the calling (UI) thread.
//
// Every callback runs on the UI thread. A failure that escapes a callback (the set-up step included)
// is reported through the fatal-error hook, the loop stops and run() answers 101.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "mirel_desktop/context.h"
#include "mirel_desktop/invoke.h"
#include "mirel_desktop/native_stage.h"
#include "mirel_desktop/window.h"

namespace mirel_desktop {

class Plugin;

using SetupFn = std::function<mirel_platform::Status(AppHandle&)>;
using WindowEventFn = std::function<void(AppHandle&, Window&, WindowEvent)>;
// Answers true when a handler took the call; false leaves it to the layer's not-found answer.
using InvokeHandlerFn = std::function<bool(Invoke)>;

class Builder {
 public:
  Builder();
  ~Builder();
  Builder(Builder&&) noexcept;
  Builder& operator=(Builder&&) noexcept;

  Builder& plugin(std::unique_ptr<Plugin> plugin);
  Builder& on_window_event(WindowEventFn handler);
  Builder& setup(SetupFn setup);
  Builder& invoke_handler(InvokeHandlerFn handler);
  // Where the windows with a native stage take their pictures from.
  Builder& stage_feed(StageFeedFactory factory);

  // The registrations in order: plug-in names, then "window-event", "setup", "invoke-handler".
  const std::vector<std::string>& registrations() const { return m_registrations; }

  // Runs until the loop ends and answers its exit code (101 after a fatal error in a callback).
  int run(Context context);

 private:
  friend class GtkRuntime;
  std::vector<std::unique_ptr<Plugin>> m_plugins;
  WindowEventFn m_window_event;
  SetupFn m_setup;
  InvokeHandlerFn m_invoke_handler;
  StageFeedFactory m_stage_feed;
  std::vector<std::string> m_registrations;
};

// The text of the fatal error when the set-up step fails.
inline std::string setup_failure_text(const std::string& error) { return "Failed to setup app: " + error; }
// A command name as errors and the log repeat it: at most kShownCommandBytes bytes, cut where a
// character begins, "…" marking a cut. A page's call may name anything, of any length.
inline constexpr size_t kShownCommandBytes = 64;
std::string shown_command(std::string_view command);
// The layer's answer for an application command that no handler took.
inline std::string not_found_text(std::string_view command) {
  return "Command " + shown_command(command) + " not found";
}

}  // namespace mirel_desktop
