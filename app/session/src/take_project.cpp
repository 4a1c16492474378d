#include "tarno_lib/session/take_project.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>

#include <nlohmann/json.hpp>

#include "mirel_input/zoom_marks.h"
#include "mirel_zoom/edit.h"

namespace tarno_lib::session {

using mirel_input::RawInputEvent;
using mirel_project::InputEvent;
using mirel_project::Point;
using ScreenRect = mirel_platform::Rect<int32_t>;

namespace {

constexpr double kMarkNearSeconds = 0.3;
constexpr double kRepeatTapSeconds = 0.5;
constexpr double kShortestCutSeconds = 0.05;

double seconds_since(int64_t tick, int64_t start_tick, int64_t frequency) {
  const double divisor = frequency < 2 ? 1.0 : double(frequency);
  return double(tick - start_tick) / divisor;
}

Point normalise(int32_t x, int32_t y, const ScreenRect& rect) {
  return {double(int64_t(x) - rect.x) / double(std::max(rect.w, 1)),
          double(int64_t(y) - rect.y) / double(std::max(rect.h, 1))};
}

bool is_shift(uint16_t vk) { return vk == 16 || vk == 160 || vk == 161; }
bool is_ctrl(uint16_t vk) { return vk == 17 || vk == 162 || vk == 163; }
bool is_alt(uint16_t vk) { return vk == 18 || vk == 164 || vk == 165; }
bool is_win(uint16_t vk) { return vk == 91 || vk == 92; }

// The keys that show a tap without Ctrl, Alt or Win.
bool shows_bare(uint16_t vk) {
  return vk == 9 || vk == 13 || vk == 27 || vk == 46 || (vk >= 37 && vk <= 40) || (vk >= 112 && vk <= 123);
}

}  // namespace

mirel_project::FrameStyle initial_frame_style() {
  mirel_project::FrameStyle style;
  style.background.value = mirel_project::Background::Solid{{0, 0, 0, 1}};
  style.padding = 0.0;
  style.corner_radius = 0.0;
  style.shadow.offset = {0.0, 0.012};
  style.shadow.blur = 0.03;
  style.shadow.color = {0, 0, 0, 1};
  style.shadow.strength = 0.0;
  return style;
}

namespace {

void apply_common(mirel_project::Project& project, const ProjectDefaults& defaults, bool pointer_shown,
                  bool smooth_pointer) {
  project.show_clicks = defaults.show_clicks;
  project.show_keys = defaults.show_keys;
  project.frame = defaults.frame;
  project.pointer_captured = pointer_shown;
  if (smooth_pointer) {
    project.cursor = mirel_project::CursorStyle{.size = 1.5f, .smoothing = 0.05f, .hide_idle = false};
  } else {
    project.cursor.reset();
  }
}

}  // namespace

mirel_project::Project first_project(const CaptureGeometry& geometry, const ProjectDefaults& defaults,
                                     bool pointer_shown, bool smooth_pointer) {
  mirel_project::Project project;
  if (geometry.region) {
    project.source.width = uint32_t(std::max(geometry.region->w, 0));
    project.source.height = uint32_t(std::max(geometry.region->h, 0));
  }
  apply_common(project, defaults, pointer_shown, smooth_pointer);
  return project;
}

ScreenRect capture_rect(const CaptureGeometry& geometry, uint32_t first_width, uint32_t first_height) {
  auto clamp_size = [](uint32_t v) { return int32_t(std::min<uint32_t>(v, INT32_MAX)); };
  if (geometry.region) {
    return {int32_t(int64_t(geometry.origin_x) + geometry.region->x),
            int32_t(int64_t(geometry.origin_y) + geometry.region->y), geometry.region->w, geometry.region->h};
  }
  return {geometry.origin_x, geometry.origin_y, clamp_size(first_width), clamp_size(first_height)};
}

std::vector<InputEvent> convert_events(const std::vector<RawInputEvent>& raw, const ScreenRect& rect,
                                       int64_t start_tick, int64_t frequency) {
  std::vector<InputEvent> events;
  events.reserve(raw.size());
  for (const RawInputEvent& e : raw) {
    const double t = seconds_since(e.timestamp, start_tick, frequency);
    switch (e.kind) {
      case mirel_input::kRawMove:
        events.push_back({InputEvent::Move{t, normalise(e.x, e.y, rect)}});
        break;
      case mirel_input::kRawButtonDown: {
        static constexpr mirel_project::MouseButton kButtons[] = {
            mirel_project::MouseButton::Left, mirel_project::MouseButton::Right, mirel_project::MouseButton::Middle,
            mirel_project::MouseButton::Other};
        events.push_back({InputEvent::Click{t, normalise(e.x, e.y, rect), kButtons[std::min<uint8_t>(e.button, 3)]}});
        break;
      }
      case mirel_input::kRawWheel:
        events.push_back({InputEvent::Scroll{t, normalise(e.x, e.y, rect), double(e.wheel_delta)}});
        break;
      case mirel_input::kRawKeyDown:
        events.push_back({InputEvent::KeyType{t}});
        break;
      default:
        break;
    }
  }
  return events;
}

std::optional<std::string> key_label(uint16_t vk) {
  if (vk >= 48 && vk <= 57) return std::string(1, char(vk));
  if (vk >= 65 && vk <= 90) return std::string(1, char(vk));
  if (vk >= 112 && vk <= 123) return "F" + std::to_string(vk - 111);
  switch (vk) {
    case 8:
      return "Backspace";
    case 9:
      return "Tab";
    case 13:
      return "Enter";
    case 27:
      return "Esc";
    case 32:
      return "Space";
    case 33:
      return "PgUp";
    case 34:
      return "PgDn";
    case 35:
      return "End";
    case 36:
      return "Home";
    case 37:
      return "\u2190";
    case 38:
      return "\u2191";
    case 39:
      return "\u2192";
    case 40:
      return "\u2193";
    case 45:
      return "Ins";
    case 46:
      return "Del";
    case 187:
      return "+";
    case 188:
      return ",";
    case 189:
      return "-";
    case 190:
      return ".";
    case 191:
      return "/";
    case 192:
      return "`";
    default:
      return std::nullopt;
  }
}

std::vector<mirel_project::KeyTap> key_taps(const std::vector<RawInputEvent>& raw, int64_t start_tick,
                                            int64_t frequency, double duration) {
  std::vector<mirel_project::KeyTap> taps;
  bool shift = false, ctrl = false, alt = false, win = false;
  for (const RawInputEvent& e : raw) {
    if (e.kind != mirel_input::kRawKeyDown && e.kind != mirel_input::kRawKeyUp) continue;
    const bool down = e.kind == mirel_input::kRawKeyDown;
    if (is_shift(e.vk)) {
      shift = down;
    } else if (is_ctrl(e.vk)) {
      ctrl = down;
    } else if (is_alt(e.vk)) {
      alt = down;
    } else if (is_win(e.vk)) {
      win = down;
    } else if (down) {
      const double t = seconds_since(e.timestamp, start_tick, frequency);
      if (t < 0 || t > duration) continue;
      std::optional<std::string> label = key_label(e.vk);
      if (!label) continue;
      if (ctrl && shift && (e.vk == 88 || e.vk == 90)) continue;
      if (ctrl || alt || win) {
        std::string prefix;
        if (win) prefix += "Win+";
        if (ctrl) prefix += "Ctrl+";
        if (alt) prefix += "Alt+";
        if (shift) prefix += "Shift+";
        label = prefix + *label;
      } else if (!shows_bare(e.vk)) {
        continue;
      }
      if (!taps.empty() && taps.back().label == *label && t - taps.back().t < kRepeatTapSeconds) continue;
      taps.push_back({t, std::move(*label)});
    }
  }
  return taps;
}

std::vector<mirel_project::Trim> pause_cuts(const std::vector<PauseInterval>& pauses, int64_t start_tick,
                                            int64_t frequency, double duration) {
  std::vector<mirel_project::Trim> cuts;
  for (const PauseInterval& pause : pauses) {
    const double start = std::max(seconds_since(pause.start_tick, start_tick, frequency), 0.0);
    const double end =
        pause.end_tick ? std::min(seconds_since(*pause.end_tick, start_tick, frequency), duration) : duration;
    if (end - start > kShortestCutSeconds) cuts.push_back({start, end});
  }
  std::stable_sort(cuts.begin(), cuts.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
  return cuts;
}

std::string pauses_json(const std::vector<PauseInterval>& pauses) {
  nlohmann::json list = nlohmann::json::array();
  for (const PauseInterval& pause : pauses)
    list.push_back({pause.start_tick, pause.end_tick ? nlohmann::json(*pause.end_tick) : nlohmann::json(nullptr)});
  return nlohmann::json{{"pauses", std::move(list)}}.dump();
}

std::optional<std::vector<PauseInterval>> parse_pauses(std::string_view text) {
  const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
  if (!json.is_object() || !json.contains("pauses") || !json["pauses"].is_array()) return std::nullopt;
  std::vector<PauseInterval> pauses;
  for (const nlohmann::json& item : json["pauses"]) {
    if (!item.is_array() || item.size() != 2 || !item[0].is_number_integer()) return std::nullopt;
    PauseInterval pause{.start_tick = item[0].get<int64_t>()};
    if (item[1].is_number_integer()) {
      pause.end_tick = item[1].get<int64_t>();
    } else if (!item[1].is_null()) {
      return std::nullopt;
    }
    pauses.push_back(pause);
  }
  return pauses;
}

mirel_project::CameraCorner quietest_corner(const std::vector<InputEvent>& events) {
  // top-left, top-right, bottom-left, bottom-right
  std::array<double, 4> weight{};
  for (const InputEvent& event : events) {
    double w = 0.0;
    if (std::holds_alternative<InputEvent::Click>(event.value)) {
      w = 3.0;
    } else if (std::holds_alternative<InputEvent::DragStart>(event.value)) {
      w = 2.0;
    } else if (std::holds_alternative<InputEvent::Scroll>(event.value) ||
               std::holds_alternative<InputEvent::ZoomMark>(event.value)) {
      w = 1.0;
    }
    if (w == 0.0) continue;
    const Point pos = *event.pos();
    weight[(pos.y >= 0.5 ? 2 : 0) + (pos.x >= 0.5 ? 1 : 0)] += w;
  }
  static constexpr mirel_project::CameraCorner kCorners[] = {
      mirel_project::CameraCorner::top_left, mirel_project::CameraCorner::top_right,
      mirel_project::CameraCorner::bottom_left, mirel_project::CameraCorner::bottom_right};
  size_t best = 0;
  for (size_t i = 1; i < 4; ++i) {
    if (weight[i] < weight[best]) best = i;
  }
  return kCorners[best];
}

FinishedTake build_finished_project(const TakeMaterial& m) {
  const ScreenRect rect = capture_rect(m.geometry, m.first_width, m.first_height);
  // What was done on the program's own windows (the stop bar, the teleprompter), which the take's
  // picture leaves out, makes no click ring, zoom or key chip: the Stop button's press zoomed into
  // empty desktop.
  std::vector<mirel_input::RawInputEvent> shown;
  std::copy_if(m.raw_events.begin(), m.raw_events.end(), std::back_inserter(shown),
               [](const mirel_input::RawInputEvent& e) { return !e.own_window; });
  std::vector<InputEvent> events = convert_events(shown, rect, m.start_tick, m.frequency);

  // Zoom marks: those the input hooks saw, then the zoom-key thread's presses that no hook mark is near.
  std::vector<double> hook_marks;
  for (const mirel_input::ZoomMarkAt& mark :
       mirel_input::derive_zoom_marks(m.raw_events, rect, m.start_tick, m.frequency)) {
    hook_marks.push_back(mark.t);
    events.push_back({InputEvent::ZoomMark{mark.t, {mark.x, mark.y}}});
  }
  for (const MarkerPress& press : m.marker_presses) {
    const double t = seconds_since(press.time, m.start_tick, m.frequency);
    if (t < 0 || t > m.duration) continue;
    const bool near_hook_mark = std::any_of(hook_marks.begin(), hook_marks.end(),
                                            [&](double mark) { return std::abs(mark - t) < kMarkNearSeconds; });
    if (near_hook_mark) continue;
    Point pos = normalise(press.x, press.y, rect);
    pos = {std::clamp(pos.x, 0.0, 1.0), std::clamp(pos.y, 0.0, 1.0)};
    events.push_back({InputEvent::ZoomMark{t, pos}});
  }
  std::stable_sort(events.begin(), events.end(),
                   [](const InputEvent& a, const InputEvent& b) { return std::strong_order(a.t(), b.t()) < 0; });

  FinishedTake take;
  mirel_project::Project& project = take.project;
  const double fps = m.duration > 0 ? double(m.frames) / m.duration : 60.0;
  project.source = {"", m.first_width, m.first_height, fps, m.duration};
  project.zoom_config = mirel_project::ZoomConfig{};
  project.zoom_config.amount = m.zoom_amount;
  project.zooms = mirel_zoom::edit::plan_auto_zooms(events, m.duration, project.zoom_config);
  take.camera_path =
      mirel_zoom::plan_camera_path(events, project.zooms, m.duration, std::max(fps, 1.0), project.zoom_config);
  take.zooms = project.zooms.size();
  project.key_taps = key_taps(shown, m.start_tick, m.frequency, m.duration);
  project.cuts = pause_cuts(m.pauses, m.start_tick, m.frequency, m.duration);
  if (m.camera_has_frames) {
    project.camera = mirel_project::CameraOverlay{.visible = true,
                                                  .corner = quietest_corner(events),
                                                  .size = 0.28f,
                                                  .shape = mirel_project::CameraShape::circle,
                                                  .mirror = true,
                                                  .offset = 0.0,
                                                  .auto_place = true};
  }
  project.events = std::move(events);
  project.audio = m.audio;
  for (mirel_project::AudioTrack& track : project.audio) {
    track.denoise = track.kind == mirel_project::AudioSource::mic ? m.defaults.denoise : false;
  }
  apply_common(project, m.defaults, m.pointer_shown, m.smooth_pointer);
  return take;
}

}  // namespace tarno_lib::session
