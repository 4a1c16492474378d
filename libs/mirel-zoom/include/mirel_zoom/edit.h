#pragma once
// Zoom segments of a take: the automatic plan from its recorded input, and the list operations the
// editor uses to insert and move segments by hand. Every segment placed here is at least 0.2 s long.

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "mirel_project/input_event.h"
#include "mirel_project/style.h"
#include "mirel_project/zoom.h"
#include "mirel_zoom/camera_path.h"

namespace mirel_project {
struct Project;
}

namespace mirel_zoom::edit {

inline constexpr double kMinSegment = 0.2;

// Segments from pairs of zoom marks and, with `auto_zoom_on_click`, from clusters of clicks and drag
// starts that last while activity continues near them. Every segment is Auto and Smooth with the
// config's amount and edge-snap ratio, cut at `duration`, and the list is sorted by start.
std::vector<mirel_project::ZoomKeyframe> plan_auto_zooms(std::span<const mirel_project::InputEvent> events,
                                                         double duration, const mirel_project::ZoomConfig& config);

struct TimedPoint {
  double t = 0.0;
  mirel_project::Point pos;
};

// What the automatic plan reads of a list of events, gathered in one pass over them; no setting of
// the plan changes it.
struct PlanEvents {
  bool ordered = true;  // every event's time at or after the one before
  size_t event_count = 0;
  std::vector<double> marks;       // zoom marks' times, in time order
  std::vector<TimedPoint> points;  // clicks and drag starts, in time order (stable)
  // Of time-ordered events only (the others are walked in full):
  std::vector<double> key_times;   // key presses
  std::vector<TimedPoint> nearby;  // every event with a position but a move: what may carry a cluster on
};

PlanEvents gather_plan_events(std::span<const mirel_project::InputEvent> events);

// plan_auto_zooms over the events `gathered` was gathered from: the same plan.
std::vector<mirel_project::ZoomKeyframe> plan_auto_zooms(const PlanEvents& gathered,
                                                         std::span<const mirel_project::InputEvent> events,
                                                         double duration, const mirel_project::ZoomConfig& config);

struct Insertion {
  bool inserted = false;
  size_t index = 0;  // where the segment went, or would have gone
};

// Fits the segment into the free room between its list neighbours at its start (its length cut to
// the room, its start pushed into it) and inserts it; refused when the room is under 0.2 s.
Insertion insert_zoom_segment(std::vector<mirel_project::ZoomKeyframe>& zooms, mirel_project::ZoomKeyframe segment);

// Moves segment `index` to [start, end] within its list neighbours (the last one's room ends at
// `limit`), keeping 0.2 s. False when `index` is not in the list or `limit` is under 0.2.
bool move_zoom_segment(std::vector<mirel_project::ZoomKeyframe>& zooms, size_t index, double start, double end,
                       double limit);

// "smooth", "snappy" or "slow", ignoring surrounding white space and ASCII case.
std::optional<mirel_project::ZoomStyle> parse_zoom_style(std::string_view text);

// The camera path of a project: its events and zoom segments over its source duration, sampled at
// its frame rate (at least 1 per second), with the springs of its zoom configuration.
CameraPath plan_project_camera_path(const mirel_project::Project& project);

// A project's pointer trail and what it was planned from. The events are named by their storage:
// no edit changes a take's events, undo and redo move them between documents, and another take
// plans its own trail.
struct ProjectPointerTrail {
  const mirel_project::InputEvent* events = nullptr;
  size_t event_count = 0;
  double duration = 0.0;
  double fps = 0.0;
  double hl_cursor = 0.0;
  PointerTrail trail;

  bool planned_from(const mirel_project::Project& project) const;
};

ProjectPointerTrail plan_project_pointer_trail(const mirel_project::Project& project);

// A project's plan events and the events they were gathered from, named by their storage as the
// pointer trail's are.
struct ProjectPlanEvents {
  const mirel_project::InputEvent* events = nullptr;
  PlanEvents gathered;

  bool gathered_from(const mirel_project::Project& project) const;
};

ProjectPlanEvents gather_project_plan_events(const mirel_project::Project& project);

// plan_project_camera_path over a trail planned from the project (the same samples), written into
// `reuse`'s sample storage.
CameraPath plan_project_camera_path(const mirel_project::Project& project, const ProjectPointerTrail& trail,
                                    CameraPath reuse = {});

}  // namespace mirel_zoom::edit
