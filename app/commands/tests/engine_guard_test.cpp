// The Engine guard over the whole table: every command, called with arguments its readers take,
// while the engine starts and after it failed to start.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>

#include "command_fixture.h"
#include "mirel_testing/support.h"
#include "tarno_lib/commands/kit.h"
#include "tarno_lib/managed_state.h"
#include "tarno_lib/prefs/prefs.h"

namespace tarno_lib::commands {
namespace {

using testing::Answered;
using testing::CommandApp;

// Commands that never pass the guard: 19 that do not touch the engine, and enter_overlay, which
// only looks at it.
const std::set<std::string_view> kWithoutGuard = {"set_pref",           "get_pref",
                                                  "log_page_failure",   "captions_models",
                                                  "captions_status",    "mp4_codecs",
                                                  "list_displays",      "list_windows",
                                                  "list_cameras",       "list_audio_devices",
                                                  "ai_test_connection", "open_teleprompter",
                                                  "close_teleprompter", "copy_export_to_clipboard",
                                                  "set_panel_size",     "enter_stopbar",
                                                  "show_region_border", "hide_region_border",
                                                  "cancel_record_flow", "enter_overlay"};

// Values tried in turn for an argument, or a field of a record argument ("key/field"), that a
// reader refuses; a few need their own.
nlohmann::json sample(std::string_view command, std::string_view path, size_t attempt) {
  if (path == "defaults") return nlohmann::json::array({true, true, "none", true});
  if (path == "aspect") return "Widescreen";
  if (command == "set_zoom_style" && path == "style") return "snappy";
  const nlohmann::json kTried[] = {1, true, "mic", nlohmann::json::array(), nlohmann::json::object()};
  return attempt < std::size(kTried) ? kTried[attempt] : nlohmann::json();
}

// The key of an argument error and its cause, or an empty key.
std::pair<std::string, std::string> refusal(const Answered& answered) {
  const std::string text = answered.error();
  if (!text.starts_with("invalid args `")) return {};
  const size_t close = text.find('`', 14);
  const size_t cause = text.find(": ", close);
  return {text.substr(14, close - 14), cause == std::string::npos ? "" : text.substr(cause + 2)};
}

std::optional<std::string> missing_field(const std::string& cause) {
  if (!cause.starts_with("missing field `")) return std::nullopt;
  return cause.substr(15, cause.find('`', 15) - 15);
}

struct GuardApp : CommandApp {
  mirel_testing::TempDir home;
  mirel_testing::ScopedEnv config{"XDG_CONFIG_HOME", (home / "config").string()};
  mirel_testing::ScopedEnv data{"XDG_DATA_HOME", (home / "data").string()};
  mirel_testing::ScopedEnv cache{"XDG_CACHE_HOME", (home / "cache").string()};
  GuardApp() {
    app.state().manage(std::make_shared<BorderState>());
    app.state().manage(std::make_shared<HotkeyState>());
    // With the AI service configured (nothing listens there), the AI commands reach the guard.
    prefs::application_prefs().set_pref("ai-base-url", "http://127.0.0.1:9");
    prefs::application_prefs().set_pref("ai-model", "m");
  }

  // Answers each argument error with the next sample for its key, or for the record field it names
  // or was just given, until the call gets past its reads.
  std::pair<nlohmann::json, Answered> readable_call(std::string_view name) {
    nlohmann::json args = nlohmann::json::object();
    std::map<std::string, size_t> attempts;
    std::string last;
    for (int round = 0; round < 200; ++round) {
      Answered answered = call(std::string(name), args);
      const auto [key, cause] = refusal(answered);
      if (key.empty()) return {args, answered};
      std::string path = key;
      if (auto field = missing_field(cause); field && args[key].is_object()) {
        path = key + "/" + *field;
      } else if (last.starts_with(key + "/")) {
        path = last;  // the field just given has the wrong kind
      }
      const nlohmann::json next = sample(name, path, attempts[path]++);
      if (next.is_null()) break;
      if (path == key) {
        args[key] = next;
      } else {
        args[key][path.substr(key.size() + 1)] = next;
      }
      last = path;
    }
    ADD_FAILURE() << name << ": no sample value passes its readers; give the argument one in sample()";
    return {args, Answered{}};
  }
};

TEST(EngineGuard, EveryCommandWhileStartingAndAfterAFailedStart) {
  GuardApp c;
  std::map<std::string_view, nlohmann::json> arguments;
  for (const auto& entry : command_table()) {
    auto [args, answered] = c.readable_call(entry.name);
    arguments[entry.name] = args;
    const std::string error = answered.is_error() ? answered.error() : "";
    if (kWithoutGuard.contains(entry.name)) {
      EXPECT_NE(error, "engine-starting") << entry.name;
    } else {
      EXPECT_EQ(error, "engine-starting") << entry.name << " with " << args.dump();
    }
  }

  c.engine->fill(std::string("no GPU adapter"));
  for (const auto& entry : command_table()) {
    const Answered answered = c.call(std::string(entry.name), arguments[entry.name]);
    ASSERT_TRUE(answered.answer) << entry.name;
    const std::string error = answered.is_error() ? answered.error() : "";
    if (kWithoutGuard.contains(entry.name)) {
      EXPECT_FALSE(error.starts_with("engine")) << entry.name << ": " << error;
    } else {
      EXPECT_EQ(error, "engine failed to start: no GPU adapter") << entry.name;
    }
  }
}

}  // namespace
}  // namespace tarno_lib::commands
