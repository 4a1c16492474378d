// The running application: the GTK main loop and its UI thread, the web context and its app://
// pages, the windows, the page calls routed to plugins and to the program's handler, and events.
// The web window, the built-in plugin commands, the tray and the clipboard have their own files.

#include "gtk_runtime.h"

#include <libsoup/soup.h>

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
#include "tray.h"

namespace mirel_desktop {

namespace {

constexpr const char* kLogTarget = "mirel_desktop::runtime";
constexpr const char* kWindowStyle = "window.mirel-page { background-color: #0e0e0f; }";

using mirel_platform::fail;
using mirel_platform::Status;

// Set on the thread that runs the event loop.
thread_local bool t_ui_thread = false;

}  // namespace

// A source, not g_main_context_invoke: that runs the task on the calling thread whenever it can take
// the idle context, which another thread can while the loop is not running.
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

// ---- runtime ---------------------------------------------------------------------------------------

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

// ---- builder entry ----------------------------------------------------------------------------------

int Builder::run(Context context) {
  GtkRuntime runtime(*this, std::move(context));
  return runtime.run();
}

}  // namespace mirel_desktop
