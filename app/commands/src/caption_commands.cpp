// Wrappers of the caption commands.

#include "groups.h"
#include "mirel_desktop/answer.h"
#include "mirel_project/editor_views.h"
#include "tarno_lib/ai/translation.h"
#include "tarno_lib/captions/caption_edits.h"
#include "tarno_lib/captions/generation.h"
#include "tarno_lib/captions/models.h"
#include "tarno_lib/captions/srt_export.h"

namespace tarno_lib::commands {
namespace {

mirel_platform::Result<mirel_desktop::JsonText> as_json(mirel_platform::Result<std::string> text) {
  if (!text) return std::unexpected(text.error());
  return mirel_desktop::JsonText{std::move(*text)};
}

void captions_models(Invoke&& call) {
  Reader in(call);
  if (in.answer_failure()) return;
  answer(call, as_json(captions::captions_models(*call.app)));
}

void captions_status(Invoke&& call) {
  Reader in(call);
  auto model_id = in.optional_text("modelId");
  if (in.answer_failure()) return;
  answer(call, as_json(captions::captions_status(*call.app, model_id)));
}

void cancel_captions(EngineCore& core) { core.captions_cancel->store(true); }

// Runs on the job pool from start to end: the download and the recognition are long work.
void generate_captions(Invoke&& call) {
  Reader in(call);
  auto language = in.optional_text("language");
  auto model = in.optional_text("model");
  auto prompt = in.optional_text("prompt");
  if (in.answer_failure()) return;
  auto core = engine_guard(call);
  if (!core) return call.resolver.reject(core.error());
  auto captions = captions::generate_captions(*call.app, **core, language, model, prompt);
  if (!captions) return call.resolver.reject(captions.error());
  answer(call, mirel_platform::Result<mirel_desktop::JsonText>(
                   mirel_desktop::JsonText{mirel_project::write_caption_list(*captions)}));
}

auto export_srt(EngineCore& core, const std::string& path) { return as_save(path, captions::export_srt(core, path)); }

// The batches are requests one after the other: the job pool's work.
void translate_captions(Invoke&& call) {
  Reader in(call);
  auto engine = in.engine();
  auto target = in.text("target");
  auto config = ai_config(in);
  auto core = in.guard(engine);
  if (!core) return;
  auto runtime = runtime_of(call);
  if (!runtime) return call.resolver.reject(state_not_managed_text("runtime", call.command));
  runtime->spawn_blocking([core, config = std::move(*config), target, call = std::move(call)]() mutable {
    answer(call, ai::translate_captions(*core, config, target));
  });
}

}  // namespace

std::span<const GroupEntry> caption_commands() {
  using namespace arg;
  static constexpr GroupEntry kTable[] = {
      {"captions_models", captions_models},
      {"captions_status", captions_status},
      {"generate_captions", generate_captions},
      {"cancel_captions", edit<cancel_captions>},
      {"add_caption", edit<on_core(captions::add_caption), number<"t">, text<"text">>},
      {"set_caption_text", edit<on_core(captions::set_caption_text), integer<"id">, text<"text">>},
      {"set_caption_range", edit<on_core(captions::set_caption_range), integer<"id">, number<"start">, number<"end">>},
      {"delete_caption", edit<on_core(captions::delete_caption), integer<"id">>},
      {"clear_captions", edit<on_core(captions::clear_captions)>},
      {"set_caption_style",
       edit<on_core(captions::set_caption_style), value<"style", mirel_project::read_caption_style_arg>>},
      {"translate_captions", translate_captions},
      {"export_srt", edit<export_srt, text<"path">>},
  };
  return kTable;
}

}  // namespace tarno_lib::commands
