#include "tarno_lib/edits/zoom_edits.h"

#include <algorithm>

#include "mirel_zoom/edit.h"

namespace tarno_lib::edits {

using mirel_platform::fail_text;
using mirel_platform::Status;
using mirel_project::Project;
using mirel_project::ZoomKeyframe;
using mirel_project::ZoomMode;

namespace {

constexpr double kMinLength = mirel_zoom::edit::kMinSegment;

Status no_such_segment() { return fail_text("no such zoom segment"); }

double clamp01(double v) { return std::min(std::max(v, 0.0), 1.0); }

}  // namespace

Status add_zoom(Project& p, double t, const ZoomMode& mode, std::optional<double> amount) {
  const double d = p.source.duration;
  ZoomKeyframe z;
  z.start = std::min(std::max(d - kMinLength, 0.0), std::max(t, 0.0));
  z.end = std::min(std::max(d, z.start + kMinLength), std::max(z.start + kMinLength, z.start + 2.0));
  z.amount = amount ? *amount : p.zoom_config.amount > 1.05 ? p.zoom_config.amount : 1.8;
  z.mode = mode;
  z.edge_snap_ratio = p.zoom_config.edge_snap_ratio;
  z.style = mirel_project::ZoomStyle::Smooth;
  if (!mirel_zoom::edit::insert_zoom_segment(p.zooms, z).inserted) return fail_text("no room for a zoom segment here");
  return {};
}

Status update_zoom(Project& p, size_t index, double start, double end, double amount) {
  if (!mirel_zoom::edit::move_zoom_segment(p.zooms, index, start, end, p.source.duration)) return no_such_segment();
  p.zooms[index].amount = std::min(std::max(amount, 1.1), 4.0);
  std::stable_sort(p.zooms.begin(), p.zooms.end(),
                   [](const ZoomKeyframe& a, const ZoomKeyframe& b) { return a.start < b.start; });
  return {};
}

Status set_zoom_focus(Project& p, size_t index, ZoomMode focus) {
  if (index >= p.zooms.size()) return no_such_segment();
  if (auto* m = std::get_if<ZoomMode::Manual>(&focus.value)) m->pos = {clamp01(m->pos.x), clamp01(m->pos.y)};
  p.zooms[index].mode = focus;
  return {};
}

Status set_zoom_style(Project& p, size_t index, mirel_project::ZoomStyle style) {
  if (index >= p.zooms.size()) return no_such_segment();
  p.zooms[index].style = style;
  return {};
}

Status delete_zoom(Project& p, size_t index) {
  if (index >= p.zooms.size()) return no_such_segment();
  p.zooms.erase(p.zooms.begin() + static_cast<std::ptrdiff_t>(index));
  return {};
}

void plan_zoom_auto(Project& p, double amount) {
  plan_zoom_auto(p, mirel_zoom::edit::gather_plan_events(p.events), amount);
}

void plan_zoom_auto(Project& p, const mirel_zoom::edit::PlanEvents& gathered, double amount) {
  mirel_project::ZoomConfig config = p.zoom_config;
  config.amount = std::min(std::max(amount, 1.2), 4.0);
  config.auto_zoom_on_click = true;
  p.zooms = mirel_zoom::edit::plan_auto_zooms(gathered, p.events, p.source.duration, config);
  p.zoom_config = config;
}

}  // namespace tarno_lib::edits
