#include "tarno_lib/session/warnings.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

namespace tarno_lib::session {

std::string session_warning(std::string_view code, const nlohmann::json& details) {
  std::string text(code);
  if (details.is_object() && !details.empty()) {
    // nlohmann's object keeps its keys sorted by bytes and dumps without spaces.
    text += ' ';
    text += details.dump();
  }
  return text;
}

std::string camera_failed_warning(std::string_view detail) {
  return session_warning("#camera-failed", {{"detail", detail}});
}

std::string camera_stopped_early_warning(std::string_view detail) {
  return session_warning("#camera-stopped-early", {{"detail", detail}});
}

std::string input_not_recorded_warning(std::string_view detail) {
  return session_warning("#input-not-recorded", {{"detail", detail}});
}

std::string capture_ended_early_warning(uint64_t frames) {
  return session_warning("#capture-ended-early", {{"frames", frames}});
}

std::string disk_cut_short_warning(uint64_t frames, std::string_view reason) {
  return session_warning("#disk-cut-short", {{"reason", reason}, {"frames", frames}});
}

std::string audio_incomplete_warning(std::string_view detail) {
  return session_warning("#audio-incomplete", {{"detail", detail}});
}

std::optional<std::string> dropped_frames_warning(uint64_t dropped, uint64_t kept) {
  if (dropped == 0) return std::nullopt;
  const double total = double(dropped) + double(kept);
  const double pct = total > 0 ? double(dropped) / total * 100.0 : 0.0;
  if (dropped <= 30 && pct <= 2.0) return std::nullopt;
  return session_warning("#capture-dropped-frames", {{"pct", fmt::format("{:.1f}", pct)}, {"dropped", dropped}});
}

}  // namespace tarno_lib::session
