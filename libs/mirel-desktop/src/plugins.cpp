// The opener, dialog, process and updater plug-ins.

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <fmt/format.h>

#include "mirel_desktop/args.h"
#include "mirel_desktop/plugins.h"
#include "mirel_desktop/updater.h"
#include "mirel_platform/json.h"
#include "mirel_platform/log.h"
#include "mirel_platform/thread.h"
#include "mirel_platform/try.h"
#include "process_arguments.h"

namespace mirel_desktop {
namespace {

constexpr const char* kLogTarget = "mirel_desktop::plugins";

// The process's own arguments, from /proc/self/cmdline unless set_process_arguments gave them.
std::vector<std::string>& stored_arguments() {
  static auto* args = [] {
    auto* out = new std::vector<std::string>();
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string arg;
    while (std::getline(in, arg, '\0')) out->push_back(arg);
    return out;
  }();
  return *args;
}

std::string take_error(GError* error, const char* fallback) {
  std::string text = error && error->message ? error->message : fallback;
  if (error) g_error_free(error);
  return text;
}

const std::string* text_arg(const Invoke& call, const char* key) {
  auto it = call.args.find(key);
  return it != call.args.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
}

// ---- opener ----

class OpenerPlugin final : public Plugin {
 public:
  std::string name() const override { return "opener"; }

  void handle(Invoke call) override {
    if (call.command == "open_url") {
      const std::string* url = text_arg(call, "url");
      if (!url) return call.resolver.reject("open_url needs a url");
      GError* error = nullptr;
      if (!g_app_info_launch_default_for_uri(url->c_str(), nullptr, &error)) {
        return call.resolver.reject(take_error(error, "the address could not be opened"));
      }
      return call.resolver.resolve(nullptr);
    }
    if (call.command == "reveal_item_in_dir") {
      const std::string* path = text_arg(call, "path");
      if (!path || !std::filesystem::path(*path).is_absolute()) {
        return call.resolver.reject("reveal_item_in_dir needs an absolute path");
      }
      return reveal(*path, call.resolver);
    }
    Plugin::handle(std::move(call));
  }

 private:
  static void reveal(const std::string& path, Resolver resolver) {
    char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    if (!uri) return resolver.reject("the path could not be turned into an address");
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus) {
      const char* uris[] = {uri, nullptr};
      GVariant* result = g_dbus_connection_call_sync(
          bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
          "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 3000, nullptr, &error);
      g_object_unref(bus);
      if (result) {
        g_variant_unref(result);
        g_free(uri);
        return resolver.resolve(nullptr);
      }
    }
    MLOG_DEBUG(kLogTarget, "file manager call failed ({}), opening the folder", take_error(error, "no bus"));
    g_free(uri);
    // Without a file manager service, open the folder that holds the file.
    std::string folder = std::filesystem::path(path).parent_path().string();
    char* folder_uri = g_filename_to_uri(folder.c_str(), nullptr, nullptr);
    GError* open_error = nullptr;
    bool ok = folder_uri && g_app_info_launch_default_for_uri(folder_uri, nullptr, &open_error);
    g_free(folder_uri);
    if (!ok) return resolver.reject(take_error(open_error, "the folder could not be opened"));
    resolver.resolve(nullptr);
  }
};

// ---- dialogs ----

GtkWindow* parent_window(const Invoke& call) {
  (void)call;
  GList* windows = gtk_window_list_toplevels();
  GtkWindow* parent = nullptr;
  for (GList* it = windows; it; it = it->next) {
    if (gtk_window_is_active(GTK_WINDOW(it->data))) parent = GTK_WINDOW(it->data);
  }
  g_list_free(windows);
  return parent;
}

void add_filters(GtkFileChooser* chooser, const nlohmann::json& options) {
  auto it = options.find("filters");
  if (it == options.end() || !it->is_array()) return;
  for (const auto& entry : *it) {
    if (!entry.is_object()) continue;
    GtkFileFilter* filter = gtk_file_filter_new();
    auto name = entry.find("name");
    gtk_file_filter_set_name(
        filter, name != entry.end() && name->is_string() ? name->get_ref<const std::string&>().c_str() : "");
    if (auto ext = entry.find("extensions"); ext != entry.end() && ext->is_array()) {
      for (const auto& e : *ext) {
        if (e.is_string()) gtk_file_filter_add_pattern(filter, fmt::format("*.{}", e.get<std::string>()).c_str());
      }
    }
    gtk_file_chooser_add_filter(chooser, filter);
  }
}

struct DialogRun {
  Resolver resolver;
  GtkFileChooserNative* dialog;
  bool multiple;
  GtkFileChooserNative** open_slot;  // the plugin's record of the chooser on screen
};

void on_chooser_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* run = static_cast<DialogRun*>(data);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  if (response != GTK_RESPONSE_ACCEPT) {
    run->resolver.resolve(nullptr);
  } else if (run->multiple) {
    nlohmann::json paths = nlohmann::json::array();
    GSList* files = gtk_file_chooser_get_filenames(chooser);
    for (GSList* it = files; it; it = it->next) {
      paths.push_back(static_cast<char*>(it->data));
      g_free(it->data);
    }
    g_slist_free(files);
    run->resolver.resolve(std::move(paths));
  } else {
    char* file = gtk_file_chooser_get_filename(chooser);
    run->resolver.resolve(file ? nlohmann::json(file) : nlohmann::json());
    g_free(file);
  }
  if (*run->open_slot == run->dialog) *run->open_slot = nullptr;
  g_object_unref(run->dialog);
  delete run;
}

// Where a save dialog given a bare file name opens: the user's videos folder (XDG_VIDEOS_DIR, from
// the environment or the user's folder settings), else the home folder. The working folder the
// program was started from is nobody's choice.
std::filesystem::path videos_folder() {
  std::error_code error;
  for (const char* candidate : {g_getenv("XDG_VIDEOS_DIR"), g_get_user_special_dir(G_USER_DIRECTORY_VIDEOS)}) {
    if (candidate && *candidate && std::filesystem::is_directory(candidate, error)) return candidate;
  }
  return g_get_home_dir();
}

// The options a dialog call may give; every one is checked before a dialog is built.
struct DialogOptions {
  std::string title;
  bool directory = false;
  bool multiple = false;
  std::string default_path;
  std::string message;
  std::string kind = "info";
  // "ok" (a notice), "okCancel" or "yesNo" (a question); the labels name a question's two buttons.
  std::string buttons = "ok";
  std::string ok_label;
  std::string cancel_label;
  nlohmann::json filters = nlohmann::json::array();
};

// The option `key` of `object`: its value when it has the type of `out`, untouched when absent or
// null, and an error naming it otherwise.
template <class T>
mirel_platform::Status take_option(const Invoke& call, const nlohmann::json& object, const char* key, T& out) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return {};
  const bool fits = std::is_same_v<T, bool> ? it->is_boolean() : it->is_string();
  if (!fits) {
    return mirel_platform::fail_text(
        argument_error(call.command, key,
                       mirel_platform::json::invalid_type(*it, std::is_same_v<T, bool> ? "a boolean" : "a string")));
  }
  out = it->get<T>();
  return {};
}

mirel_platform::Result<DialogOptions> dialog_options(const Invoke& call) {
  DialogOptions read;
  nlohmann::json options = nlohmann::json::object();
  if (const nlohmann::json* given = find_argument(call, "options"); given && given->is_object()) options = *given;
  const nlohmann::json& args = call.args.is_object() ? call.args : options;
  for (auto status :
       {take_option(call, args, "title", read.title), take_option(call, options, "title", read.title),
        take_option(call, options, "directory", read.directory), take_option(call, options, "multiple", read.multiple),
        take_option(call, options, "defaultPath", read.default_path), take_option(call, args, "message", read.message),
        take_option(call, args, "kind", read.kind), take_option(call, options, "kind", read.kind),
        take_option(call, args, "buttons", read.buttons), take_option(call, options, "buttons", read.buttons),
        take_option(call, args, "okLabel", read.ok_label), take_option(call, options, "okLabel", read.ok_label),
        take_option(call, args, "cancelLabel", read.cancel_label),
        take_option(call, options, "cancelLabel", read.cancel_label)}) {
    TRY(status);
  }
  if (read.buttons != "ok" && read.buttons != "okCancel" && read.buttons != "yesNo") {
    return mirel_platform::fail_text(argument_error(call.command, "buttons",
                                                    fmt::format("unknown variant `{}`, expected one of `ok`, "
                                                                "`okCancel`, `yesNo`",
                                                                read.buttons)));
  }
  if (auto it = options.find("filters"); it != options.end() && it->is_array()) read.filters = *it;
  return read;
}

class DialogPlugin final : public Plugin {
 public:
  std::string name() const override { return "dialog"; }

  void handle(Invoke call) override {
    if (call.command != "open" && call.command != "save" && call.command != "message") {
      return Plugin::handle(std::move(call));
    }
    call.command = "plugin:dialog|" + call.command;
    auto options = dialog_options(call);
    if (!options) return call.resolver.reject(options.error());
    if (call.command == "plugin:dialog|message") return message(call, *options);
    // One file chooser at a time: a second request while one is coming up or open answers as a
    // cancelled one instead of stacking another chooser over it.
    if (m_open_chooser) {
      MLOG_DEBUG(kLogTarget, "{}: a file chooser is already open", call.command);
      return call.resolver.resolve(nullptr);
    }
    bool save = call.command == "plugin:dialog|save";
    bool directory = !save && options->directory;
    GtkFileChooserAction action = save        ? GTK_FILE_CHOOSER_ACTION_SAVE
                                  : directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                              : GTK_FILE_CHOOSER_ACTION_OPEN;
    GtkFileChooserNative* dialog =
        gtk_file_chooser_native_new(options->title.c_str(), parent_window(call), action, nullptr, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    bool multiple = !save && options->multiple;
    gtk_file_chooser_set_select_multiple(chooser, multiple);
    if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    add_filters(chooser, options->filters);
    if (!options->default_path.empty()) {
      std::filesystem::path p(options->default_path);
      if (std::filesystem::is_directory(p)) {
        gtk_file_chooser_set_current_folder(chooser, p.c_str());
      } else {
        if (p.has_parent_path()) {
          gtk_file_chooser_set_current_folder(chooser, p.parent_path().c_str());
        } else if (save) {
          gtk_file_chooser_set_current_folder(chooser, videos_folder().c_str());
        }
        if (save) gtk_file_chooser_set_current_name(chooser, p.filename().c_str());
      }
    }
    auto* run = new DialogRun{call.resolver, dialog, multiple, &m_open_chooser};
    m_open_chooser = dialog;
    g_signal_connect(dialog, "response", G_CALLBACK(on_chooser_response), run);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  }

 private:
  GtkFileChooserNative* m_open_chooser = nullptr;  // UI thread only

  // A notice has one button; a question has its cancelling button first and its confirming one
  // last. Only the confirming button answers true: its cancelling button, Esc and the close button
  // answer false.
  static void message(Invoke& call, const DialogOptions& options) {
    GtkMessageType type = options.kind == "error"     ? GTK_MESSAGE_ERROR
                          : options.kind == "warning" ? GTK_MESSAGE_WARNING
                                                      : GTK_MESSAGE_INFO;
    GtkWidget* dialog = gtk_message_dialog_new(parent_window(call), GTK_DIALOG_MODAL, type, GTK_BUTTONS_NONE, "%s",
                                               options.message.c_str());
    if (!options.title.empty()) gtk_window_set_title(GTK_WINDOW(dialog), options.title.c_str());
    const bool question = options.buttons != "ok";
    const bool yes_no = options.buttons == "yesNo";
    auto label = [](const std::string& given, const char* fallback) { return given.empty() ? fallback : given; };
    // Labels are the page's own texts: no mnemonics are read from them.
    auto add = [dialog](const std::string& text, gint response) {
      GtkWidget* button = gtk_button_new_with_label(text.c_str());
      gtk_widget_set_can_default(button, TRUE);
      gtk_dialog_add_action_widget(GTK_DIALOG(dialog), button, response);
      gtk_widget_show(button);
      return button;
    };
    GtkWidget* cancel = nullptr;
    if (question) {
      cancel = add(label(options.cancel_label, yes_no ? "No" : "Cancel"), GTK_RESPONSE_CANCEL);
      add(label(options.ok_label, yes_no ? "Yes" : "OK"), GTK_RESPONSE_OK);
      // Enter on a question that was not read through keeps what the user has.
      gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    } else {
      add(label(options.ok_label, "OK"), GTK_RESPONSE_OK);
      gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    }
    MLOG_DEBUG(kLogTarget, "message dialog \"{}\" ({}, {})", options.title, options.kind, options.buttons);
    auto* resolver = new Resolver(call.resolver);
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
                       auto* r = static_cast<Resolver*>(data);
                       r->resolve(response == GTK_RESPONSE_OK);
                       delete r;
                       gtk_widget_destroy(GTK_WIDGET(d));
                     }),
                     resolver);
    gtk_widget_show(dialog);
    if (cancel) gtk_widget_grab_focus(cancel);
  }
};

// ---- process ----

class ProcessPlugin final : public Plugin {
 public:
  std::string name() const override { return "process"; }

  void handle(Invoke call) override {
    if (call.command != "restart") return Plugin::handle(std::move(call));
    MLOG_INFO(kLogTarget, "restarting");
    mirel_platform::log::flush(1000);
    std::vector<std::string> args = process_arguments();
    if (args.empty()) args.push_back("tarno");
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    // The installed program, which an update may have replaced since this process started.
    ::execv(program_path().c_str(), argv.data());
    call.resolver.reject(fmt::format("restart failed: {}", std::strerror(errno)));
  }
};

// ---- updater ----

// check -> {currentVersion, version, date, body} | null; download fetches and verifies the offered
// package, install puts a downloaded one in place, download_and_install does both. Each runs on a
// thread of its own, one at a time; the download reports "updater-download" events.
class UpdaterPlugin final : public Plugin {
 public:
  std::string name() const override { return "updater"; }

  void init(AppHandle&, const Context& context) override {
    const nlohmann::json& config = context.config.updater;
    if (auto it = config.find("endpoints"); it != config.end() && it->is_array()) {
      for (const auto& endpoint : *it) {
        if (endpoint.is_string()) m_state->settings.endpoints.push_back(endpoint.get<std::string>());
      }
    }
    if (auto it = config.find("pubkey"); it != config.end() && it->is_string()) {
      m_state->settings.pubkey = it->get<std::string>();
    }
    // Certificates to trust in place of the system's, for update hosts under a private authority.
    if (auto it = config.find("ca_file"); it != config.end() && it->is_string()) {
      m_state->settings.ca_file = it->get<std::string>();
    }
    m_state->settings.current_version = context.config.version;
    m_state->settings.program = program_path();
    if (updater::configured(m_state->settings)) updater::remove_previous(m_state->settings.program);
  }

  void handle(Invoke call) override {
    const bool check = call.command == "check";
    if (!check && call.command != "download" && call.command != "install" && call.command != "download_and_install") {
      return Plugin::handle(std::move(call));
    }
    if (!updater::configured(m_state->settings)) {
      if (check) return call.resolver.resolve(nullptr);
      return call.resolver.reject("no update endpoint is configured");
    }
    if (m_state->busy.exchange(true)) return call.resolver.reject("the updater is busy with another call");
    auto state = m_state;
    // The updater is free again before the answer goes out, so a call made on the answer is taken.
    call.resolver = Resolver([state, outer = call.resolver](Answer answer) {
      state->busy = false;
      outer.answer(std::move(answer));
    });
    auto work = [state, call]() mutable { run(*state, call); };
    if (auto thread = mirel_platform::spawn_thread("updater", work); !thread) {
      m_state->busy = false;
      call.resolver.reject(thread.error());
    }
  }

 private:
  struct State {
    updater::Settings settings;
    std::atomic<bool> busy{false};
    // Written only by the one running call.
    std::optional<updater::Update> offered;
    std::optional<std::vector<uint8_t>> downloaded;
  };

  static void run(State& state, Invoke& call) {
    if (call.command == "check") {
      auto found = updater::check(state.settings);
      if (!found) return call.resolver.reject(found.error());
      state.offered = *found;
      state.downloaded.reset();
      if (!state.offered) return call.resolver.resolve(nullptr);
      return call.resolver.resolve(nlohmann::ordered_json{{"currentVersion", state.settings.current_version},
                                                          {"version", state.offered->version},
                                                          {"date", state.offered->date},
                                                          {"body", state.offered->body}});
    }
    if (call.command != "install") {
      if (!state.offered) return call.resolver.reject("no update is offered: check for one first");
      AppHandle* app = call.app;
      auto emit = [app](nlohmann::ordered_json payload) {
        if (app) app->emit("updater-download", payload);
      };
      updater::DownloadEvents events{
          .started =
              [emit](std::optional<uint64_t> length) {
                emit({{"event", "Started"},
                      {"data", {{"contentLength", length ? nlohmann::ordered_json(*length) : nullptr}}}});
              },
          .progress =
              [emit](size_t chunk) {
                emit({{"event", "Progress"}, {"data", {{"chunkLength", chunk}}}});
              },
          .finished =
              [emit] {
                emit({{"event", "Finished"}});
              }};
      auto package = updater::download(state.settings, *state.offered, events);
      if (!package) return call.resolver.reject(package.error());
      state.downloaded = std::move(*package);
      if (call.command == "download") return call.resolver.resolve(nullptr);
    }
    if (!state.downloaded) return call.resolver.reject("no update is downloaded");
    if (auto installed = updater::install(state.settings, *state.downloaded); !installed) {
      return call.resolver.reject(installed.error());
    }
    state.downloaded.reset();
    state.offered.reset();
    call.resolver.resolve(nullptr);
  }

  std::shared_ptr<State> m_state = std::make_shared<State>();
};

}  // namespace

const std::vector<std::string>& process_arguments() { return stored_arguments(); }

const std::filesystem::path& program_path() {
  static const std::filesystem::path path = [] {
    std::error_code ec;
    auto resolved = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path("/proc/self/exe") : resolved;
  }();
  return path;
}

void set_process_arguments(int argc, char** argv) {
  auto& args = stored_arguments();
  args.assign(argv, argv + argc);
  program_path();
}

std::unique_ptr<Plugin> opener_plugin() { return std::make_unique<OpenerPlugin>(); }
std::unique_ptr<Plugin> dialog_plugin() { return std::make_unique<DialogPlugin>(); }
std::unique_ptr<Plugin> process_plugin() { return std::make_unique<ProcessPlugin>(); }
std::unique_ptr<Plugin> updater_plugin() { return std::make_unique<UpdaterPlugin>(); }

}  // namespace mirel_desktop
