#include "tarno_lib/prefs/prefs.h"

#include <fstream>
#include <sstream>

#include "mirel_platform/atomic_file.h"
#include "mirel_platform/folders.h"
#include "mirel_platform/log.h"
#include "mirel_platform/utf8.h"

namespace tarno_lib::prefs {
namespace fs = std::filesystem;
using mirel_platform::folders::kAppIdentifier;

bool is_secret_key(std::string_view key) { return key == kApiKey; }

Map Prefs::load() const {
  if (!m_file) return {};
  std::ifstream in(*m_file, std::ios::binary);
  if (!in) return {};
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) return {};
  const std::string text = buffer.str();
  if (!mirel_platform::is_valid_utf8(text)) return {};
  auto parsed = parse(text);
  if (!parsed) {
    MLOG_WARN(kLogTarget, "prefs.json parse failed, ignoring: {}", parsed.error());
    return {};
  }
  return std::move(*parsed);
}

std::optional<std::string> Prefs::get(std::string_view key) const {
  if (is_secret_key(key)) {
    auto stored = m_store.read(kAppIdentifier, key);
    if (stored && *stored) return **stored;  // a failed read counts as nothing stored
  }
  const Map map = load();
  if (auto it = map.find(key); it != map.end()) return it->second;
  return std::nullopt;
}

std::optional<std::string> Prefs::get_pref(std::string_view key) const {
  if (is_secret_key(key)) return std::nullopt;  // the page never gets the key back
  return get(key);
}

void Prefs::set_pref(std::string_view key, std::string_view value) {
  if (!m_file) {
    MLOG_WARN(kLogTarget, "set_pref: could not resolve app data dir; dropping {}", key);
    return;
  }
  const bool secret = is_secret_key(key);
  if (secret) {
    if (auto stored = m_store.write(kAppIdentifier, key, value); !stored) {
      MLOG_WARN(kLogTarget, "set_pref: could not keep {} in the credential store, not stored: {}", key, stored.error());
      return;
    }
  }
  Map map = load();
  if (!secret) map.insert_or_assign(std::string(key), std::string(value));

  // An older file may still hold a secret in the clear: move it into the store, then out of the file.
  bool migrated = false;
  for (auto it = map.begin(); it != map.end();) {
    if (!is_secret_key(it->first)) {
      ++it;
      continue;
    }
    auto stored = m_store.read(kAppIdentifier, it->first);
    const bool store_has_one = stored && *stored;
    if (!store_has_one) {
      if (auto moved = m_store.write(kAppIdentifier, it->first, it->second); !moved) {
        MLOG_WARN(kLogTarget, "set_pref: could not move {} from prefs.json into the credential store: {}", it->first,
                  moved.error());
        ++it;
        continue;
      }
    }
    it = map.erase(it);
    migrated = true;
  }
  if (secret && !migrated) return;

  if (auto made = mirel_platform::folders::create_private_dirs(m_file->parent_path()); !made) {
    MLOG_WARN(kLogTarget, "set_pref: create_dir_all failed: {}", made.error());
    return;
  }
  // Through a temporary name, so a crash or a full disk never leaves a torn file that would cost
  // every other setting at the next write.
  if (auto written = mirel_platform::write_file_atomic(*m_file, to_text(map), "json.tmp"); !written) {
    MLOG_WARN(kLogTarget, "set_pref: write failed: {}", written.error());
  }
}

std::optional<fs::path> path() {
  auto folder = mirel_platform::folders::roaming_app_data();
  if (!folder) return std::nullopt;
  return *folder / "prefs.json";
}

Prefs& application_prefs() {
  // Lives for the whole process; commands and AI tasks use it until the end.
  static auto* store = mirel_platform::make_secret_service_store().release();
  static auto* prefs = new Prefs(path(), *store);
  return *prefs;
}

std::optional<std::string> get(std::string_view key) { return application_prefs().get(key); }

}  // namespace tarno_lib::prefs
