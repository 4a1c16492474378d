#pragma once
// The complete edit state of one take, stored as project.json.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mirel_project/annotations.h"
#include "mirel_project/input_event.h"
#include "mirel_project/media.h"
#include "mirel_project/style.h"
#include "mirel_project/timeline.h"
#include "mirel_project/zoom.h"

namespace mirel_project {

inline constexpr std::uint32_t kCurrentSchema = 2;

struct SourceInfo {
  std::string path;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  double fps = 0.0;
  double duration = 0.0;
  bool operator==(const SourceInfo&) const = default;
};

// Normalised to the captured area.
using CropRect = Rect;

enum class Aspect { Original, Widescreen, Vertical, Square, Portrait };

// Fields in the order of the document's keys.
struct Project {
  std::uint32_t schema = kCurrentSchema;
  SourceInfo source;
  ZoomConfig zoom_config;
  std::vector<ZoomKeyframe> zooms;
  std::vector<InputEvent> events;
  std::vector<TextAnnotation> texts;
  std::vector<ArrowAnnotation> arrows;
  std::vector<HighlightBox> highlights;
  std::vector<StrokeAnnotation> strokes;
  std::optional<Trim> trim;
  std::vector<SpeedRegion> speed_regions;
  std::vector<Trim> cuts;
  bool show_clicks = false;
  bool click_sound = false;
  std::vector<KeyTap> key_taps;
  bool show_keys = false;
  std::optional<CropRect> crop;
  FrameStyle frame;
  Aspect aspect = Aspect::Original;
  std::vector<AudioTrack> audio;
  bool pointer_captured = true;
  std::optional<CursorStyle> cursor;
  bool motion_blur = true;
  std::optional<CameraOverlay> camera;
  std::vector<Caption> captions;
  CaptionStyle caption_style;
  bool spotlight = false;
  bool operator==(const Project&) const = default;
};

}  // namespace mirel_project
