#pragma once
// The two audio sources of a take, written "mic" and "system".

#include <optional>
#include <string_view>

namespace mirel_audio {

enum class AudioSource { Mic, System };

inline std::string_view audio_source_name(AudioSource source) { return source == AudioSource::Mic ? "mic" : "system"; }

// The name in log lines: "Mic" or "System".
inline std::string_view audio_source_display_name(AudioSource source) {
  return source == AudioSource::Mic ? "Mic" : "System";
}

// Any text other than "mic" or "system" is refused.
inline std::optional<AudioSource> parse_audio_source(std::string_view text) {
  if (text == "mic") return AudioSource::Mic;
  if (text == "system") return AudioSource::System;
  return std::nullopt;
}

}  // namespace mirel_audio
