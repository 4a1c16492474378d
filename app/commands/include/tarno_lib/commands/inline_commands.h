#pragma once
// The nine commands answered inside the dispatcher.

#include "mirel_desktop/invoke.h"

namespace tarno_lib::commands {

void add_box(mirel_desktop::Invoke&& call);
void add_text(mirel_desktop::Invoke&& call);
void add_arrow(mirel_desktop::Invoke&& call);
void add_caption(mirel_desktop::Invoke&& call);
void delete_caption(mirel_desktop::Invoke&& call);
void set_caption_text(mirel_desktop::Invoke&& call);
void set_annotation_opacity(mirel_desktop::Invoke&& call);
void update_annotation_range(mirel_desktop::Invoke&& call);
void copy_export_to_clipboard(mirel_desktop::Invoke&& call);

// Commands of the shell that use only the managed states.
void set_region(mirel_desktop::Invoke&& call);
void cancel_export(mirel_desktop::Invoke&& call);

}  // namespace tarno_lib::commands
