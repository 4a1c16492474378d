// The planned virtual camera of a take (centre and zoom per source time) and the spring step that
// drives it, shared with the live preview.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace mirel_zoom {

struct Vec2 {
  double x = 0.0;
  double y = 0.0;
};

// The spring settings of the project's zoom configuration (half-lives in seconds).
struct SpringConfig {
  double hl_zoom = 0.3;
  double hl_pan = 0.22;
  double hl_cursor = 0.12;
  double dead_zone = 0.1;
};

enum class ZoomStyle { Smooth, Snappy, Slow };

// The factor a segment's style applies to hl_zoom and hl_pan.
double style_factor(ZoomStyle style);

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

// One recorded pointer position (every input event but a key press carries one).
struct PathEvent {
  double t = 0.0;
  Vec2 pos;
  bool key_type = false;  // key presses have no position and are passed over
};

// One zoom segment of the project, [start, end) on the source timeline.
struct PathSegment {
  double start = 0.0;
  double end = 0.0;
  double amount = 2.0;
  bool manual = false;
  Vec2 pos{0.5, 0.5};  // Manual only
  double edge_snap_ratio = 0.0;
  ZoomStyle style = ZoomStyle::Smooth;
};

// One exact step of the pointer, zoom and centre springs; returns the new, clamped view.
CameraSample spring_step(CameraState& state, Vec2 pointer, const ZoomTarget& target, const SpringConfig& config,
                         double dt);

// Runs the springs over the whole take: ceil(duration x rate) + 1 samples at j / rate.
CameraPath plan_camera_path(std::span<const PathEvent> events, std::span<const PathSegment> zooms, double duration,
                            double fps, const SpringConfig& config);

// The camera at source time t, interpolated between samples; (0.5, 0.5, 1) without a path.
CameraSample camera_at(const CameraPath* path, double t);

}  // namespace mirel_zoom
