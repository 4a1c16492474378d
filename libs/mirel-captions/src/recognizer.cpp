#include "mirel_captions/recognizer.h"

#include <whisper.h>

#include <climits>
#include <memory>
#include <mutex>
#include <thread>

#include "mirel_captions/transcript.h"
#include "mirel_platform/log.h"
#include "mirel_platform/utf8.h"

namespace mirel_captions::whisper {
namespace {

using mirel_platform::fail;
namespace log = mirel_platform::log;

constexpr std::string_view kLogTarget = "mirel_captions::whisper";
constexpr const char* kNoContext = "Failed to create a new whisper context.";
constexpr const char* kChinesePrompt = "以下是普通话的句子。";

// Library lines arrive in pieces (a level, then continuations); one line is sent per newline.
void forward_log(ggml_log_level level, const char* text, void*) {
  thread_local std::string pending;
  thread_local ggml_log_level pending_level = GGML_LOG_LEVEL_INFO;
  if (text == nullptr) return;
  if (level != GGML_LOG_LEVEL_CONT && pending.empty()) pending_level = level;
  pending.append(text);
  if (pending.empty() || pending.back() != '\n') return;
  pending.pop_back();
  log::Level ours = log::Level::Debug;
  switch (pending_level) {
    case GGML_LOG_LEVEL_ERROR:
      ours = log::Level::Error;
      break;
    case GGML_LOG_LEVEL_WARN:
      ours = log::Level::Warn;
      break;
    case GGML_LOG_LEVEL_DEBUG:
      ours = log::Level::Trace;
      break;
    default:  // the library's info lines are chatty: debug for us
      ours = log::Level::Debug;
      break;
  }
  if (static_cast<uint8_t>(ours) <= static_cast<uint8_t>(log::max_level())) {
    log::emit_dynamic(ours, kLogTarget, std::move(pending));
  }
  pending.clear();
}

struct ContextOwner {
  void operator()(whisper_context* ctx) const { whisper_free(ctx); }
};

struct CallbackData {
  const RecognizeRequest* request;
};

void on_progress(whisper_context*, whisper_state*, int percent, void* user) {
  const auto* data = static_cast<CallbackData*>(user);
  if (data->request->progress) data->request->progress(percent);
}

bool on_abort(void* user) {
  const auto* data = static_cast<CallbackData*>(user);
  return data->request->cancel != nullptr && data->request->cancel->load();
}

std::string lossy_utf8(const char* text) {
  const std::string_view view(text);
  if (mirel_platform::is_valid_utf8(view)) return std::string(view);
  std::string out;
  for (char32_t c : mirel_platform::decode_utf8_lossy(view)) mirel_platform::append_utf8(out, c);
  return out;
}

}  // namespace

void install_log_hooks() {
  static std::once_flag installed;
  std::call_once(installed, [] {
    whisper_log_set(forward_log, nullptr);
    ggml_log_set(forward_log, nullptr);
  });
}

int default_thread_count() {
  const unsigned hw = std::thread::hardware_concurrency();
  return hw == 0 ? 4 : static_cast<int>(std::min(hw, 8u));
}

std::string recognition_failure(int code) {
  // whisper_full's codes: -2 mel spectrogram, -6 encoder, -8 and -9 decoder; the rest (-1 voice
  // detection, -3 language, -4 decoders, -5 audio context, -7 cache) keep their number.
  switch (code) {
    case -2:
      return "Failed to calculate the spectrogram for some reason.";
    case -6:
      return "Failed to run the encoder.";
    case -8:
    case -9:
      return "Failed to run the decoder.";
    default:
      return "Generic whisper error. Varies depending on the function. Error code: " + std::to_string(code);
  }
}

std::optional<std::string> initial_prompt_for(const std::optional<std::string>& language,
                                              const std::optional<std::string>& prompt) {
  if (language == "zh") return prompt ? std::string(kChinesePrompt) + " " + *prompt : std::string(kChinesePrompt);
  return prompt;
}

mirel_platform::Result<Recognition> recognize(std::span<const float> samples, const RecognizeRequest& request) {
  install_log_hooks();
  if (samples.empty()) return fail("speech recognition failed: Input sample buffer was empty.");
  if (samples.size() > static_cast<size_t>(INT_MAX)) return fail("speech recognition failed: the audio is too long");

  whisper_context_params context_params = whisper_context_default_params();
  context_params.use_gpu = false;
  context_params.flash_attn = false;
  context_params.gpu_device = 0;
  context_params.dtw_token_timestamps = false;
  // The state whisper_full works on is made with the context: voice detection runs only there.
  std::unique_ptr<whisper_context, ContextOwner> ctx(
      whisper_init_from_file_with_params(request.model_path.c_str(), context_params));
  if (!ctx) return fail("couldn't load the speech model: {}", kNoContext);

  CallbackData data{&request};
  whisper_full_params params = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
  params.greedy.best_of = 1;
  params.n_threads = request.n_threads;
  params.language = request.language ? request.language->c_str() : "auto";
  params.initial_prompt = request.initial_prompt ? request.initial_prompt->c_str() : nullptr;
  params.token_timestamps = true;
  params.max_len = 1;
  params.split_on_word = true;
  params.suppress_nst = true;
  params.entropy_thold = 2.6f;
  params.print_special = false;
  params.print_progress = false;
  params.print_realtime = false;
  params.print_timestamps = false;
  params.vad = request.vad_model_path.has_value();
  params.vad_model_path = request.vad_model_path ? request.vad_model_path->c_str() : nullptr;
  params.progress_callback = on_progress;
  params.progress_callback_user_data = &data;
  params.abort_callback = on_abort;
  params.abort_callback_user_data = &data;

  const int result = whisper_full(ctx.get(), params, samples.data(), static_cast<int>(samples.size()));
  if (request.cancel != nullptr && request.cancel->load()) return fail("#job-cancelled");
  if (result != 0) return fail("speech recognition failed: {}", recognition_failure(result));

  Recognition recognition;
  const int n = whisper_full_n_segments(ctx.get());
  for (int i = 0; i < n; ++i) {
    const char* text = whisper_full_get_segment_text(ctx.get(), i);
    if (text == nullptr) continue;
    recognition.words.push_back(
        TranscriptSegment{lossy_utf8(text), static_cast<double>(whisper_full_get_segment_t0(ctx.get(), i)) / 100.0,
                          static_cast<double>(whisper_full_get_segment_t1(ctx.get(), i)) / 100.0});
  }
  const char* language = whisper_lang_str(whisper_full_lang_id(ctx.get()));
  recognition.language = language ? language : "";
  return recognition;
}

}  // namespace mirel_captions::whisper
