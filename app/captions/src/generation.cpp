#include "tarno_lib/captions/generation.h"

#include <algorithm>

#include "mirel_captions/chinese.h"
#include "mirel_captions/cpu.h"
#include "mirel_captions/download.h"
#include "mirel_captions/model_check.h"
#include "mirel_captions/recognizer.h"
#include "mirel_captions/speech_audio.h"
#include "mirel_desktop/app_handle.h"
#include "mirel_platform/log.h"
#include "mirel_platform/try.h"
#include "tarno_lib/audio/take_audio.h"
#include "tarno_lib/captions/models.h"
#include "tarno_lib/edits/undo_history.h"
#include "tarno_lib/engine/engine_core.h"

namespace tarno_lib::captions {

namespace whisper = mirel_captions::whisper;
using mirel_platform::fail_text;
using mirel_platform::Result;
using mirel_project::AudioTrack;
using mirel_project::Caption;

namespace {

constexpr std::string_view kLogTarget = "tarno_lib::captions";
constexpr std::string_view kSessionTarget = "tarno_lib::session";

// The file is there and is the catalogue's file; a damaged one is fetched again.
bool usable(const whisper::WhisperModel& model, const std::filesystem::path& path) {
  return whisper::model_present(path) && whisper::verify_model(path, model).has_value();
}

mirel_platform::Status fetch(mirel_desktop::AppHandle& app, const whisper::WhisperModel& model,
                             const std::filesystem::path& path, const std::atomic<bool>& cancel) {
  if (!whisper::deployed(model)) {
    MLOG_WARN(kLogTarget, "model download failed: no download server is configured for {}", model.id);
    return fail_text("#captions-model-offline");
  }
  auto done = mirel_captions::download_model(
      model, path, cancel,
      [&](uint64_t bytes, uint64_t total) { emit_captions_progress(app, "download", bytes, total); },
      model_source(app).download);
  if (!done) {
    if (!done.error().warning.empty()) MLOG_WARN(kLogTarget, "{}", done.error().warning);
    return fail_text(done.error().answer);
  }
  return {};
}

}  // namespace

std::optional<AudioTrack> caption_track(const std::vector<AudioTrack>& tracks) {
  for (const AudioTrack& track : tracks) {
    if (track.kind == mirel_project::AudioSource::mic) return track;
  }
  if (tracks.empty()) return std::nullopt;
  return tracks.front();
}

Result<CaptionsRun> begin_captions(EngineCore& core) {
  if (!whisper::cpu_supported()) return fail_text("#captions-unsupported");
  auto locked = core.take.lock();
  Take* take = locked.take();
  if (!take) return fail_text(kNoRecording);
  if (take->project.audio.empty()) return fail_text("#captions-no-audio-track");
  core.captions_cancel->store(false);
  return CaptionsRun{core.captions_cancel, locked.generation()};
}

std::optional<std::filesystem::path> ensure_vad_model(mirel_desktop::AppHandle& app, const std::atomic<bool>& cancel) {
  auto dir = models_dir(app);
  if (!dir) return std::nullopt;
  const whisper::WhisperModel& vad = model_source(app).catalogue->vad_model();
  const std::filesystem::path path = *dir / vad.file;
  if (usable(vad, path)) return path;
  if (!whisper::deployed(vad)) return std::nullopt;
  auto done = mirel_captions::download_model(
      vad, path, cancel, [&](uint64_t bytes, uint64_t total) { emit_captions_progress(app, "download", bytes, total); },
      model_source(app).download);
  if (!done) return std::nullopt;
  return path;
}

Result<std::vector<Caption>> generate_captions(mirel_desktop::AppHandle& app, EngineCore& core,
                                               std::optional<std::string> language, std::optional<std::string> model_id,
                                               std::optional<std::string> prompt) {
  auto run = TRY(begin_captions(core));
  const whisper::WhisperModel& model = model_source(app).catalogue->model_or_default(model_id);
  auto path = TRY(model_path(app, model));
  if (!usable(model, path)) {
    TRY(fetch(app, model, path, *run.cancel));
  }
  const int threads = model_source(app).recognizer_threads;
  TranscribeJob job{&app,
                    path,
                    std::move(language),
                    std::move(prompt),
                    ensure_vad_model(app, *run.cancel),
                    run.cancel,
                    run.generation,
                    threads > 0 ? threads : whisper::default_thread_count()};
  return transcribe_task(core, job);
}

Result<std::vector<Caption>> transcribe_task(EngineCore& core, const TranscribeJob& job) {
  auto folder = core.take_dir.get();
  if (!folder) return fail_text(kNoRecording);
  auto copied = core.take.copy([](const Take& take) { return caption_track(take.project.audio); });
  if (!copied || copied->generation != job.generation) return fail_text(kNoRecording);
  if (!copied->value) return fail_text("#captions-no-audio-track");
  const AudioTrack track = *copied->value;

  auto pcm = TRY(audio::load_track(*folder, track));
  std::vector<float> samples = whisper::to_mono_16k(pcm);
  pcm.samples = {};

  std::optional<std::string> language = job.language;
  if (language && (language->empty() || *language == "auto")) language.reset();
  std::optional<std::string> prompt;
  if (job.prompt) {
    const std::string_view trimmed = whisper::trim_white_space(*job.prompt);
    if (!trimmed.empty()) prompt = std::string(trimmed);
  }
  if (!whisper::cpu_supported()) return fail_text("Captions need a newer processor (with AVX2, most PCs from 2015 on)");
  const bool chinese_asked = language == "zh";

  whisper::RecognizeRequest request{job.model_path, job.vad_model_path, language,
                                    whisper::initial_prompt_for(language, prompt), job.threads};
  mirel_desktop::AppHandle* app = job.app;
  request.progress = [app](int percent) {
    if (app) emit_captions_progress(*app, "listen", static_cast<uint64_t>(std::clamp(percent, 0, 100)), 100);
  };
  request.cancel = job.cancel.get();
  auto recognition = TRY(whisper::recognize(samples, request));

  whisper::drop_silent_cues(recognition.words, samples);
  if (chinese_asked || recognition.language == "zh") {
    for (auto& word : recognition.words) {
      if (auto simplified = whisper::to_simplified(word.text)) word.text = std::move(*simplified);
    }
  }
  MLOG_INFO(kSessionTarget, "captions: {} words, language {}", recognition.words.size(), recognition.language);

  std::vector<Caption> captions =
      whisper::offset_transcript_segments(whisper::group_captions(recognition.words), track.offset);
  if (captions.empty()) return fail_text("#captions-no-speech");

  TRY(core.take.write_back(job.generation, [&](Take& take) {
    if (!take.undo) take.undo = std::make_shared<edits::UndoHistory>();
    take.undo->record("", edits::UndoHistory::checkpoint_of(take.project));
    take.project.captions = captions;
  }));
  return captions;
}

}  // namespace tarno_lib::captions
