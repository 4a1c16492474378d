#pragma once
// The recovery folder's storage and the recovery of an interrupted take.
//
// The recovery folder lives in the private temp folder and is itself checked to be a real folder of
// this user (0700); nothing here follows a symbolic link: a link is never a take folder, never
// measured and never deleted through. The open take's folder (`take_dir`) is never offered for
// recovery and never cleared.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "mirel_platform/result.h"
#include "tarno_lib/engine/engine_core.h"
#include "tarno_lib/session/take_storage.h"

namespace tarno_lib::session {

inline constexpr const char* kNoRecoverableSession = "no recoverable session";
inline constexpr const char* kClearWhileRecording = "Can't clear storage while recording.";
inline constexpr const char* kRecoverWhileRecording = "Can't recover a take while recording.";

// The recovery folder, created 0700 when missing and checked to be a real folder owned by this user.
mirel_platform::Result<std::filesystem::path> private_recovery_dir();

// The total size of the regular files in the folder tree; links add nothing and are not followed.
// 0 for a folder that cannot be read.
uint64_t dir_size(const std::filesystem::path& path);

// The newest take folder of `recovery` that is not `skip` (same_take_folder), has an entry named
// project.json, and whose frame store opens with at least one frame.
std::optional<std::filesystem::path> probe_session(const std::filesystem::path& recovery,
                                                   const std::optional<std::filesystem::path>& skip);

struct RecoveryStorage {
  uint64_t bytes = 0;
  uint64_t sessions = 0;
};
// {"bytes":…,"sessions":…}
std::string recovery_storage_json(const RecoveryStorage& storage);

// The size of everything in the recovery folder and its number of take folders; 0 and 0 when it is
// missing or unusable.
RecoveryStorage recovery_storage();

// The duration in seconds of the take recover_session would restore, repaired as it repairs it;
// none when it would answer an error (or the result is not finite).
std::optional<double> check_recovery(EngineCore& core);

// Deletes every take folder and the scratch folder except the open take's, answering the bytes of
// the folders deleted. Refused while a take is being recorded (kClearWhileRecording).
mirel_platform::Result<uint64_t> clear_recovery_storage(EngineCore& core);

// Opens the newest interrupted take (probe_session, skipping the open take's folder) for editing,
// repairing what only the finish of a take would have written: audio tracks from the WAV files,
// their offset from audio.json, the camera overlay from camera.mcam and camera.json, the source's
// size, duration and rate from the frames (also when the duration falls short of them), and from
// the sound the WAV files hold (not their length: a part never written is no sound); a take whose
// storing stopped (its folder's cut mark) ends at its last entry, as its finish would have ended it. The repaired
// project stays in memory. Refused while a take is being recorded. Errors are logged as "recovering session failed: …".
mirel_platform::Result<RecordingSummary> recover_session(EngineCore& core);

// Whether a take is being recorded or started (read under the recording lock).
bool recording_now(EngineCore& core);

}  // namespace tarno_lib::session
