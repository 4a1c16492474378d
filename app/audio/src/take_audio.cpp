#include "tarno_lib/audio/take_audio.h"

#include <unistd.h>

#include <cmath>
#include <mutex>
#include <system_error>

#include <nlohmann/json.hpp>

#include "mirel_audio/cleanup.h"
#include "mirel_audio/wav.h"
#include "mirel_platform/atomic_file.h"
#include "mirel_platform/file_io.h"
#include "mirel_platform/log.h"

namespace tarno_lib::audio {

namespace fs = std::filesystem;
using mirel_audio::PcmTrack;
using mirel_platform::fail_text;
using mirel_platform::Result;
using mirel_platform::Status;

namespace {

constexpr const char* kLogTarget = "tarno_lib::audio";

// Held for the whole cache check, clean-up and cache write of any track.
std::mutex& cleanup_lock() {
  static std::mutex lock;
  return lock;
}

bool cache_is_fresh(const fs::path& cached, const fs::path& recording) {
  std::error_code ec;
  if (!fs::exists(cached, ec)) return false;
  auto recorded = fs::last_write_time(recording, ec);
  if (ec) return false;
  auto cleaned = fs::last_write_time(cached, ec);
  return !ec && cleaned >= recorded;
}

// A take's recording. One cut off before its header reached the disk (a program killed at once)
// holds no sound yet: it is an empty track in the recorder's format, not a failure.
Result<PcmTrack> read_recording(const fs::path& path, mirel_project::AudioSource source) {
  std::error_code ec;
  if (fs::is_regular_file(fs::symlink_status(path, ec)) && fs::file_size(path, ec) < mirel_audio::kWavHeaderSize &&
      !ec) {
    return PcmTrack{{}, 48'000, uint16_t(source == mirel_project::AudioSource::system ? 2 : 1)};
  }
  return mirel_audio::read_wav(path);
}

}  // namespace

Result<PcmTrack> load_track(const fs::path& folder, const AudioTrack& track) {
  const fs::path recording = folder / mirel_project::audio_recording_file_name(track.kind);
  if (!mirel_project::audio_track_is_cleaned(track)) return read_recording(recording, track.kind);

  const fs::path cached = folder / mirel_project::audio_track_file_name(track);
  std::lock_guard lock(cleanup_lock());
  if (cache_is_fresh(cached, recording)) {
    auto reused = mirel_audio::read_wav(cached);
    if (reused) return reused;
    MLOG_WARN(kLogTarget, "cached clean-up unreadable, redoing it: {}", reused.error());
  }
  auto recorded = read_recording(recording, track.kind);
  if (!recorded) return recorded;
  PcmTrack cleaned = mirel_audio::denoise_track(*recorded, track.denoise, track.level);

  std::vector<uint8_t> bytes = mirel_audio::wav_bytes(cleaned);
  Status written = mirel_platform::write_file_atomic(
      cached, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), "wav.part");
  if (!written) {
    MLOG_WARN(kLogTarget, "{} clean-up not cached: {}", mirel_project::audio_source_name(track.kind), written.error());
    // unlink, not remove: only a file of ours goes, never a folder that stands in the way.
    ::unlink(mirel_platform::temp_path_for(cached, "wav.part").c_str());
  }
  return cleaned;
}

Status copy_tracks(const fs::path& from, const fs::path& to, std::span<const AudioTrack> tracks) {
  for (const AudioTrack& track : tracks) {
    std::vector<std::string> names = {mirel_project::audio_recording_file_name(track.kind)};
    if (mirel_project::audio_track_is_cleaned(track)) names.push_back(mirel_project::audio_track_file_name(track));
    for (const std::string& name : names) {
      std::error_code ec;
      const fs::path source = from / name;
      // What is not there, or is a folder, was never recorded; anything else must be a regular
      // file, never a link to another file.
      fs::file_status st = fs::symlink_status(source, ec);
      if (ec || !fs::exists(st) || fs::is_directory(st)) continue;
      fs::create_directories(to, ec);
      if (ec) return fail_text("audio: " + mirel_platform::os_error_text(ec));
      if (auto copied = mirel_platform::copy_regular_file(source, to / name, mirel_audio::kLargestWavFile); !copied)
        return fail_text("audio: " + copied.error());
    }
  }
  return {};
}

std::optional<std::string> not_recorded_warning(std::span<const std::string> failures) {
  if (failures.empty()) return std::nullopt;
  std::string detail;
  for (size_t i = 0; i < failures.size(); ++i) {
    if (i > 0) detail += "; ";
    detail += failures[i];
  }
  nlohmann::json object = {{"detail", detail}};
  return "#audio-not-recorded " + object.dump();
}

std::optional<LoadedMixTrack> next_mix_track(std::span<const AudioTrack> tracks, size_t& cursor,
                                             const fs::path& folder) {
  while (cursor < tracks.size()) {
    const AudioTrack& track = tracks[cursor++];
    float gain = std::max(track.gain, 0.0f);
    if (track.muted || !(gain > 0.0f)) continue;  // a NaN gain is skipped too
    auto loaded = load_track(folder, track);
    if (!loaded) {
      MLOG_WARN(kLogTarget, "{} audio skipped in export: {}", mirel_project::audio_source_name(track.kind),
                loaded.error());
      continue;
    }
    return LoadedMixTrack{std::move(*loaded), std::min(gain, 4.0f), track.offset};
  }
  return std::nullopt;
}

}  // namespace tarno_lib::audio
