// Wrappers of the caption commands.

#include "groups.h"
#include "mirel_desktop/answer.h"
#include "mirel_platform/try.h"
#include "mirel_project/editor_views.h"
#include "tarno_lib/ai/translation.h"
#include "tarno_lib/captions/caption_edits.h"
#include "tarno_lib/captions/generation.h"
#include "tarno_lib/captions/models.h"
#include "tarno_lib/captions/srt_export.h"

namespace tarno_lib::commands {
namespace {

using mirel_desktop::AppHandle;
using mirel_desktop::JsonText;
using mirel_platform::Result;

Result<JsonText> captions_models(AppHandle* app) { return JsonText{TRY(captions::captions_models(*app))}; }

Result<JsonText> captions_status(std::optional<std::string> model_id, AppHandle* app) {
  return JsonText{TRY(captions::captions_status(*app, model_id))};
}

void cancel_captions(EngineCore& core) { core.captions_cancel->store(true); }

// The download and the recognition are long work: the command runs on the job pool from start to end.
Result<JsonText> generate_captions(EngineCore& core, AppHandle* app, std::optional<std::string> language,
                                   std::optional<std::string> model, std::optional<std::string> prompt) {
  return json_text(captions::generate_captions(*app, core, language, model, prompt), mirel_project::write_caption_list);
}

auto export_srt(EngineCore& core, const std::string& path) { return as_save(path, captions::export_srt(core, path)); }

// The batches are requests one after the other: the job pool's work.
Result<uint32_t> translate_captions(EngineCore& core, const std::string& target, const ai::AiConfig& config) {
  return ai::translate_captions(core, config, target);
}

}  // namespace

std::span<const GroupEntry> caption_commands() {
  using namespace arg;
  static constexpr GroupEntry kTable[] = {
      {"captions_models", without_engine<captions_models, app>},
      {"captions_status", without_engine<captions_status, optional_text<"modelId">, app>},
      {"generate_captions",
       edit<generate_captions, app, optional_text<"language">, optional_text<"model">, optional_text<"prompt">>},
      {"cancel_captions", edit<cancel_captions>},
      {"add_caption", edit<on_core(captions::add_caption), number<"t">, text<"text">>},
      {"set_caption_text", edit<on_core(captions::set_caption_text), integer<"id">, text<"text">>},
      {"set_caption_range", edit<on_core(captions::set_caption_range), integer<"id">, number<"start">, number<"end">>},
      {"delete_caption", edit<on_core(captions::delete_caption), integer<"id">>},
      {"clear_captions", edit<on_core(captions::clear_captions)>},
      {"set_caption_style",
       edit<on_core(captions::set_caption_style), value<"style", mirel_project::read_caption_style_arg>>},
      {"translate_captions", edit_on_job_pool<translate_captions, text<"target">, ai_settings>},
      {"export_srt", edit<export_srt, text<"path">>},
  };
  return kTable;
}

}  // namespace tarno_lib::commands
