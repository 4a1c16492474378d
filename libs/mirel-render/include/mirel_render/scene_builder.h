// Builds the Scene of one output frame from a take's project and camera path. Pure; cannot fail.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "mirel_project/project.h"
#include "mirel_render/scene.h"

namespace mirel_zoom {
struct CameraPath;
}

namespace mirel_render {

struct FrameLayout {
  Vec2 src_min;
  Vec2 src_size;
  Vec2 dst_min;
  Vec2 dst_size;
  double corner_radius = 0.0;
};

// The visible source window for a camera sample, and where the framed screen sits on the output.
FrameLayout frame_layout(uint32_t width, uint32_t height, const mirel_project::FrameStyle& frame, double center_x,
                         double center_y, double zoom, const std::optional<mirel_project::CropRect>& crop,
                         mirel_project::Aspect aspect, double crop_width, double crop_height);

// Opacity of a timed item at t: 0 outside [start, end), ramps over fade_in and fade_out.
double range_opacity(const mirel_project::TimeRange& range, double t);

// t is on the source timeline; path may be null (the centred, unzoomed window). The project's events
// are in time order.
Scene build_scene(const mirel_project::Project& project, const mirel_zoom::CameraPath* path, uint32_t width,
                  uint32_t height, double t);
// The same with the input events given apart from the project (whose own are then not read).
Scene build_scene(const mirel_project::Project& project, std::span<const mirel_project::InputEvent> events,
                  const mirel_zoom::CameraPath* path, uint32_t width, uint32_t height, double t);

}  // namespace mirel_render
