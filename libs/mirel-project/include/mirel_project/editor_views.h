#pragma once
// The compact JSON views of the open take that commands answer to the editor page, and the
// readers of the enumerated command arguments.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "mirel_platform/result.h"
#include "mirel_project/project.h"

namespace mirel_project {

// The editor's view of a take: what `clip_state` and `set_crop` answer.
struct ClipState {
  double duration = 0.0;
  std::optional<Trim> trim;
  std::vector<SpeedRegion> speed_regions;
  std::vector<Trim> cuts;
  std::vector<ZoomKeyframe> zooms;
  bool show_clicks = false;
  bool click_sound = false;
  bool show_keys = false;
  // The page reads the crop back from here after `set_crop` and on every reload.
  std::optional<CropRect> crop;
  FrameStyle frame;
  std::vector<AudioTrack> audio;
  std::optional<CursorStyle> cursor;
  bool pointer_captured = true;
  std::optional<CameraOverlay> camera;
  bool motion_blur = true;
  std::vector<Caption> captions;
  CaptionStyle caption_style;
  // The recording's size as captured, which the crop editor frames whatever the canvas's shape.
  std::uint32_t source_width = 0;
  std::uint32_t source_height = 0;
};

ClipState clip_state_of(const Project& project);

// "none" for a padding of 0 or less, "subtle" below 0.06, else "studio".
const char* frame_preset_name(double padding);

std::string write_clip_state(const ClipState& state);
std::string write_speed_list(const std::vector<SpeedRegion>& regions);
std::string write_cut_list(const std::vector<Trim>& cuts);
std::string write_zoom_list(const std::vector<ZoomKeyframe>& zooms);
std::string write_caption_list(const std::vector<Caption>& captions);
std::string write_audio_track_list(const std::vector<AudioTrack>& tracks);
std::string write_color_view(const Color& color);
std::string write_time_range_view(const TimeRange& range);
// {"texts", "arrows", "highlights", "strokes"}, each record in its document form.
std::string write_annotation_lists(const std::vector<TextAnnotation>& texts, const std::vector<ArrowAnnotation>& arrows,
                                   const std::vector<HighlightBox>& highlights,
                                   const std::vector<StrokeAnnotation>& strokes);

// Command arguments: a name, or a single-key object naming it with null content.
mirel_platform::Result<Aspect> read_aspect_arg(const nlohmann::json& value);
mirel_platform::Result<CameraShape> read_camera_shape_arg(const nlohmann::json& value);
mirel_platform::Result<CameraCorner> read_camera_corner_arg(const nlohmann::json& value);
mirel_platform::Result<CaptionPosition> read_caption_position_arg(const nlohmann::json& value);
// A Color: an object with r, g, b and a, or an array of the four.
mirel_platform::Result<Color> read_color_arg(const nlohmann::json& value);
// A colour of which only r, g and b count: an array of the three (alpha 1), or a Color.
mirel_platform::Result<Color> read_rgb_arg(const nlohmann::json& value);
// Records whose missing fields take the document's defaults.
mirel_platform::Result<CursorStyle> read_cursor_style_arg(const nlohmann::json& value);
mirel_platform::Result<CameraOverlay> read_camera_overlay_arg(const nlohmann::json& value);
mirel_platform::Result<CaptionStyle> read_caption_style_arg(const nlohmann::json& value);

}  // namespace mirel_project
