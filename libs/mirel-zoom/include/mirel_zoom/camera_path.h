// The planned virtual camera of a take (centre and zoom per source time) and the spring step that
// drives it, shared with the live preview.
#pragma once

#include <span>
#include <vector>

#include "mirel_project/input_event.h"
#include "mirel_project/style.h"
#include "mirel_project/zoom.h"

namespace mirel_zoom {

using Vec2 = mirel_project::Point;

// What the camera aims at for one step.
struct ZoomTarget {
  enum class Kind { None, Auto, Manual };
  Kind kind = Kind::None;
  double amount = 1.0;
  double edge_snap_ratio = 0.0;  // Auto only
  Vec2 pos;                      // Manual only

  static ZoomTarget none() { return {}; }
  static ZoomTarget automatic(double amount, double edge_snap_ratio) {
    return {Kind::Auto, amount, edge_snap_ratio, {}};
  }
  static ZoomTarget manual(double amount, Vec2 pos) { return {Kind::Manual, amount, 0.0, pos}; }
};

// The state of the three springs between steps.
struct CameraState {
  Vec2 smooth_pointer{0.5, 0.5};
  Vec2 smooth_pointer_velocity;
  Vec2 center{0.5, 0.5};
  Vec2 center_velocity;
  Vec2 held_target{0.5, 0.5};
  double zoom = 1.0;
  double zoom_velocity = 0.0;
};

struct CameraSample {
  double x = 0.5;
  double y = 0.5;
  double zoom = 1.0;
};

struct CameraPath {
  std::vector<CameraSample> samples;
  double rate = 1.0;  // samples per second, at least 1
};

// One exact step of the pointer, zoom and centre springs; returns the new, clamped view. Of the
// configuration only the half-lives and the dead zone are read.
CameraSample spring_step(CameraState& state, Vec2 pointer, const ZoomTarget& target,
                         const mirel_project::ZoomConfig& config, double dt);

// Runs the springs over the whole take: ceil(duration x rate) + 1 samples at j / rate. The pointer
// follows every event but a key press; the first segment in list order holding a sample's time aims
// the camera.
CameraPath plan_camera_path(std::span<const mirel_project::InputEvent> events,
                            std::span<const mirel_project::ZoomKeyframe> zooms, double duration, double fps,
                            const mirel_project::ZoomConfig& config);

// The pointer spring of a path on its own: the smoothed pointer after each sample's step. No zoom
// segment and no other spring feeds it, so a take plans it once for its events and every later plan
// of its camera reuses it.
struct PointerTrail {
  double rate = 1.0;
  double hl_cursor = 0.0;
  std::vector<Vec2> smoothed;  // one per sample
};

PointerTrail plan_pointer_trail(std::span<const mirel_project::InputEvent> events, double duration, double fps,
                                double hl_cursor);

// plan_camera_path over a trail planned with the same events, duration, fps and hl_cursor: the same
// samples, bit for bit, for the springs' share without the pointer's. The path is written into
// `reuse`'s sample storage (an earlier path of the take, whose pages are already there).
CameraPath plan_camera_path(const PointerTrail& trail, std::span<const mirel_project::ZoomKeyframe> zooms,
                            const mirel_project::ZoomConfig& config, CameraPath reuse = {});

// The camera at source time t, interpolated between samples; (0.5, 0.5, 1) without a path.
CameraSample camera_at(const CameraPath* path, double t);

}  // namespace mirel_zoom
