#pragma once
// Speech recognition with whisper.cpp on the CPU: one model load and one transcription per call.

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "mirel_captions/transcript.h"
#include "mirel_platform/result.h"

namespace mirel_captions::whisper {

struct RecognizeRequest {
  std::filesystem::path model_path;
  // Voice-activity detection with this model when present.
  std::optional<std::filesystem::path> vad_model_path;
  // A language code, or absent for detection.
  std::optional<std::string> language;
  std::optional<std::string> initial_prompt;
  int n_threads = 4;
  // The library's percentage, from the recogniser's own threads; may be empty.
  std::function<void(int)> progress;
  // Stops the computation early once set; the answer is then "#job-cancelled".
  const std::atomic<bool>* cancel = nullptr;
};

struct Recognition {
  std::vector<TranscriptSegment> words;  // seconds from the first sample
  std::string language;                  // detected or asked code, empty when the library gives none
};

// Errors: "couldn't load the speech model: Failed to create a new whisper context.",
// "#job-cancelled", "speech recognition failed: " + cause.
mirel_platform::Result<Recognition> recognize(std::span<const float> samples, const RecognizeRequest& request);

// The number of logical processors, at most 8; 4 when the system reports none.
int default_thread_count();

// Routes whisper.cpp's and ggml's log lines into the application log (targets
// "mirel_captions::whisper"); done once per process, later calls do nothing.
void install_log_hooks();

// The cause text of a failed transcription result code.
std::string recognition_failure(int code);

// The initial prompt for a language and an already trimmed prompt: "zh" leads with a fixed sentence.
std::optional<std::string> initial_prompt_for(const std::optional<std::string>& language,
                                              const std::optional<std::string>& prompt);

}  // namespace mirel_captions::whisper
