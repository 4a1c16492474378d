#include "gtk_runtime.h"

#include <libayatana-appindicator/app-indicator.h>
#include <libsoup/soup.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <future>

#include <fmt/format.h>

#include "automation.h"
#include "mirel_desktop/args.h"
#include "mirel_desktop/page_bridge.h"
#include "mirel_platform/base64.h"
#include "mirel_platform/folders.h"
#include "mirel_platform/json.h"
#include "mirel_platform/log.h"
#include "mirel_platform/thread.h"
#include "software_gl.h"

namespace mirel_desktop {

uint64_t x11_window_id(GdkWindow* window);  // x11_window_id.cpp: Xlib's macros stay out of here

namespace {

constexpr const char* kLogTarget = "mirel_desktop::runtime";
// What every page paints first; the window and the view show it until the page has painted, so no
// window of the program opens white.
constexpr GdkRGBA kPageBackground{0x0e / 255.0, 0x0e / 255.0, 0x0f / 255.0, 1.0};
constexpr const char* kWindowStyle = "window.mirel-page { background-color: #0e0e0f; }";
// The largest side of a stage picture the page may ask for (plugin:stage|picture).
constexpr int64_t kMostPictureSide = 1024;
// The message a page with a splash sends once its first pictures are painted.
constexpr const char* kPaintedHandler = "tarno-painted";
// How often a window asks again for the full-screen and on-top states a window manager dropped.
constexpr int kStateRetries = 3;
// How long a place or size asked for stands for the window's own before the window manager has
// given it; one it refused or changed is dropped after that.
constexpr std::chrono::milliseconds kAskedBound{2000};

using mirel_platform::fail;
using mirel_platform::Status;

template <class T>
struct GObjectUnref {
  void operator()(T* object) const {
    if (object) g_object_unref(object);
  }
};

template <class Json>
std::string js_json(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Set on the thread that runs the event loop.
thread_local bool t_ui_thread = false;

// Runs `task` at once on the UI thread, else queues it on the default context, whose loop the UI
// thread runs. A source, not g_main_context_invoke: that runs the task on the calling thread
// whenever it can take the idle context, which another thread can while the loop is not running.
void invoke_on_main(std::function<void()> task) {
  if (t_ui_thread) {
    task();
    return;
  }
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(
      source,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(task)),
      [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  g_source_attach(source, g_main_context_default());
  g_source_unref(source);
}

// The window's frame and its own size as the window manager last left them. Each is read from the X
// server apart, and the window manager may resize the window in between: a frame read before a
// resize with a size read after it would pass for the asked size given at the frame's old place and
// size. Read until the frame read after the size is the one read before it.
void read_frame_and_size(GdkWindow* gdk, GdkRectangle& frame, int& width, int& height) {
  constexpr int kTries = 4;
  gdk_window_get_frame_extents(gdk, &frame);
  for (int i = 0; i < kTries; ++i) {
    gdk_window_get_geometry(gdk, nullptr, nullptr, &width, &height);
    GdkRectangle after{};
    gdk_window_get_frame_extents(gdk, &after);
    const bool same =
        after.x == frame.x && after.y == frame.y && after.width == frame.width && after.height == frame.height;
    frame = after;
    if (same) return;
  }
}

std::string app_uri(const std::string& page) {
  std::string path = page.starts_with('/') ? page : "/" + page;
  return fmt::format("{}://localhost{}", kAppScheme, path);
}

}  // namespace

// ---- windows --------------------------------------------------------------------------------------

WebWindow::WebWindow(GtkRuntime& runtime, const WindowConfig& config) : m_runtime(runtime), m_label(config.label) {
  m_content = webkit_user_content_manager_new();
  WebKitUserScript* script =
      webkit_user_script_new(page_bridge_script(runtime.compositing()).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(m_content, script);
  webkit_user_script_unref(script);
  std::string signal = fmt::format("script-message-received::{}", kPageBridgeHandler);
  g_signal_connect(m_content, signal.c_str(), G_CALLBACK(on_message), this);
  webkit_user_content_manager_register_script_message_handler(m_content, kPageBridgeHandler);
  std::string press_signal = fmt::format("script-message-received::{}", kPageBridgePressHandler);
  g_signal_connect(m_content, press_signal.c_str(),
                   G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult*, gpointer self) {
                     auto* window = static_cast<WebWindow*>(self);
                     if (window->m_press_order) window->m_press_order->press_seen();
                   }),
                   this);
  webkit_user_content_manager_register_script_message_handler(m_content, kPageBridgePressHandler);

  m_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", runtime.web_context(),
                                        "user-content-manager", m_content, "is-controlled-by-automation",
                                        gboolean(automation_requested()), nullptr));
  m_press_order = std::make_unique<PressOrder>(GTK_WIDGET(m_view));
  WebKitSettings* settings = webkit_web_view_get_settings(m_view);
  webkit_settings_set_enable_developer_extras(settings, runtime.context().config.developer_tools);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, runtime.context().config.developer_tools);
  webkit_settings_set_javascript_can_access_clipboard(settings, FALSE);
  if (!runtime.compositing())
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

  m_window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  // The stage picture is drawn over the page, tested where the page paints without compositing.
  if (config.native_stage && !runtime.compositing()) m_stage = std::make_shared<NativeStage>(runtime, m_label);
  webkit_web_view_set_background_color(m_view, &kPageBackground);
  gtk_style_context_add_class(gtk_widget_get_style_context(GTK_WIDGET(m_window)), "mirel-page");
  gtk_window_set_title(m_window, config.title.c_str());
  gtk_window_set_default_size(m_window, config.width, config.height);
  m_min_width = config.min_width;
  m_min_height = config.min_height;
  m_fixed_size = !config.resizable;
  m_wanted_width = config.width;
  m_wanted_height = config.height;
  apply_size_hints();
  gtk_window_set_decorated(m_window, config.decorations);
  if (config.always_on_top) gtk_window_set_keep_above(m_window, TRUE);
  if (config.above) {
    if (WebWindow* owner = runtime.web_window(*config.above); owner && owner->gtk_window()) {
      gtk_window_set_transient_for(m_window, owner->gtk_window());
    }
  }
  if (config.skip_taskbar) {
    gtk_window_set_skip_taskbar_hint(m_window, TRUE);
    gtk_window_set_skip_pager_hint(m_window, TRUE);
  }
  if (config.x && config.y) gtk_window_move(m_window, int(*config.x), int(*config.y));
  if (config.maximized) gtk_window_maximize(m_window);
  if (const auto& icon = runtime.context().default_icon;
      icon && icon->rgba.size() == size_t(icon->width) * icon->height * 4) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(icon->rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, int(icon->width),
                                                 int(icon->height), int(icon->width * 4), nullptr, nullptr);
    gtk_window_set_icon(m_window, pixbuf);
    g_object_unref(pixbuf);
  }
  if (const auto& splash = config.splash;
      splash && splash->size > 0 && splash->picture.width > 0 && splash->picture.height > 0 &&
      splash->picture.rgba.size() == size_t(splash->picture.width) * splash->picture.height * 4) {
    GdkPixbuf* borrowed =
        gdk_pixbuf_new_from_data(splash->picture.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, int(splash->picture.width),
                                 int(splash->picture.height), int(splash->picture.width * 4), nullptr, nullptr);
    m_splash = gdk_pixbuf_copy(borrowed);
    g_object_unref(borrowed);
    m_splash_size = splash->size;
    m_splash_area = gtk_drawing_area_new();
    g_signal_connect(m_splash_area, "draw", G_CALLBACK(on_draw_splash), this);
    // The page says when its first pictures are painted: two frames after its load event, when the
    // view has the picture of the page's own splash (the load's end comes before it).
    WebKitUserScript* painted = webkit_user_script_new(
        fmt::format("addEventListener('load', () => requestAnimationFrame(() => requestAnimationFrame(() => "
                    "window.webkit.messageHandlers['{}'].postMessage(''))), {{ once: true }});",
                    kPaintedHandler)
            .c_str(),
        WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(m_content, painted);
    webkit_user_script_unref(painted);
    g_signal_connect(m_content, fmt::format("script-message-received::{}", kPaintedHandler).c_str(),
                     G_CALLBACK(on_page_painted), this);
    webkit_user_content_manager_register_script_message_handler(m_content, kPaintedHandler);
  }
  if (m_stage || m_splash_area) {
    // Over the view, letting every input through to it. The splash lies over the stage: the view's
    // first picture can be its page's background alone, before the page's own splash is laid out.
    GtkWidget* overlay = gtk_overlay_new();
    gtk_container_add(GTK_CONTAINER(overlay), GTK_WIDGET(m_view));
    for (GtkWidget* over : {m_stage ? m_stage->widget() : nullptr, m_splash_area}) {
      if (!over) continue;
      gtk_overlay_add_overlay(GTK_OVERLAY(overlay), over);
      gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(overlay), over, TRUE);
    }
    gtk_container_add(GTK_CONTAINER(m_window), overlay);
  } else {
    gtk_container_add(GTK_CONTAINER(m_window), GTK_WIDGET(m_view));
  }
  g_signal_connect(m_view, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(m_view, "load-changed", G_CALLBACK(on_load_changed), this);
  // The page decides what a right click does; the view's own menu (Back, Forward, Reload) never shows.
  g_signal_connect(m_view, "context-menu",
                   G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) {
                     return gboolean(TRUE);
                   }),
                   nullptr);
  g_signal_connect(m_window, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(m_window, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(m_window, "window-state-event", G_CALLBACK(on_state), this);
  g_signal_connect(m_window, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(m_window, "realize", G_CALLBACK(on_realize), this);
  webkit_web_view_load_uri(m_view, app_uri(config.page).c_str());
  gtk_widget_show_all(GTK_WIDGET(m_window));
}

WebWindow::~WebWindow() {
  // Its handlers go before the view they are on.
  m_press_order.reset();
  if (m_window) {
    g_signal_handlers_disconnect_by_data(m_window, this);
    gtk_widget_destroy(GTK_WIDGET(m_window));
  }
  if (m_content) {
    g_signal_handlers_disconnect_by_data(m_content, this);
    g_object_unref(m_content);
  }
  if (m_splash) g_object_unref(m_splash);
}

Status WebWindow::gone() const { return fail("window {} is closed", m_label); }

Status WebWindow::show() {
  if (!m_window) return gone();
  gtk_widget_show(GTK_WIDGET(m_window));
  return {};
}
Status WebWindow::hide() {
  if (!m_window) return gone();
  gtk_widget_hide(GTK_WIDGET(m_window));
  // Sent now: a caller that waits on the UI thread for the window to leave the screen would
  // otherwise wait for requests still in the queue.
  gdk_display_flush(gtk_widget_get_display(GTK_WIDGET(m_window)));
  return {};
}
Status WebWindow::unminimize() {
  if (!m_window) return gone();
  gtk_window_deiconify(m_window);
  return {};
}
Status WebWindow::minimize() {
  if (!m_window) return gone();
  gtk_window_iconify(m_window);
  return {};
}
Status WebWindow::maximize() {
  if (!m_window) return gone();
  forget_asked_geometry();
  gtk_window_maximize(m_window);
  return {};
}
Status WebWindow::set_focus() {
  if (!m_window) return gone();
  gtk_window_present_with_time(m_window, GDK_CURRENT_TIME);
  return {};
}
Status WebWindow::close() {
  if (!m_window) return gone();
  gtk_window_close(m_window);
  return {};
}

Status WebWindow::set_resizable(bool on) {
  if (!m_window) return gone();
  gtk_window_set_resizable(m_window, TRUE);
  m_fixed_size = !on;
  if (m_fixed_size && m_wanted_width <= 0) gtk_window_get_size(m_window, &m_wanted_width, &m_wanted_height);
  apply_size_hints();
  return {};
}
Status WebWindow::set_maximizable(bool on) {
  if (!m_window) return gone();
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(m_window));
  if (!gdk) return fail("window {} is not realised", m_label);
  // GDK_FUNC_ALL with other bits set means "all but those".
  gdk_window_set_functions(gdk, on ? GDK_FUNC_ALL : GdkWMFunction(GDK_FUNC_ALL | GDK_FUNC_MAXIMIZE));
  return {};
}
Status WebWindow::set_fullscreen(bool on) {
  if (!m_window) return gone();
  m_want_fullscreen = on;
  forget_asked_geometry();
  if (on) m_state_retries = kStateRetries;
  if (on) {
    gtk_window_fullscreen(m_window);
  } else {
    gtk_window_unfullscreen(m_window);
  }
  return {};
}
Status WebWindow::set_always_on_top(bool on) {
  if (!m_window) return gone();
  m_want_above = on;
  if (on) m_state_retries = kStateRetries;
  gtk_window_set_keep_above(m_window, on);
  return {};
}
Status WebWindow::set_min_size(int width, int height) {
  if (!m_window) return gone();
  m_min_width = width;
  m_min_height = height;
  apply_size_hints();
  return {};
}
Status WebWindow::set_size(int width, int height) {
  if (!m_window) return gone();
  m_wanted_width = width;
  m_wanted_height = height;
  m_asked_size = {true, std::chrono::steady_clock::now()};
  if (m_fixed_size) apply_size_hints();
  gtk_window_resize(m_window, width, height);
  send_layout();
  return {};
}
void WebWindow::apply_size_hints() {
  GdkGeometry hints{};
  int flags = 0;
  if (m_min_width > 0 || m_min_height > 0) {
    hints.min_width = m_min_width;
    hints.min_height = m_min_height;
    flags |= GDK_HINT_MIN_SIZE;
  }
  if (m_fixed_size && m_wanted_width > 0) {
    hints.min_width = hints.max_width = m_wanted_width;
    hints.min_height = hints.max_height = m_wanted_height;
    flags |= GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE;
  }
  gtk_window_set_geometry_hints(m_window, nullptr, &hints, GdkWindowHints(flags));
  send_layout();
}
void WebWindow::send_layout() {
  // GTK sends new size hints and sizes with its next layout, but the window manager judges each
  // request (maximise, full screen) by what it has been sent so far: they go out now, in order.
  if (gtk_widget_get_visible(GTK_WIDGET(m_window))) gtk_container_check_resize(GTK_CONTAINER(m_window));
}
mirel_platform::Result<uint64_t> WebWindow::native_handle() {
  // Read from the value kept at realisation, so any thread may ask.
  const uint64_t xid = m_xid.load();
  if (xid == 0) return fail("window {} has no X11 window", m_label);
  return xid;
}
mirel_platform::Result<ScreenRect> WebWindow::outer_rect() {
  if (!m_window) return std::unexpected(gone().error());
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(m_window));
  if (!gdk) return fail("window {} is not realised", m_label);
  GdkRectangle frame{};
  if (!m_asked_position.pending && !m_asked_size.pending) {
    gdk_window_get_frame_extents(gdk, &frame);
    return ScreenRect{frame.x, frame.y, frame.width, frame.height};
  }
  int width = 0, height = 0;
  read_frame_and_size(gdk, frame, width, height);
  ScreenRect rect{frame.x, frame.y, frame.width, frame.height};
  drop_answered_geometry(frame, width, height);
  if (m_asked_position.pending) {
    rect.x = m_asked_x;
    rect.y = m_asked_y;
  }
  if (m_asked_size.pending) {
    rect.w = m_wanted_width + (frame.width - width);
    rect.h = m_wanted_height + (frame.height - height);
  }
  return rect;
}
void WebWindow::forget_asked_geometry() {
  m_asked_position.pending = false;
  m_asked_size.pending = false;
}
void WebWindow::drop_answered_geometry(const GdkRectangle& frame, int width, int height) {
  const auto now = std::chrono::steady_clock::now();
  if (m_asked_position.pending &&
      ((frame.x == m_asked_x && frame.y == m_asked_y) || now - m_asked_position.at > kAskedBound)) {
    m_asked_position.pending = false;
  }
  if (m_asked_size.pending &&
      ((width == m_wanted_width && height == m_wanted_height) || now - m_asked_size.at > kAskedBound)) {
    m_asked_size.pending = false;
  }
}
mirel_platform::Result<bool> WebWindow::minimized() {
  if (!m_window) return std::unexpected(gone().error());
  return is_minimized();
}
mirel_platform::Result<bool> WebWindow::maximized() {
  if (!m_window) return std::unexpected(gone().error());
  return is_maximized();
}
Status WebWindow::unmaximize() {
  if (!m_window) return gone();
  forget_asked_geometry();
  gtk_window_unmaximize(m_window);
  return {};
}
Status WebWindow::set_position(int x, int y) {
  if (!m_window) return gone();
  m_asked_x = x;
  m_asked_y = y;
  m_asked_position = {true, std::chrono::steady_clock::now()};
  gtk_window_move(m_window, x, y);
  return {};
}
void WebWindow::set_move_filter(MoveFilter filter) { m_move_filter = std::move(filter); }

void WebWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  if (event == WEBKIT_LOAD_COMMITTED) window->m_page = window->m_runtime.next_page();
  if (event == WEBKIT_LOAD_FINISHED) window->m_runtime.window_event(*window, WindowEvent::PageLoaded);
}

void WebWindow::on_page_painted(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  if (!window->m_splash_area) return;
  gtk_widget_destroy(window->m_splash_area);
  window->m_splash_area = nullptr;
  g_object_unref(window->m_splash);
  window->m_splash = nullptr;
}

gboolean WebWindow::on_draw_splash(GtkWidget* widget, cairo_t* cr, gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  if (GdkPixbuf* splash = window->m_splash) {
    const double size = window->m_splash_size;
    cairo_save(cr);
    cairo_translate(cr, std::round((gtk_widget_get_allocated_width(widget) - size) / 2),
                    std::round((gtk_widget_get_allocated_height(widget) - size) / 2));
    cairo_scale(cr, size / gdk_pixbuf_get_width(splash), size / gdk_pixbuf_get_height(splash));
    gdk_cairo_set_source_pixbuf(cr, splash, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_restore(cr);
  }
  return FALSE;
}

void WebWindow::on_realize(GtkWidget* widget, gpointer self) {
  static_cast<WebWindow*>(self)->m_xid.store(x11_window_id(gtk_widget_get_window(widget)));
}

gboolean WebWindow::on_configure(GtkWidget*, GdkEventConfigure* event, gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  if (event->width != window->m_width || event->height != window->m_height) {
    window->m_width = event->width;
    window->m_height = event->height;
    window->m_runtime.emit_to(window->m_label, kWindowResizedEvent, nlohmann::ordered_json::object());
  }
  if (!window->m_window) return FALSE;
  const bool asked = window->m_asked_position.pending || window->m_asked_size.pending;
  if (!window->m_move_filter && !asked) return FALSE;
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window->m_window));
  if (!gdk) return FALSE;
  GdkRectangle frame{};
  // Once given, the asked place and size stop standing for the window's: a later move by the user
  // shows.
  if (asked) {
    int width = 0, height = 0;
    read_frame_and_size(gdk, frame, width, height);
    window->drop_answered_geometry(frame, width, height);
  } else {
    gdk_window_get_frame_extents(gdk, &frame);
  }
  if (!window->m_move_filter) return FALSE;
  const ScreenRect now{frame.x, frame.y, frame.width, frame.height};
  const ScreenRect wanted = window->m_move_filter(now);
  if (wanted != now) gtk_window_move(window->m_window, wanted.x, wanted.y);
  return FALSE;
}

bool WebWindow::is_maximized() const { return m_window && gtk_window_is_maximized(m_window); }
bool WebWindow::is_minimized() const { return (m_state & GDK_WINDOW_STATE_ICONIFIED) != 0; }

void WebWindow::toggle_maximize() {
  if (!m_window) return;
  if (is_maximized()) {
    gtk_window_unmaximize(m_window);
  } else {
    gtk_window_maximize(m_window);
  }
}

void WebWindow::start_dragging() {
  if (!m_window) return;
  GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return;
  int x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  gtk_window_begin_move_drag(m_window, 1, x, y, GDK_CURRENT_TIME);
}

void WebWindow::evaluate(const std::string& script) {
  if (!m_view) return;
  webkit_web_view_evaluate_javascript(m_view, script.c_str(), gssize(script.size()), nullptr, nullptr, nullptr, nullptr,
                                      nullptr);
}

static bool is_app_uri(const char* uri) {
  return uri && std::string_view(uri).starts_with(std::string(kAppScheme) + "://");
}

gboolean WebWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer) {
  // The page bridge is in every page of a window: only the embedded pages may be shown there.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (!is_app_uri(uri)) {
      MLOG_WARN(kLogTarget, "refused navigation to {}", uri ? uri : "<none>");
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  }
  return FALSE;
}

gboolean WebWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  window->m_runtime.window_event(*window, WindowEvent::CloseRequested);
  return FALSE;  // never prevents the close
}

void WebWindow::on_destroy(GtkWidget*, gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  window->m_window = nullptr;
  window->m_view = nullptr;
  window->m_press_order.reset();
  window->m_stage.reset();
  window->m_xid.store(0);
  window->m_runtime.window_destroyed(*window);
}

gboolean WebWindow::on_state(GtkWidget*, GdkEventWindowState* event, gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  window->m_state = event->new_window_state;
  const GdkWindowState now = event->new_window_state;
  const bool lost_fullscreen = window->m_want_fullscreen && !(now & GDK_WINDOW_STATE_FULLSCREEN);
  const bool lost_above = window->m_want_above && !(now & GDK_WINDOW_STATE_ABOVE);
  if (!(now & GDK_WINDOW_STATE_WITHDRAWN) && window->m_state_retries > 0 && (lost_fullscreen || lost_above)) {
    --window->m_state_retries;
    MLOG_DEBUG(kLogTarget, "window {} shown without the state it asked for; asking again", window->m_label);
    // GDK does not always learn that on-top was dropped with the rest: both are asked for again.
    if (window->m_want_fullscreen) gtk_window_fullscreen(window->m_window);
    if (window->m_want_above) gtk_window_set_keep_above(window->m_window, TRUE);
  }
  // The size may change before the maximised state does: the page reads the state again on this.
  if (event->changed_mask & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN)) {
    window->m_runtime.emit_to(window->m_label, kWindowResizedEvent, nlohmann::ordered_json::object());
  }
  return FALSE;
}

void WebWindow::answer(uint64_t page, uint64_t id, const Answer& answer) {
  if (!m_view || page != m_page) return;
  const auto* error = std::get_if<ErrorText>(&answer);
  const std::string reply = error ? "null" : js_json(nlohmann::json(reply_text(answer)));
  const std::string failure = error ? js_json(nlohmann::json(error->text)) : "null";
  evaluate(fmt::format("window.{0}&&window.{0}._answer({1},{2},{3})", kPageBridgeGlobal, id, reply, failure));
}

void WebWindow::on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  if (!window->m_view || !is_app_uri(webkit_web_view_get_uri(window->m_view))) {
    MLOG_WARN(kLogTarget, "a call from a page that is not the program's own, on window {}, is left unanswered",
              window->m_label);
    return;
  }
  char* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  std::string message = text ? text : "";
  g_free(text);
  // The call's number, a space, the call.
  uint64_t id = 0;
  const size_t space = message.find(' ');
  const auto [end, failed] = std::from_chars(message.data(), message.data() + std::min(space, message.size()), id);
  if (failed != std::errc() || space == std::string::npos || end != message.data() + space) {
    MLOG_WARN(kLogTarget, "malformed call from window {}", window->m_label);
    return;
  }
  message.erase(0, space + 1);
  GtkRuntime* runtime = &window->m_runtime;
  // The answer may come from any thread; the page is answered on the UI thread.
  Resolver resolver([runtime, label = window->m_label, page = window->m_page, id](Answer answer) {
    invoke_on_main([runtime, label, page, id, answer = std::move(answer)] {
      if (WebWindow* to = runtime->web_window(label)) to->answer(page, id, answer);
    });
  });
  window->m_runtime.handle_message(*window, message, std::move(resolver));
}

// ---- runtime ---------------------------------------------------------------------------------------

struct GtkRuntime::Tray {
  AppIndicator* indicator = nullptr;
  GtkWidget* menu = nullptr;
  TraySpec tray_spec;
  std::vector<std::string> ids;
};

GtkRuntime::GtkRuntime(Builder& builder, Context context) : m_builder(builder), m_context(std::move(context)) {}

GtkRuntime::~GtkRuntime() = default;

bool GtkRuntime::guarded(const std::function<void()>& body) {
  try {
    body();
    return true;
  } catch (...) {
    mirel_platform::report_panic(mirel_platform::panic_info_from_current_exception(std::source_location::current()));
    m_exit_code = mirel_platform::kPanicExitCode;
    m_quit = true;
    if (m_loop_running) gtk_main_quit();
    return false;
  }
}

namespace {

void on_app_scheme(WebKitURISchemeRequest* request, gpointer self) {
  auto* runtime = static_cast<GtkRuntime*>(self);
  const char* raw_path = webkit_uri_scheme_request_get_path(request);
  std::string path = raw_path ? raw_path : "";
  if (path == "/") path.clear();
  auto asset = runtime->context().assets.serve(path);
  if (!asset) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no embedded page for %s", path.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  auto* body = new std::vector<uint8_t>(std::move(asset->body));
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer data) { delete static_cast<std::vector<uint8_t>*>(data); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, gint64(g_bytes_get_size(bytes)));
  std::string type = asset->mime_type;
  if (type.starts_with("text/")) type += "; charset=utf-8";
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type.c_str());
  if (!runtime->context().config.content_security_policy.empty()) {
    soup_message_headers_append(headers, "Content-Security-Policy",
                                runtime->context().config.content_security_policy.c_str());
  }
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace

// The web view keeps its data and cache in the program's own folders (private to the user), not in
// folders named after the executable.
WebKitWebContext* GtkRuntime::make_web_context() {
  auto data = mirel_platform::folders::local_app_data();
  auto cache = mirel_platform::folders::app_cache();
  WebKitWebsiteDataManager* manager = nullptr;
  if (data && cache && mirel_platform::folders::create_private_dirs(*data / "webview") &&
      mirel_platform::folders::create_private_dirs(*cache / "webview")) {
    manager = WEBKIT_WEBSITE_DATA_MANAGER(g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory",
                                                       (*data / "webview").c_str(), "base-cache-directory",
                                                       (*cache / "webview").c_str(), nullptr));
  } else {
    MLOG_WARN(kLogTarget, "no private folder for the web view's data; it keeps nothing between runs");
    manager = webkit_website_data_manager_new_ephemeral();
  }
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  return context;
}

int GtkRuntime::run() {
  m_ui_thread = std::this_thread::get_id();
  t_ui_thread = true;
  // Composited on processor-drawn OpenGL, the view shows a few frames a second and a moving stage
  // picture far fewer; WebKit's own switch for it stands. Loading the OpenGL driver to ask takes a
  // tenth of a second, so it is asked beside the start-up.
  auto software = std::make_shared<std::atomic<bool>>(false);
  mirel_platform::Thread probe;
  if (!std::getenv("WEBKIT_FORCE_COMPOSITING_MODE")) {
    if (auto thread = mirel_platform::spawn_thread("gl-probe", [software] { *software = software_gl(); }))
      probe = std::move(*thread);
  }
  for (auto& plugin : m_builder.m_plugins) {
    if (!guarded([&] { plugin->init(*this, m_context); })) return m_exit_code;
  }
  if (!gtk_init_check(nullptr, nullptr)) {
    guarded([] { mirel_platform::panic("running the application failed: cannot open the display"); });
    return m_exit_code;
  }
  GtkCssProvider* style = gtk_css_provider_new();
  gtk_css_provider_load_from_data(style, kWindowStyle, -1, nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(style),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(style);
  m_web_context = make_web_context();
  webkit_web_context_register_uri_scheme(m_web_context, kAppScheme, on_app_scheme, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(m_web_context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kAppScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAppScheme);
  if (automation_requested()) enable_automation(m_web_context, *this);

  if (probe.joinable()) probe.join();
  if (*software) {
    m_compositing = false;
    MLOG_INFO(kLogTarget, "OpenGL is drawn by the processor: the web views paint without compositing");
  }
  create_windows();
  if (m_builder.m_setup) {
    bool ok = guarded([&] {
      if (auto status = m_builder.m_setup(*this); !status) {
        mirel_platform::panic(setup_failure_text(status.error()));
      }
    });
    if (!ok) return m_exit_code;
  }
  if (!m_quit) {
    m_loop_running = true;
    gtk_main();
    m_loop_running = false;
  }
  return m_exit_code;
}

void GtkRuntime::create_windows() {
  for (const auto& config : m_context.config.windows) {
    m_windows.push_back(std::make_unique<WebWindow>(*this, config));
  }
}

WebWindow* GtkRuntime::web_window(const std::string& label) {
  for (auto& window : m_windows) {
    if (window->label() == label && window->alive()) return window.get();
  }
  return nullptr;
}

Window* GtkRuntime::window(const std::string& label) {
  if (!on_ui_thread()) MLOG_ERROR(kLogTarget, "window {} looked up off the UI thread", label);
  return web_window(label);
}

void GtkRuntime::exit(int code) {
  MLOG_DEBUG(kLogTarget, "exit requested with code {}", code);
  m_exit_code = code;
  m_quit = true;
  if (m_loop_running) gtk_main_quit();
}

void GtkRuntime::emit_to(const std::string& label, const std::string& event, const nlohmann::ordered_json& payload) {
  std::string script = fmt::format("window.{0}&&window.{0}._emit({1},{2})", kPageBridgeGlobal,
                                   js_json(nlohmann::json(event)), js_json(payload));
  run_on_main_thread([this, label, script = std::move(script)] {
    for (auto& window : m_windows) {
      if (window->alive() && (label.empty() || window->label() == label)) window->evaluate(script);
    }
  });
}

void GtkRuntime::emit(const std::string& event, const nlohmann::ordered_json& payload) { emit_to("", event, payload); }

mirel_platform::Result<std::filesystem::path> GtkRuntime::local_data_dir() {
  auto base = mirel_platform::folders::local_app_data();
  if (!base) return fail("the local application data folder cannot be resolved");
  return *base;  // already named after the application identifier
}

void GtkRuntime::run_on_main_thread(std::function<void()> task) {
  invoke_on_main([this, task = std::move(task)] { guarded(task); });
}

mirel_platform::Result<Window*> GtkRuntime::create_window(const WindowConfig& config) {
  auto build = [this, config]() -> mirel_platform::Result<Window*> {
    if (web_window(config.label)) return fail("a window with the label `{}` already exists", config.label);
    m_windows.push_back(std::make_unique<WebWindow>(*this, config));
    return static_cast<Window*>(m_windows.back().get());
  };
  if (std::this_thread::get_id() == m_ui_thread) return build();
  auto done = std::make_shared<std::promise<mirel_platform::Result<Window*>>>();
  auto answer = done->get_future();
  run_on_main_thread([done, build] { done->set_value(build()); });
  if (answer.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    return fail("window {} was not built: the UI thread did not answer", config.label);
  }
  return answer.get();
}

std::optional<DisplayInfo> GtkRuntime::primary_display() {
  auto query = []() -> std::optional<DisplayInfo> {
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
    if (!monitor) return std::nullopt;
    GdkRectangle geometry{};
    gdk_monitor_get_geometry(monitor, &geometry);  // already in logical pixels
    return DisplayInfo{double(geometry.width), double(geometry.height), double(gdk_monitor_get_scale_factor(monitor))};
  };
  if (std::this_thread::get_id() == m_ui_thread) return query();
  auto done = std::make_shared<std::promise<std::optional<DisplayInfo>>>();
  auto answer = done->get_future();
  run_on_main_thread([done, query] { done->set_value(query()); });
  if (answer.wait_for(std::chrono::seconds(10)) != std::future_status::ready) return std::nullopt;
  return answer.get();
}

void GtkRuntime::window_event(WebWindow& window, WindowEvent event) {
  if (!m_builder.m_window_event) return;
  guarded([&] { m_builder.m_window_event(*this, window, event); });
}

void GtkRuntime::window_destroyed(WebWindow& window) {
  window_event(window, WindowEvent::Destroyed);
  for (auto& w : m_windows) {
    if (w->alive()) return;
  }
  MLOG_DEBUG(kLogTarget, "the last window closed");
  exit(0);
}

void GtkRuntime::handle_message(WebWindow& window, const std::string& message, Resolver resolver) {
  auto parsed = mirel_platform::json::parse(message);
  if (!parsed || !parsed->is_object()) {
    MLOG_WARN(kLogTarget, "malformed call from window {}: {}", window.label(),
              parsed ? "not an object" : parsed.error());
    resolver.reject("malformed call");
    return;
  }
  nlohmann::json& call = *parsed;
  auto cmd = call.find("cmd");
  if (cmd == call.end() || !cmd->is_string()) {
    resolver.reject("malformed call");
    return;
  }
  std::string command = cmd->get<std::string>();
  auto given = call.find("args");
  nlohmann::json args = given != call.end() ? std::move(*given) : nlohmann::json::object();
  // Raw bytes in place of named arguments arrive in base64.
  std::optional<std::vector<uint8_t>> bytes_payload;
  if (auto bytes = call.find("bytes"); bytes != call.end() && bytes->is_string()) {
    bytes_payload = mirel_platform::base64_decode(bytes->get_ref<const std::string&>());
    if (!bytes_payload) {
      resolver.reject("malformed call");
      return;
    }
    args = nullptr;
  }
  // A page may name anything: what errors and the log repeat of the name is bounded.
  const std::string shown = shown_command(command);
  MLOG_TRACE(kLogTarget, "call {} from window {}", shown, window.label());
  // Nothing a page sends may end the program: a reader's type error that escapes a handler answers
  // the call; any other failure stays fatal.
  auto answering_json_errors = [&](const std::function<void()>& body) {
    guarded([&] {
      try {
        body();
      } catch (const nlohmann::json::exception& error) {
        MLOG_ERROR(kLogTarget, "call {} from window {} failed: {}", shown, window.label(), error.what());
        resolver.reject(fmt::format("invalid args for command `{}`: {}", shown, error.what()));
      }
    });
  };
  if (command.starts_with("plugin:")) {
    if (!m_context.grant.allows(command, window.label(), args)) {
      MLOG_WARN(kLogTarget, "refused {} from window {}", shown, window.label());
      resolver.reject(fmt::format("{} not allowed on window {}", shown, window.label()));
      return;
    }
    std::string rest = command.substr(7);
    size_t bar = rest.find('|');
    std::string plugin = rest.substr(0, bar);
    std::string sub = bar == std::string::npos ? std::string() : rest.substr(bar + 1);
    Invoke invoke{sub, std::move(args), window.label(), this, resolver, std::move(bytes_payload)};
    for (auto& registered : m_builder.m_plugins) {
      if (registered->name() == plugin) {
        answering_json_errors([&] { registered->handle(std::move(invoke)); });
        return;
      }
    }
    answering_json_errors([&] { handle_builtin(plugin, std::move(invoke), window); });
    return;
  }
  bool taken = false;
  if (m_builder.m_invoke_handler) {
    Invoke invoke{command, std::move(args), window.label(), this, resolver, std::move(bytes_payload)};
    answering_json_errors([&] { taken = m_builder.m_invoke_handler(std::move(invoke)); });
  }
  if (!taken && !resolver.answered()) resolver.reject(not_found_text(command));
}

void GtkRuntime::handle_builtin(const std::string& plugin, Invoke call, WebWindow& caller) {
  const auto& config = m_context.config;
  const std::string cmd = call.command;
  auto unavailable = [&] { call.resolver.reject(fmt::format("plugin:{}|{} is not available", plugin, cmd)); };
  call.command = fmt::format("plugin:{}|{}", plugin, cmd);  // the argument item names the full command
  if (plugin == "event") {
    const nlohmann::json* payload = find_argument(call, "payload");
    if (cmd == "listen" || cmd == "emit" || cmd == "emit_to") {
      auto event = read_argument(call, "event", value::text);
      if (!event) return call.resolver.reject(event.error());
      if (cmd == "listen") return call.resolver.resolve(++m_listen_ids);
      nlohmann::json body = payload ? *payload : nlohmann::json();
      if (cmd == "emit") {
        MLOG_DEBUG(kLogTarget, "page event {}: {}", *event, js_json(body));
        emit(*event, body);
        return call.resolver.resolve(nullptr);
      }
      const nlohmann::json* target = find_argument(call, "target");
      std::string label;
      if (target && target->is_string()) {
        label = target->get<std::string>();
      } else if (target && target->is_object()) {
        if (auto it = target->find("label"); it != target->end() && it->is_string()) label = it->get<std::string>();
      }
      if (label.empty()) return call.resolver.reject("emit_to needs a target window");
      emit_to(label, *event, body);
      return call.resolver.resolve(nullptr);
    }
    if (cmd == "unlisten") return call.resolver.resolve(nullptr);
    return unavailable();
  }
  if (plugin == "stage") return handle_stage(std::move(call), caller);
  if (plugin == "app") {
    if (cmd == "version") {
      call.resolver.resolve(config.version);
    } else if (cmd == "name") {
      call.resolver.resolve(config.product_name);
    } else if (cmd == "identifier") {
      call.resolver.resolve(config.identifier);
    } else if (cmd == "app_version") {
      call.resolver.resolve(fmt::format("WebKitGTK {}.{}.{}", webkit_get_major_version(), webkit_get_minor_version(),
                                        webkit_get_micro_version()));
    } else if (cmd == "supports_multiple_windows") {
      call.resolver.resolve(true);
    } else {
      unavailable();
    }
    return;
  }
  if (plugin == "window") {
    WebWindow* target = &caller;
    auto label = read_optional_argument(call, "label", value::text);
    if (!label) return call.resolver.reject(label.error());
    if (*label) {
      target = web_window(**label);
      if (!target) return call.resolver.reject(fmt::format("window not found: {}", **label));
    }
    auto answer_status = [&](const Status& status) {
      if (status) {
        call.resolver.resolve(nullptr);
      } else {
        call.resolver.reject(status.error());
      }
    };
    if (cmd == "minimize") {
      answer_status(target->minimize());
    } else if (cmd == "toggle_maximize" || cmd == "internal_toggle_maximize") {
      target->toggle_maximize();
      call.resolver.resolve(nullptr);
    } else if (cmd == "close") {
      answer_status(target->close());
    } else if (cmd == "show") {
      answer_status(target->show());
    } else if (cmd == "hide") {
      answer_status(target->hide());
    } else if (cmd == "set_focus") {
      answer_status(target->set_focus());
    } else if (cmd == "start_dragging") {
      target->start_dragging();
      call.resolver.resolve(nullptr);
    } else if (cmd == "is_maximized") {
      call.resolver.resolve(target->is_maximized());
    } else if (cmd == "is_minimized") {
      call.resolver.resolve(target->is_minimized());
    } else if (cmd == "is_visible") {
      call.resolver.resolve(bool(gtk_widget_get_visible(GTK_WIDGET(target->gtk_window()))));
    } else if (cmd == "is_focused") {
      call.resolver.resolve(bool(gtk_window_is_active(target->gtk_window())));
    } else if (cmd == "title") {
      call.resolver.resolve(std::string(gtk_window_get_title(target->gtk_window())));
    } else if (cmd == "scale_factor") {
      call.resolver.resolve(gtk_widget_get_scale_factor(GTK_WIDGET(target->gtk_window())));
    } else if (cmd == "inner_size") {
      int w = 0, h = 0;
      gtk_window_get_size(target->gtk_window(), &w, &h);
      int scale = gtk_widget_get_scale_factor(GTK_WIDGET(target->gtk_window()));
      call.resolver.resolve({{"width", w * scale}, {"height", h * scale}});
    } else {
      unavailable();
    }
    return;
  }
  unavailable();
}

// The native stage: `place` {x, y, width, height, radius, holes: [{x, y, width, height, radius}],
// veil: {r, g, b, a}} in CSS pixels (an empty box hides it; the holes are where the page draws over
// the stage, the veil the colour it lays over all of it, 0 to 1)
// answers true where the window draws its stage picture; `picture` {width, height} answers the last
// painted picture drawn into that many pixels; the driver of a test reads the last painted picture
// with `shown` (its time and size) and `pixels` (its RGBA rows).
void GtkRuntime::handle_stage(Invoke call, WebWindow& caller) {
  NativeStage* stage = caller.stage();
  const std::string& cmd = call.command;
  if (cmd == "plugin:stage|place") {
    if (!stage) return call.resolver.resolve(false);
    // A number field of an object; 0 where there is none.
    const auto number = [](const nlohmann::json& v, const char* name) {
      if (!v.is_object()) return 0.0;
      const auto it = v.find(name);
      return it != v.end() && it->is_number() ? it->get<double>() : 0.0;
    };
    const auto box = [&](const nlohmann::json& v) {
      return NativeStage::Box{number(v, "x"), number(v, "y"), number(v, "width"), number(v, "height"),
                              number(v, "radius")};
    };
    std::vector<NativeStage::Box> holes;
    if (const nlohmann::json* given = find_argument(call, "holes"); given && given->is_array()) {
      // More holes than the stage takes cover it whole: the first one past the limit is enough to tell.
      for (const nlohmann::json& hole : *given) {
        if (holes.size() > NativeStage::kMostHoles) break;
        if (hole.is_object()) holes.push_back(box(hole));
      }
    }
    NativeStage::Veil veil;
    if (const nlohmann::json* given = find_argument(call, "veil"))
      veil = {number(*given, "r"), number(*given, "g"), number(*given, "b"), number(*given, "a")};
    stage->place(box(call.args), std::move(holes), veil);
    return call.resolver.resolve(true);
  }
  if (cmd == "plugin:stage|picture") {
    // The picture the window painted last, drawn into {width, height} pixels: RGBA rows.
    const auto side = [&](const char* name) -> uint32_t {
      const nlohmann::json* v = find_argument(call, name);
      if (!v || !v->is_number_integer()) return 0;
      const int64_t n = v->get<int64_t>();
      return n >= 1 && n <= kMostPictureSide ? uint32_t(n) : 0;
    };
    const uint32_t width = side("width"), height = side("height");
    if (!width || !height)
      return call.resolver.reject(fmt::format("width and height must be whole numbers from 1 to {}", kMostPictureSide));
    auto picture = stage ? stage->shown_scaled(width, height) : std::nullopt;
    if (!picture) return call.resolver.reject("no stage picture painted yet");
    return call.resolver.resolve_bytes(std::move(picture->rgba));
  }
  if (!stage || !automation_requested() || (cmd != "plugin:stage|shown" && cmd != "plugin:stage|pixels")) {
    return call.resolver.reject(fmt::format("{} is not available", cmd));
  }
  auto shown = stage->shown();
  if (cmd == "plugin:stage|pixels") {
    if (!shown) return call.resolver.reject("no stage picture painted yet");
    return call.resolver.resolve_bytes(std::move(shown->rgba));
  }
  nlohmann::ordered_json answer = {{"painted", stage->painted()}};
  if (shown) {
    answer["time_ns"] = shown->time_ns;
    answer["width"] = shown->width;
    answer["height"] = shown->height;
  }
  call.resolver.resolve(std::move(answer));
}

// ---- tray -------------------------------------------------------------------------------------------

Status GtkRuntime::create_tray(TraySpec tray_spec) {
  auto tray = std::make_unique<Tray>();
  std::string icon_name;
  std::string theme_path;
  if (tray_spec.icon && tray_spec.icon->rgba.size() == size_t(tray_spec.icon->width) * tray_spec.icon->height * 4) {
    auto temp = mirel_platform::folders::temp_dir();
    if (!temp) return fail("tray icon: {}", temp.error());
    GdkPixbuf* pixbuf =
        gdk_pixbuf_new_from_data(tray_spec.icon->rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, int(tray_spec.icon->width),
                                 int(tray_spec.icon->height), int(tray_spec.icon->width * 4), nullptr, nullptr);
    icon_name = tray_spec.id + "-tray";
    std::string file = (*temp / (icon_name + ".png")).string();
    GError* error = nullptr;
    gboolean saved = gdk_pixbuf_save(pixbuf, file.c_str(), "png", &error, nullptr);
    g_object_unref(pixbuf);
    if (!saved) {
      std::string text = error ? error->message : "unknown error";
      if (error) g_error_free(error);
      return fail("tray icon: {}", text);
    }
    theme_path = temp->string();
  }
  tray->indicator =
      app_indicator_new(tray_spec.id.c_str(), icon_name.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  if (!tray->indicator) return fail("tray icon could not be created");
  if (!theme_path.empty()) app_indicator_set_icon_theme_path(tray->indicator, theme_path.c_str());
  app_indicator_set_title(tray->indicator, tray_spec.tooltip.c_str());
  tray->menu = gtk_menu_new();
  tray->ids.reserve(tray_spec.menu.size());
  for (const auto& item : tray_spec.menu) tray->ids.push_back(item.id);
  for (size_t i = 0; i < tray_spec.menu.size(); ++i) {
    GtkWidget* widget = gtk_menu_item_new_with_label(tray_spec.menu[i].text.c_str());
    if (!widget) return fail("tray menu item {} could not be created", tray_spec.menu[i].id);
    g_object_set_data(G_OBJECT(widget), "tarno-id", const_cast<char*>(tray->ids[i].c_str()));
    g_signal_connect(widget, "activate", G_CALLBACK(+[](GtkMenuItem* item, gpointer self) {
                       auto* runtime = static_cast<GtkRuntime*>(self);
                       std::string id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "tarno-id"));
                       MLOG_DEBUG(kLogTarget, "tray menu {}", id);
                       if (runtime->m_tray && runtime->m_tray->tray_spec.on_menu) {
                         runtime->guarded([&] { runtime->m_tray->tray_spec.on_menu(id); });
                       }
                     }),
                     this);
    gtk_menu_shell_append(GTK_MENU_SHELL(tray->menu), widget);
  }
  gtk_widget_show_all(tray->menu);
  app_indicator_set_menu(tray->indicator, GTK_MENU(tray->menu));
  app_indicator_set_status(tray->indicator, APP_INDICATOR_STATUS_ACTIVE);
  tray->tray_spec = std::move(tray_spec);
  m_tray = std::move(tray);
  return {};
}

// ---- clipboard --------------------------------------------------------------------------------------

Status GtkRuntime::set_clipboard_files(const std::vector<std::string>& paths) {
  struct Offer {
    std::string uri_list;
    std::string gnome_copied;
  };
  auto offer = std::make_unique<Offer>();
  offer->gnome_copied = "copy";
  for (const auto& path : paths) {
    GError* error = nullptr;
    char* uri = g_filename_to_uri(path.c_str(), nullptr, &error);
    if (!uri) {
      std::string text = error ? error->message : "invalid path";
      if (error) g_error_free(error);
      return fail("OSError(22): {}", text);
    }
    offer->uri_list.append(uri).append("\r\n");
    offer->gnome_copied.append("\n").append(uri);
    g_free(uri);
  }
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  static const GtkTargetEntry kTargets[] = {{const_cast<char*>("x-special/gnome-copied-files"), 0, 1},
                                            {const_cast<char*>("text/uri-list"), 0, 2}};
  Offer* raw = offer.release();
  gboolean ok = gtk_clipboard_set_with_data(
      clipboard, kTargets, G_N_ELEMENTS(kTargets),
      [](GtkClipboard*, GtkSelectionData* data, guint info, gpointer owner) {
        auto* o = static_cast<Offer*>(owner);
        const std::string& text = info == 1 ? o->gnome_copied : o->uri_list;
        gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8,
                               reinterpret_cast<const guchar*>(text.data()), gint(text.size()));
      },
      [](GtkClipboard*, gpointer owner) { delete static_cast<Offer*>(owner); }, raw);
  if (!ok) {
    delete raw;
    return fail("OSError(16): the clipboard could not be taken");
  }
  gtk_clipboard_set_can_store(clipboard, nullptr, 0);
  return {};
}

// ---- builder entry ----------------------------------------------------------------------------------

int Builder::run(Context context) {
  GtkRuntime runtime(*this, std::move(context));
  return runtime.run();
}

}  // namespace mirel_desktop
