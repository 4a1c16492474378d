#pragma once
// Project bundles: a folder of the user's that keeps one take (project.json, frames/frames.raw and
// frames/index.bin with times in 100-ns units from the take's start, audio/, camera/camera.mcam).
// Opening also reads the older layout: frames/index.json and one PNG picture per frame.
//
// A bundle is read and checked completely, into a staging folder beside the scratch folder, before
// it takes the place of the open take; a bad bundle leaves the open take as it was. Saving writes
// the new parts under staging names first and renames them into place, so a failure while writing
// leaves the old bundle whole. Bundle folders at or inside the recovery folder are refused: the
// recovery folder is cleared by housekeeping, and opening the scratch folder would replace its own
// source.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

#include "mirel_platform/result.h"
#include "tarno_lib/engine/engine_core.h"
#include "tarno_lib/session/take_storage.h"

namespace tarno_lib::session {

inline constexpr const char* kOpenWhileRecording = "Can't open a bundle while recording.";
inline constexpr const char* kBundleInRecoveryFolder = "a bundle can't be kept in the recovery folder";

// ((tick − start) × 10^7) ÷ max(freq, 1) and back: now + (freq × time) ÷ 10^7, in 128 bits,
// truncated toward zero.
int64_t to_bundle_time(int64_t tick, int64_t start_tick, int64_t freq);
int64_t from_bundle_time(int64_t time, int64_t now_tick, int64_t freq);

// One frame of an older-layout bundle: picture frames/{n:05}.png, t seconds from the start.
struct FrameIndex {
  uint64_t n = 0;
  double t = 0.0;
  uint32_t w = 0;
  uint32_t h = 0;
  bool operator==(const FrameIndex&) const = default;
};
// A JSON array of {"n","t","w","h"} objects (other keys ignored, each key at most once) or
// [n, t, w, h] arrays. Errors: the JSON reader's texts ("missing field `h`", "duplicate field `n`").
mirel_platform::Result<std::vector<FrameIndex>> parse_frame_list(std::string_view text);

// Bytes of the take's frames copied so far and to copy, while a bundle is saved or opened; called on
// the thread that saves or opens it.
using BundleProgress = std::function<void(uint64_t done, uint64_t total)>;

// Writes the open take into `dir`. A frames/, audio/ or camera/ there that is not a folder (a link
// to one elsewhere) is refused before anything is written: "{name} in the bundle is not a folder".
// Only the payloads the take's entries name are copied. Errors: "#no-recording", the texts of the
// frame store, "copy frames: ", "write index: ", "audio: ", "camera: ", an I/O error's text; logged
// as "saving bundle failed: …".
mirel_platform::Status save_project_bundle(EngineCore& core, const std::filesystem::path& dir,
                                           const BundleProgress& progress = {});

// Opens the bundle in `dir` as the open take, in the scratch folder, copying only the payloads of
// the entries its index keeps. A source whose duration does not reach the last stored frame takes
// the frames' own. Errors: kOpenWhileRecording, kBundleInRecoveryFolder, the texts of the project
// reader, the frame store and the PNG decoder, "store dir: ", "copy frames: ", "write index: ",
// "audio: ", "camera: "; logged as "opening bundle failed: …".
mirel_platform::Result<RecordingSummary> open_project_bundle(EngineCore& core, const std::filesystem::path& dir,
                                                             const BundleProgress& progress = {});

}  // namespace tarno_lib::session
