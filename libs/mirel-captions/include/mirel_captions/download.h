#pragma once
// Fetching a model file from the download server into the models folder.

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>

#include "mirel_captions/catalogue.h"

namespace mirel_captions {

struct DownloadOptions {
  // A PEM file of certificate authorities trusted instead of the system's (tests).
  std::filesystem::path ca_file;
  long connect_timeout_s = 20;
  // The longest wait for the next piece of data.
  long read_timeout_s = 60;
};

// What failed: the answer for the user, and a warning for the log when the failure is one
// (empty otherwise).
struct DownloadFailure {
  std::string answer;
  std::string warning;
};

// Called with the bytes written so far and the entry's size whenever the whole percent changes
// (the first piece always), on the downloading thread.
using DownloadProgress = std::function<void(uint64_t done, uint64_t total)>;

// Streams the entry's parts into "<file>.part", hashing and counting, and moves it onto
// final_path only when size and SHA-256 match. Downloads to one final path are serialised; a run
// that waited finds the file another run just finished and answers at once. The file on disk is
// hashed again before the move, and a body longer than the entry's size is cut off at once.
// Answers: "#captions-model-offline" (transport or HTTP 400-599), "#captions-model-damaged",
// "cancelled", "couldn't save the speech model: " + cause, "couldn't start the download: " + cause.
std::expected<void, DownloadFailure> download_model(const whisper::WhisperModel& model,
                                                    const std::filesystem::path& final_path,
                                                    const std::atomic<bool>& cancel, const DownloadProgress& progress,
                                                    const DownloadOptions& options = {});

}  // namespace mirel_captions
