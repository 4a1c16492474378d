#pragma once
// prefs.json: the core's own flat map of text settings (ai-base-url, ai-model, seen_welcome, ...),
// in the roaming application-data folder. The AI API key never lives there: it goes to the
// credential store, and an older file's entry is moved there on the next write.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "mirel_platform/credential_store.h"
#include "mirel_platform/result.h"

namespace tarno_lib::prefs {

inline constexpr const char* kLogTarget = "tarno_lib::prefs";
inline constexpr std::string_view kApiKey = "ai-api-key";

// Ordered by the keys' bytes.
using Map = std::map<std::string, std::string, std::less<>>;

bool is_secret_key(std::string_view key);

// The written form: "{}" for an empty map, else the two-space pretty form, no final line feed.
std::string to_text(const Map& map);
// The file's content: one object of string values, duplicate keys keep the later value, only space,
// tab, line feed and carriage return around it. Errors name the line and column.
mirel_platform::Result<Map> parse(std::string_view text);

// The preferences of one application: its file (absent when the data folder cannot be resolved) and
// its credential store. Nothing is cached between calls.
class Prefs {
 public:
  Prefs(std::optional<std::filesystem::path> file, mirel_platform::CredentialStore& store)
      : m_file(std::move(file)), m_store(store) {}

  const std::optional<std::filesystem::path>& path() const { return m_file; }
  // Empty when there is no path or no readable file; an unparsable file is logged and read as empty.
  Map load() const;
  // Secret keys: the credential store first, then an older file entry.
  std::optional<std::string> get(std::string_view key) const;
  // The body of the set_pref command; failures are only logged.
  void set_pref(std::string_view key, std::string_view value);
  // The answer of get_pref: never a secret, whatever is stored.
  std::optional<std::string> get_pref(std::string_view key) const;

 private:
  std::optional<std::filesystem::path> m_file;
  mirel_platform::CredentialStore& m_store;
};

// prefs.json in the roaming application-data folder, none when that cannot be resolved.
std::optional<std::filesystem::path> path();
// The application's preferences over the Secret Service store.
Prefs& application_prefs();
std::optional<std::string> get(std::string_view key);

}  // namespace tarno_lib::prefs
