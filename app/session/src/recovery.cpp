#include "tarno_lib/session/recovery.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

#include <nlohmann/json.hpp>

#include "mirel_audio/wav.h"
#include "mirel_platform/file_io.h"
#include "mirel_platform/folders.h"
#include "mirel_platform/little_endian.h"
#include "mirel_platform/log.h"
#include "mirel_platform/try.h"
#include "mirel_project/project_file.h"
#include "tarno_lib/camera/camera.h"
#include "tarno_lib/frame_store/frame_store.h"
#include "tarno_lib/session/take_folders.h"
#include "tarno_lib/session/take_project.h"
#include "tarno_lib/session/writer_thread.h"

namespace tarno_lib::session {

namespace fs = std::filesystem;
using mirel_platform::fail_text;
using mirel_platform::Result;

namespace {

constexpr const char* kLogTarget = "tarno_lib::session";
// How far a sound may run past a take's last entry and still end with it: the sound's own latency,
// and what its file had not yet written when the take was cut off, are well below this.
constexpr double kSoundBeyondEntries = 1.0;

// The stored frames of a folder; none when the store does not open or holds no frame.
std::shared_ptr<frame_store::FrameStore> open_frames(const fs::path& folder) {
  auto store = frame_store::FrameStore::open(folder);
  if (!store || (*store)->empty()) return nullptr;
  return *store;
}

// {"start_qpc", "freq"} of a capture clock file, both signed 64-bit JSON integers and freq above 0.
struct CaptureClock {
  int64_t start_qpc = 0;
  int64_t freq = 0;
};

std::optional<int64_t> json_i64(const nlohmann::json& value) {
  if (value.is_number_unsigned()) {
    const uint64_t v = value.get<uint64_t>();
    if (v > uint64_t(std::numeric_limits<int64_t>::max())) return std::nullopt;
    return int64_t(v);
  }
  if (value.is_number_integer()) return value.get<int64_t>();
  return std::nullopt;
}

std::optional<CaptureClock> read_capture_clock(const fs::path& path) {
  auto text = read_utf8_file(path, kLargestSmallFile);
  if (!text) return std::nullopt;
  nlohmann::json json = nlohmann::json::parse(*text, nullptr, false);
  if (!json.is_object() || !json.contains("start_qpc") || !json.contains("freq")) return std::nullopt;
  auto start = json_i64(json["start_qpc"]);
  auto freq = json_i64(json["freq"]);
  if (!start || !freq || *freq <= 0) return std::nullopt;
  return CaptureClock{*start, *freq};
}

// (start_qpc − first) ÷ freq seconds, as the negative of (first − start_qpc).
double clock_offset(const CaptureClock& clock, int64_t first_tick) {
  return -(double(__int128(first_tick) - clock.start_qpc) / double(clock.freq));
}

// Seconds of sound in a WAV file of the recorder's own 44-byte layout, from the sound the file holds:
// after a crash the header's length field may be behind what was written, and a length the file
// was given but never written (a hole at its end) is no sound.
std::optional<double> wav_seconds(const fs::path& path) {
  uint64_t size = 0;
  auto fd = mirel_platform::open_regular_file(path, mirel_platform::kNoSizeCap, &size);
  if (!fd) return std::nullopt;
  std::array<uint8_t, mirel_audio::kWavHeaderSize> header{};
  if (mirel_platform::read_exact_at(fd->get(), 0, header) != 0) return std::nullopt;
  if (std::memcmp(header.data(), "RIFF", 4) != 0 || std::memcmp(header.data() + 8, "WAVE", 4) != 0 ||
      std::memcmp(header.data() + 36, "data", 4) != 0)
    return std::nullopt;
  const auto byte_rate = mirel_platform::le::get<uint32_t>(header.data() + 28);
  if (byte_rate == 0) return std::nullopt;
  uint64_t data = mirel_platform::data_end(fd->get(), size);
  data = data > header.size() ? data - header.size() : 0;
  // A finished file says how much it holds.
  if (const auto said = mirel_platform::le::get<uint32_t>(header.data() + 40); said != 0 && said != UINT32_MAX)
    data = std::min<uint64_t>(data, said);
  return double(data) / double(byte_rate);
}

// Where the take's sound starts, in seconds after its first frame (negative before it); none without
// the sound's clock.
std::optional<double> sound_offset(const fs::path& folder, const frame_store::FrameStore& frames) {
  auto clock = read_capture_clock(folder / "audio.json");
  if (!clock) return std::nullopt;
  return clock_offset(*clock, frames.entries().front().timestamp);
}

// How long the interrupted take is: from its first frame to its last entry. Every capture slot has
// its entry, stored as it comes, so the last one lies within a slot of where the take was cut off.
// A sound that runs on well past it comes from a take whose still stretches have no entries (stored
// before they had) or whose capture stopped first: that take lasts as long as its sound.
double recorded_seconds(const fs::path& folder, const frame_store::FrameStore& frames, int64_t qpc_freq,
                        std::optional<double> sound_start) {
  const double last = stored_seconds(frames, frames.entries().front().timestamp, qpc_freq);
  // A take whose storing stopped ended there, as its finish would have ended it.
  if (is_plain_file(folder / kCutFileName)) return last;
  double end = last;
  for (auto source : {mirel_project::AudioSource::mic, mirel_project::AudioSource::system}) {
    if (auto seconds = wav_seconds(folder / mirel_project::audio_recording_file_name(source))) {
      const double sound_end = sound_start.value_or(0) + *seconds;
      if (sound_end > last + kSoundBeyondEntries) end = std::max(end, sound_end);
    }
  }
  return end;
}

// The cuts of the pauses a take's folder holds; none without the file or when it is damaged.
std::vector<mirel_project::Trim> recorded_pause_cuts(const fs::path& folder, int64_t first_tick, int64_t qpc_freq,
                                                     double duration) {
  auto text = read_utf8_file(folder / kPausesFileName, kLargestSmallFile);
  if (!text) return {};
  auto pauses = parse_pauses(*text);
  if (!pauses) return {};
  return pause_cuts(*pauses, first_tick, qpc_freq, duration);
}

// What only the finish of a take would have written into its project.
void repair_project(mirel_project::Project& project, const fs::path& folder, const frame_store::FrameStore& frames,
                    int64_t qpc_freq) {
  const auto& first = frames.entries().front();

  if (project.audio.empty()) {
    for (auto source : {mirel_project::AudioSource::mic, mirel_project::AudioSource::system}) {
      if (is_plain_file(folder / mirel_project::audio_recording_file_name(source)))
        project.audio.push_back({.kind = source});
    }
  }
  const std::optional<double> sound_start = sound_offset(folder, frames);
  if (sound_start && !project.audio.empty()) {
    for (auto& track : project.audio) track.offset = *sound_start;
  }

  if (camera::open_track(folder) == 0) {
    project.camera.reset();
  } else {
    if (!project.camera) project.camera = mirel_project::CameraOverlay{};
    if (auto clock = read_capture_clock(folder / "camera.json"))
      project.camera->offset = clock_offset(*clock, first.timestamp);
  }

  // A length that is not there, or that does not fit the stored frames, is not the take's.
  if (project.source.width == 0 ||
      !fits_stored_frames(project.source.duration, stored_seconds(frames, first.timestamp, qpc_freq))) {
    project.source.width = first.width;
    project.source.height = first.height;
    project.source.duration = recorded_seconds(folder, frames, qpc_freq, sound_start);
    project.source.fps = project.source.duration > 0 ? double(frames.size()) / project.source.duration : 60.0;
    // The take never finished: its pauses, kept as they happened, become the cuts its finish makes.
    for (const mirel_project::Trim& cut :
         recorded_pause_cuts(folder, first.timestamp, qpc_freq, project.source.duration))
      project.cuts.push_back(cut);
    std::stable_sort(project.cuts.begin(), project.cuts.end(),
                     [](const auto& a, const auto& b) { return a.start < b.start; });
  }
}

// The take recover_session would open, repaired; what check_recovery offers is its length, so the
// offer and the recovery never disagree.
Result<LoadedTake> recoverable_take(EngineCore& core) {
  const std::optional<fs::path> skip = core.take_dir.get();
  auto recovery = private_recovery_dir();
  if (!recovery) return fail_text(kNoRecoverableSession);
  const std::optional<fs::path> folder = probe_session(*recovery, skip);
  if (!folder) return fail_text(kNoRecoverableSession);

  auto text = read_utf8_file(*folder / "project.json");
  if (!text) return mirel_platform::fail_with("no recoverable session: ", text.error());
  auto project = TRY(mirel_project::load_project(*text));
  auto frames = TRY(frame_store::FrameStore::open(*folder));
  if (frames->empty()) return fail_text(kNoRecoverableSession);

  repair_project(project, *folder, *frames, core.qpc_freq);
  TRY(check_take_length(project.source));
  const int64_t start_tick = frames->entries().front().timestamp;
  return LoadedTake{std::move(project), std::move(frames), *folder, start_tick};
}

Result<RecordingSummary> recover(EngineCore& core) {
  if (recording_now(core)) return fail_text(kRecoverWhileRecording);
  auto take = TRY(recoverable_take(core));
  return install_take_unless_recording(core, std::move(take), kRecoverWhileRecording);
}

}  // namespace

Result<fs::path> private_recovery_dir() {
  auto recovery = recovery_dir();
  if (!recovery) return recovery;
  return mirel_platform::folders::ensure_private_dir(*recovery);
}

uint64_t dir_size(const fs::path& path) {
  uint64_t total = 0;
  std::error_code ec;
  fs::directory_iterator it(path, ec);
  if (ec) return 0;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::error_code status_ec;
    const fs::file_status status = it->symlink_status(status_ec);
    if (status_ec) continue;
    if (status.type() == fs::file_type::directory) {
      total += dir_size(it->path());
    } else if (status.type() == fs::file_type::regular) {
      std::error_code size_ec;
      const uintmax_t size = it->file_size(size_ec);
      if (!size_ec) total += size;
    }
  }
  return total;
}

std::optional<fs::path> probe_session(const fs::path& recovery, const std::optional<fs::path>& skip) {
  for (const fs::path& folder : list_sessions(recovery)) {
    if (skip && same_take_folder(folder, *skip)) continue;
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(folder / "project.json", ec))) continue;
    if (open_frames(folder)) return folder;
  }
  return std::nullopt;
}

std::string recovery_storage_json(const RecoveryStorage& storage) {
  nlohmann::ordered_json object;
  object["bytes"] = storage.bytes;
  object["sessions"] = storage.sessions;
  return object.dump();
}

RecoveryStorage recovery_storage() {
  auto recovery = private_recovery_dir();
  if (!recovery) return {};
  return {dir_size(*recovery), list_sessions(*recovery).size()};
}

std::optional<double> check_recovery(EngineCore& core) {
  auto take = recoverable_take(core);
  if (!take || !std::isfinite(take->project.source.duration)) return std::nullopt;
  return take->project.source.duration;
}

Result<uint64_t> clear_recovery_storage(EngineCore& core) {
  if (recording_now(core)) return fail_text(kClearWhileRecording);
  const std::optional<fs::path> keep = core.take_dir.get();
  auto recovery = private_recovery_dir();
  if (!recovery) return 0;
  std::vector<fs::path> candidates = list_sessions(*recovery);
  if (is_plain_folder(*recovery / "scratch")) candidates.push_back(*recovery / "scratch");
  uint64_t freed = 0;
  for (const fs::path& folder : candidates) {
    if (keep && same_take_folder(folder, *keep)) continue;
    const uint64_t size = dir_size(folder);
    if (remove_take_folder(folder)) freed += size;
  }
  return freed;
}

Result<RecordingSummary> recover_session(EngineCore& core) {
  auto recovered = recover(core);
  if (!recovered) MLOG_ERROR(kLogTarget, "recovering session failed: {}", recovered.error());
  return recovered;
}

bool recording_now(EngineCore& core) {
  auto recording = core.recording.lock();
  return *recording != nullptr || core.recording_active.load();
}

}  // namespace tarno_lib::session
