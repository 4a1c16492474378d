#pragma once
// The GTK 3 + WebKitGTK implementation of the running application. gtk_runtime.cpp runs the loop,
// the web context and its app:// pages, and routes the pages' calls; web_window.cpp is one window
// and its view; builtin_plugins.cpp the plugin:event, app, window and stage commands; tray.cpp and
// clipboard.cpp the tray icon and the files offered on the clipboard. What may be called off the
// UI thread is what app_handle.h marks "any thread".

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "mirel_desktop/app_handle.h"
#include "mirel_desktop/builder.h"
#include "mirel_desktop/context.h"
#include "mirel_desktop/plugin.h"
#include "native_stage.h"
#include "press_order.h"

namespace mirel_desktop {

class GtkRuntime;

// Runs `task` at once on the UI thread, else queues it on the default context, whose loop the UI
// thread runs.
void invoke_on_main(std::function<void()> task);

// JSON as script text; invalid UTF-8 in a string is replaced.
template <class Json>
std::string js_json(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

class WebWindow final : public Window {
 public:
  WebWindow(GtkRuntime& runtime, const WindowConfig& config);
  ~WebWindow() override;

  const std::string& label() const override { return m_label; }
  mirel_platform::Status show() override;
  mirel_platform::Status hide() override;
  mirel_platform::Status unminimize() override;
  mirel_platform::Status minimize() override;
  mirel_platform::Status maximize() override;
  mirel_platform::Status set_focus() override;
  mirel_platform::Status close() override;
  mirel_platform::Status set_resizable(bool on) override;
  mirel_platform::Status set_maximizable(bool on) override;
  mirel_platform::Status set_fullscreen(bool on) override;
  mirel_platform::Status set_always_on_top(bool on) override;
  mirel_platform::Status set_min_size(int width, int height) override;
  mirel_platform::Status set_size(int width, int height) override;
  mirel_platform::Result<uint64_t> native_handle() override;
  mirel_platform::Result<ScreenRect> outer_rect() override;
  mirel_platform::Result<bool> minimized() override;
  mirel_platform::Result<bool> maximized() override;
  mirel_platform::Status unmaximize() override;
  mirel_platform::Status set_position(int x, int y) override;
  void set_move_filter(MoveFilter filter) override;

  GtkWindow* gtk_window() const { return m_window; }
  WebKitWebView* view() const { return m_view; }
  bool alive() const { return m_window != nullptr; }
  bool is_maximized() const;
  bool is_minimized() const;
  void start_dragging();
  void toggle_maximize();
  void evaluate(const std::string& script);
  // Answers call `id` of page `page` (a number that each page load of each window gets anew); an
  // answer for a page that is no longer shown goes nowhere. UI thread.
  void answer(uint64_t page, uint64_t id, const Answer& answer);
  // Null unless the window draws its page's stage picture itself.
  NativeStage* stage() const { return m_stage.get(); }

 private:
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self);
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static gboolean on_state(GtkWidget*, GdkEventWindowState* event, gpointer self);
  static gboolean on_configure(GtkWidget*, GdkEventConfigure* event, gpointer self);
  static void on_realize(GtkWidget* widget, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean on_draw_splash(GtkWidget* widget, cairo_t* cr, gpointer self);
  static void on_page_painted(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer self);
  static void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self);
  mirel_platform::Status gone() const;
  void apply_size_hints();
  void send_layout();
  void forget_asked_geometry();
  void drop_answered_geometry(const GdkRectangle& frame, int width, int height);

  GtkRuntime& m_runtime;
  std::string m_label;
  GtkWindow* m_window = nullptr;
  WebKitWebView* m_view = nullptr;
  WebKitUserContentManager* m_content = nullptr;
  std::shared_ptr<NativeStage> m_stage;
  // The splash picture, drawn over the view until its page's first pictures are painted.
  GdkPixbuf* m_splash = nullptr;
  GtkWidget* m_splash_area = nullptr;
  int m_splash_size = 0;
  std::unique_ptr<PressOrder> m_press_order;
  uint64_t m_page = 0;  // the shown page's number
  GdkWindowState m_state = GdkWindowState(0);
  int m_width = 0;
  int m_height = 0;
  MoveFilter m_move_filter;
  std::atomic<uint64_t> m_xid{0};
  // A window that is not resizable is held at the size last asked for by equal minimum and maximum
  // hints: GTK's own non-resizable mode keeps a window at its natural size and ignores resizes.
  bool m_fixed_size = false;
  int m_min_width = 0, m_min_height = 0;
  int m_wanted_width = 0, m_wanted_height = 0;
  // Full screen and on top as last asked for. A window manager that lets a window go and takes it
  // back can drop the states it was asked for; they are asked for again, a few times at most.
  bool m_want_fullscreen = false;
  bool m_want_above = false;
  int m_state_retries = 0;
  // The place and the size last asked for, until the window manager has given them (or a while has
  // passed): the window's rectangle is the asked one meanwhile, so a request made right after
  // another builds on it rather than on where the window stood before.
  struct Asked {
    bool pending = false;
    std::chrono::steady_clock::time_point at;
  };
  Asked m_asked_position, m_asked_size;
  int m_asked_x = 0, m_asked_y = 0;
};

class GtkRuntime final : public AppHandle {
 public:
  GtkRuntime(Builder& builder, Context context);
  ~GtkRuntime() override;

  int run();

  StateRegistry& state() override { return m_state; }
  Window* window(const std::string& label) override;
  void exit(int code) override;
  void emit(const std::string& event, const nlohmann::ordered_json& payload) override;
  mirel_platform::Result<std::filesystem::path> local_data_dir() override;
  mirel_platform::Status create_tray(TraySpec tray_spec) override;
  mirel_platform::Status set_clipboard_files(const std::vector<std::string>& paths) override;
  void run_on_main_thread(std::function<void()> task) override;
  bool on_ui_thread() const override { return std::this_thread::get_id() == m_ui_thread; }
  mirel_platform::Result<Window*> create_window(const WindowConfig& config) override;
  std::optional<DisplayInfo> primary_display() override;

  const Context& context() const { return m_context; }
  WebKitWebContext* web_context() const { return m_web_context; }
  // False where OpenGL is drawn by the processor: the web views then paint without compositing.
  bool compositing() const { return m_compositing; }
  const StageFeedFactory& stage_feed_factory() const { return m_builder.m_stage_feed; }
  WebWindow* web_window(const std::string& label);
  // Runs a callback; a failure that escapes it is reported and stops the loop with exit code 101.
  bool guarded(const std::function<void()>& body);
  void handle_message(WebWindow& window, const std::string& message, Resolver resolver);
  void window_event(WebWindow& window, WindowEvent event);
  void window_destroyed(WebWindow& window);
  void emit_to(const std::string& label, const std::string& event, const nlohmann::ordered_json& payload);
  // A number no page load has had before. UI thread.
  uint64_t next_page() { return ++m_pages; }
  // The answer to plugin:event|listen: a number no listen has had before.
  uint64_t next_listen_id() { return ++m_listen_ids; }

 private:
  void create_windows();
  static WebKitWebContext* make_web_context();
  // The built-in plugins' commands (builtin_plugins.cpp).
  void handle_builtin(const std::string& plugin, Invoke call, WebWindow& caller);

  Builder& m_builder;
  Context m_context;
  StateRegistry m_state;
  std::vector<std::unique_ptr<WebWindow>> m_windows;
  WebKitWebContext* m_web_context = nullptr;
  bool m_compositing = true;
  std::thread::id m_ui_thread = std::this_thread::get_id();
  bool m_loop_running = false;
  bool m_quit = false;
  int m_exit_code = 0;
  std::atomic<uint64_t> m_listen_ids{0};
  uint64_t m_pages = 0;
  struct Tray;
  std::unique_ptr<Tray> m_tray;
};

}  // namespace mirel_desktop
