// The web window: one GTK window holding the web view of a page, its splash, the page's calls and
// answers, and the window's place, size and states as asked and as the window manager gives them.

#include <charconv>
#include <chrono>

#include <fmt/format.h>

#include "automation.h"
#include "gtk_runtime.h"
#include "mirel_desktop/page_bridge.h"
#include "mirel_platform/log.h"

namespace mirel_desktop {

uint64_t x11_window_id(GdkWindow* window);  // x11_window_id.cpp: Xlib's macros stay out of here

namespace {

constexpr const char* kLogTarget = "mirel_desktop::runtime";
// What every page paints first; the window and the view show it until the page has painted, so no
// window of the program opens white.
constexpr GdkRGBA kPageBackground{0x0e / 255.0, 0x0e / 255.0, 0x0f / 255.0, 1.0};
// The message a page with a splash sends once its first pictures are painted.
constexpr const char* kPaintedHandler = "tarno-painted";
// How often a window asks again for the full-screen and on-top states a window manager dropped.
constexpr int kStateRetries = 3;
// How long a place or size asked for stands for the window's own before the window manager has
// given it; one it refused or changed is dropped after that.
constexpr std::chrono::milliseconds kAskedBound{2000};

using mirel_platform::fail;
using mirel_platform::Status;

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
  const bool was_hidden = !gtk_widget_get_visible(GTK_WIDGET(m_window));
  gtk_widget_show(GTK_WIDGET(m_window));
  // A place asked for while hidden goes out with the map, but the window manager may take the window
  // up where it let it go (where it stood before a full screen): asked again of the mapped window.
  if (was_hidden && m_asked_position.pending) {
    m_asked_position.at = std::chrono::steady_clock::now();
    gtk_window_move(m_window, m_asked_x, m_asked_y);
  }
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

}  // namespace mirel_desktop
