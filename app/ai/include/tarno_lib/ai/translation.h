#pragma once
// Caption translation: the captions go to the chat-completions service in batches of 30 numbered
// lines; the answers are written back by caption id in one undo step, and only into the take the
// translation started on.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mirel_platform/result.h"
#include "tarno_lib/ai/ai_client.h"
#include "tarno_lib/ai/transcript.h"
#include "tarno_lib/engine/engine_core.h"

namespace tarno_lib::ai {

inline constexpr size_t kTranslationBatch = 30;

// One line of the model's answer: {"id": u32, "text": "..."} or [id, text].
struct Tr {
  uint32_t id = 0;
  std::string text;
  bool operator==(const Tr&) const = default;
};

// The target trimmed; "English" for "" and "auto".
std::string translation_language(std::string_view target);
std::string translation_prompt(std::string_view language, std::span<const TranscriptEntry> batch);
// The JSON array of Tr records in a model's answer; "#ai-bad-response" for anything else.
mirel_platform::Result<std::vector<Tr>> read_translations(std::string_view answer);

// Engine::apply_translations on the take of `generation`: one unlabelled undo step, then each
// record's trimmed non-blank text into the first caption of its id. The count written (a caption
// named twice counts twice); "#no-recording" when that take is gone.
mirel_platform::Result<uint32_t> apply_translations(EngineCore& core, std::span<const Tr> translations,
                                                    uint64_t generation);

// The command translate_captions after the settings and the Engine guard. All or nothing: a failed
// batch changes no caption. Blocking (one request after the other): run it on the job pool.
mirel_platform::Result<uint32_t> translate_captions(EngineCore& core, const AiConfig& config, std::string_view target,
                                                    const ChatTimeouts& timeouts = {});

}  // namespace tarno_lib::ai
