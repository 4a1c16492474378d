#include "tarno_lib/captions/caption_edits.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "tarno_lib/edits/edit_frame.h"

namespace tarno_lib::captions {

using mirel_platform::fail_text;
using mirel_platform::Status;
using mirel_project::Caption;
using mirel_project::Project;

namespace {

mirel_project::Caption* find(Project& project, uint32_t id) {
  for (Caption& caption : project.captions) {
    if (caption.id == id) return &caption;
  }
  return nullptr;
}

void sort_by_start(std::vector<Caption>& captions) {
  if (captions.size() < 2) return;
  std::stable_sort(captions.begin(), captions.end(), [](const Caption& a, const Caption& b) {
    return std::strong_order(a.range.start, b.range.start) < 0;
  });
}

double take_duration(const Project& project) { return project.source.duration; }

}  // namespace

uint32_t add_caption(Project& project, double t, std::string text) {
  uint32_t id = 1;
  double limit = take_duration(project);
  bool later_found = false;
  for (const Caption& caption : project.captions) {
    id = std::max(id, caption.id + 1);
    if (caption.range.start > t + 0.2 && (!later_found || caption.range.start < limit)) {
      limit = caption.range.start;
      later_found = true;
    }
  }
  Caption caption;
  caption.id = id;
  caption.text = std::move(text);
  caption.range.start = t;
  caption.range.end = std::max(std::min(t + 2.0, limit), t + 0.2);
  project.captions.push_back(std::move(caption));
  sort_by_start(project.captions);
  return id;
}

Status set_caption_text(Project& project, uint32_t id, std::string text) {
  Caption* caption = find(project, id);
  if (!caption) return fail_text(kNoSuchCaption);
  caption->text = std::move(text);
  return {};
}

Status set_caption_range(Project& project, uint32_t id, double start, double end) {
  Caption* caption = find(project, id);
  if (!caption) return fail_text(kNoSuchCaption);
  const double d = take_duration(project);
  const double new_start = std::clamp(start, 0.0, std::max(d - 0.1, 0.0));
  const double new_end = std::clamp(end, new_start + 0.1, std::max(d, new_start + 0.1));
  caption->range = {new_start, new_end, 0.0, 0.0};
  sort_by_start(project.captions);
  return {};
}

Status delete_caption(Project& project, uint32_t id) {
  if (std::erase_if(project.captions, [id](const Caption& c) { return c.id == id; }) == 0) {
    return fail_text(kNoSuchCaption);
  }
  return {};
}

void clear_captions(Project& project) { project.captions.clear(); }

void set_caption_style(Project& project, mirel_project::CaptionStyle style) {
  style.size = std::clamp(style.size, 0.025f, 0.09f);
  project.caption_style = style;
}

mirel_platform::Result<uint32_t> add_caption(EngineCore& core, double t, std::string text) {
  return edits::run_edit(core, "", edits::CameraPathAfter::Kept, [&](Project& p) -> mirel_platform::Result<uint32_t> {
    return add_caption(p, t, std::move(text));
  });
}

Status set_caption_text(EngineCore& core, uint32_t id, std::string text) {
  return edits::run_edit(core, "caption-text-" + std::to_string(id), edits::CameraPathAfter::Kept,
                         [&](Project& p) { return set_caption_text(p, id, std::move(text)); });
}

Status set_caption_range(EngineCore& core, uint32_t id, double start, double end) {
  return edits::run_edit(core, "caption-range-" + std::to_string(id), edits::CameraPathAfter::Kept,
                         [&](Project& p) { return set_caption_range(p, id, start, end); });
}

Status delete_caption(EngineCore& core, uint32_t id) {
  return edits::run_edit(core, "", edits::CameraPathAfter::Kept, [&](Project& p) { return delete_caption(p, id); });
}

Status clear_captions(EngineCore& core) {
  return edits::run_edit(core, "", edits::CameraPathAfter::Kept, [](Project& p) -> Status {
    clear_captions(p);
    return {};
  });
}

Status set_caption_style(EngineCore& core, mirel_project::CaptionStyle style) {
  return edits::run_edit(core, "caption-style", edits::CameraPathAfter::Kept, [&](Project& p) -> Status {
    set_caption_style(p, style);
    return {};
  });
}

}  // namespace tarno_lib::captions
