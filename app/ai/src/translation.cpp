#include "tarno_lib/ai/translation.h"

#include <nlohmann/json.hpp>

#include "json_record.h"
#include "mirel_platform/try.h"
#include "tarno_lib/edits/edit_frame.h"

namespace tarno_lib::ai {

using mirel_platform::fail_text;
using mirel_platform::Result;

std::string translation_language(std::string_view target) {
  const std::string_view language = trim(target);
  return language.empty() || language == "auto" ? "English" : std::string(language);
}

std::string translation_prompt(std::string_view language, std::span<const TranscriptEntry> batch) {
  std::string prompt = "Translate each line into " + std::string(language) +
                       ". Keep the meaning, keep it short enough to read as a subtitle.\n"
                       "Reply ONLY with a JSON array of objects [{\"id\":number,\"text\":\"...\"},...] using the "
                       "same ids.\n\n";
  for (const auto& entry : batch) prompt += "[" + std::to_string(entry.id) + "] " + entry.text + "\n";
  return prompt;
}

Result<std::vector<Tr>> read_translations(std::string_view answer) {
  const auto found = extract_json(answer);
  if (!found) return fail_text(kBadResponse);
  nlohmann::json array;
  try {
    array = nlohmann::json::parse(*found);
  } catch (const nlohmann::json::exception&) {
    return fail_text(kBadResponse);
  }
  if (!array.is_array()) return fail_text(kBadResponse);
  std::vector<Tr> out;
  for (const auto& item : array) {
    auto record = JsonRecord::of(item, 2);
    const nlohmann::json* id = record ? record->field("id", 0) : nullptr;
    const nlohmann::json* text = record ? record->field("text", 1) : nullptr;
    if (!id || !text || !text->is_string()) return fail_text(kBadResponse);
    const bool integer = id->is_number_unsigned() || (id->is_number_integer() && id->get<int64_t>() >= 0);
    if (!integer || id->get<uint64_t>() > UINT32_MAX) return fail_text(kBadResponse);
    out.push_back({static_cast<uint32_t>(id->get<uint64_t>()), text->get<std::string>()});
  }
  return out;
}

Result<uint32_t> apply_translations(EngineCore& core, std::span<const Tr> translations, uint64_t generation) {
  return edits::run_edit_on(core, generation, "", edits::CameraPathAfter::Kept,
                            [&](mirel_project::Project& p) -> Result<uint32_t> {
                              uint32_t written = 0;
                              for (const auto& tr : translations) {
                                const std::string_view text = trim(tr.text);
                                if (text.empty()) continue;
                                for (auto& caption : p.captions) {
                                  if (caption.id != tr.id) continue;
                                  caption.translation = std::string(text);
                                  ++written;
                                  break;
                                }
                              }
                              return written;
                            });
}

Result<uint32_t> translate_captions(EngineCore& core, const AiConfig& config, std::string_view target,
                                    const ChatTimeouts& timeouts) {
  auto lines = TRY(transcript_lines(core));
  const std::vector<TranscriptEntry>& entries = lines.value;
  if (entries.empty()) return fail_text(kNoCaptions);
  const std::string language = translation_language(target);

  std::vector<Tr> collected;
  for (size_t first = 0; first < entries.size(); first += kTranslationBatch) {
    const auto batch = std::span(entries).subspan(first, std::min(kTranslationBatch, entries.size() - first));
    auto answer = TRY(chat_completion(config, "You are a subtitle translator. You reply with JSON only, no prose.",
                                      translation_prompt(language, batch), 3000, timeouts));
    auto read = TRY(read_translations(answer));
    collected.insert(collected.end(), std::make_move_iterator(read.begin()), std::make_move_iterator(read.end()));
  }
  return apply_translations(core, collected, lines.generation);
}

}  // namespace tarno_lib::ai
