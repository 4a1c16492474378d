#pragma once
// The models folder of the application and the two catalogue commands' answers. They need no
// engine and answer while it starts.

#include <filesystem>
#include <optional>
#include <string>

#include "mirel_captions/catalogue.h"
#include "mirel_captions/download.h"
#include "mirel_platform/result.h"

namespace mirel_desktop {
class AppHandle;
}

namespace tarno_lib::captions {

// Where speech models come from. The application uses the build's deployment; tests manage one of
// their own in the application's state (a loopback server, a made-up catalogue).
struct ModelSource {
  const mirel_captions::whisper::Catalogue* catalogue = &mirel_captions::whisper::Catalogue::deployed();
  mirel_captions::DownloadOptions download;
  // Recogniser threads; 0 means the number of logical processors, at most 8.
  int recognizer_threads = 0;
};

// The managed ModelSource, else the deployed one.
const ModelSource& model_source(mirel_desktop::AppHandle& app);

// <local app data>/models; "no app data folder: " + cause.
mirel_platform::Result<std::filesystem::path> models_dir(mirel_desktop::AppHandle& app);
mirel_platform::Result<std::filesystem::path> model_path(mirel_desktop::AppHandle& app,
                                                         const mirel_captions::whisper::WhisperModel& model);

// A model is ready when it can be fetched and checked (the deployment knows it) and its file is
// present.
bool model_ready(const mirel_captions::whisper::WhisperModel& model, const std::filesystem::path& path);

// [{"id","bytes","ready"}] in catalogue order.
mirel_platform::Result<std::string> captions_models(mirel_desktop::AppHandle& app);
// {"supported","model_ready","model_bytes"} for the named model, else the default one.
mirel_platform::Result<std::string> captions_status(mirel_desktop::AppHandle& app,
                                                    const std::optional<std::string>& model_id);

// Emits "captions-progress" {step, done, total} to every page.
void emit_captions_progress(mirel_desktop::AppHandle& app, std::string_view step, uint64_t done, uint64_t total);

}  // namespace tarno_lib::captions
