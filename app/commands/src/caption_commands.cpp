// Wrappers of the caption commands.

#include "groups.h"

namespace tarno_lib::commands {
namespace {

void add_caption(Invoke&& call) {
  Reader in(call);
  auto engine = in.engine();
  double t = in.number("t");
  auto text = in.text("text");
  auto core = in.guard(engine);
  if (!core) return;
  answer(call, edit_not_built(*core, call.command, t, text));
}

void set_caption_text(Invoke&& call) {
  Reader in(call);
  auto engine = in.engine();
  uint32_t id = in.integer("id");
  auto text = in.text("text");
  auto core = in.guard(engine);
  if (!core) return;
  answer(call, edit_not_built(*core, call.command, id, text));
}

void delete_caption(Invoke&& call) {
  Reader in(call);
  auto engine = in.engine();
  uint32_t id = in.integer("id");
  auto core = in.guard(engine);
  if (!core) return;
  answer(call, edit_not_built(*core, call.command, id));
}

}  // namespace

std::span<const GroupEntry> caption_commands() {
  static constexpr GroupEntry kTable[] = {
      {"captions_models", not_available},    {"captions_status", not_available},
      {"generate_captions", not_available},  {"cancel_captions", not_available},
      {"add_caption", add_caption},          {"set_caption_text", set_caption_text},
      {"set_caption_range", not_available},  {"delete_caption", delete_caption},
      {"clear_captions", not_available},     {"set_caption_style", not_available},
      {"translate_captions", not_available}, {"export_srt", not_available},
  };
  return kTable;
}

}  // namespace tarno_lib::commands
