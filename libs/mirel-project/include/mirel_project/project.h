#pragma once
// The complete edit state of one take, stored as project.json.
//
// State: a plain value with no hidden parts; the open take's copy lives in the engine's Take, and
// every edit copies it out, changes it and writes it back. Data flows one way through this library:
// text -> load_project -> Project -> save_project -> text, each record by its JSON form
// (json_form.h, beside the record); the editor views (editor_views.h) are written from a Project
// for the page and never read back into one.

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
template <>
inline constexpr auto json_form<SourceInfo> = record_form<SourceInfo>("SourceInfo",
                                                                      required_key("path", &SourceInfo::path),
                                                                      required_key("width", &SourceInfo::width),
                                                                      required_key("height", &SourceInfo::height),
                                                                      required_key("fps", &SourceInfo::fps),
                                                                      required_key("duration", &SourceInfo::duration));

// Normalised to the captured area.
using CropRect = Rect;

enum class Aspect { Original, Widescreen, Vertical, Square, Portrait };
template <>
inline constexpr auto json_names<Aspect> = names_of("Original", "Widescreen", "Vertical", "Square", "Portrait");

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

template <>
inline constexpr auto json_form<Project> = record_form<Project>(
    "Project", required_key("schema", &Project::schema), required_key("source", &Project::source),
    required_key("zoom_config", &Project::zoom_config), required_key("zooms", &Project::zooms),
    optional_key("events", &Project::events), required_key("texts", &Project::texts),
    required_key("arrows", &Project::arrows), required_key("highlights", &Project::highlights),
    optional_key("strokes", &Project::strokes), required_in_array_key("trim", &Project::trim),
    required_key("speed_regions", &Project::speed_regions), optional_key("cuts", &Project::cuts),
    optional_key("show_clicks", &Project::show_clicks), optional_key("click_sound", &Project::click_sound),
    optional_key("key_taps", &Project::key_taps), optional_key("show_keys", &Project::show_keys),
    optional_key("crop", &Project::crop, "CropRect"), required_key("frame", &Project::frame),
    required_key("aspect", &Project::aspect), optional_key("audio", &Project::audio),
    optional_key("pointer_captured", &Project::pointer_captured), optional_key("cursor", &Project::cursor),
    optional_key("motion_blur", &Project::motion_blur), optional_key("camera", &Project::camera),
    optional_key("captions", &Project::captions), optional_key("caption_style", &Project::caption_style),
    optional_key("spotlight", &Project::spotlight));

}  // namespace mirel_project
