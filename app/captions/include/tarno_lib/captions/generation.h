#pragma once
// Caption generation: make sure the speech model (and, when it can be had, the voice-activity
// model) is in the models folder, transcribe one audio track of the open take and replace its
// captions in one undo step. Runs on the job pool from start to end.

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mirel_platform/result.h"
#include "mirel_project/media.h"

namespace mirel_desktop {
class AppHandle;
}
namespace tarno_lib {
class EngineCore;
}

namespace tarno_lib::captions {

// What the recognition half of a run gets.
struct TranscribeJob {
  mirel_desktop::AppHandle* app = nullptr;
  std::filesystem::path model_path;
  std::optional<std::string> language;
  std::optional<std::string> prompt;
  std::optional<std::filesystem::path> vad_model_path;
  std::shared_ptr<std::atomic<bool>> cancel;
  // The take the run started on: its captions are the only ones the run may replace.
  uint64_t generation = 0;
  int threads = 4;
};

struct CaptionsRun {
  std::shared_ptr<std::atomic<bool>> cancel;
  uint64_t generation = 0;
};

// Processor, open take and its tracks checked; the cancel flag cleared.
mirel_platform::Result<CaptionsRun> begin_captions(EngineCore& core);

// The whole command. Errors as the recognition, download and checks answer them.
mirel_platform::Result<std::vector<mirel_project::Caption>> generate_captions(mirel_desktop::AppHandle& app,
                                                                              EngineCore& core,
                                                                              std::optional<std::string> language,
                                                                              std::optional<std::string> model,
                                                                              std::optional<std::string> prompt);

// The voice-activity model's path, downloaded when missing; none on any failure (never an error).
std::optional<std::filesystem::path> ensure_vad_model(mirel_desktop::AppHandle& app, const std::atomic<bool>& cancel);

mirel_platform::Result<std::vector<mirel_project::Caption>> transcribe_task(EngineCore& core, const TranscribeJob& job);

// The first "mic" track, else the first track; none without tracks.
std::optional<mirel_project::AudioTrack> caption_track(const std::vector<mirel_project::AudioTrack>& tracks);

}  // namespace tarno_lib::captions
