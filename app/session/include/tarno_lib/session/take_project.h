#pragma once
// The project of a take: the first project.json written when a take starts, and the project built
// from a finished take's raw material (input events, zoom-key presses, pauses, audio tracks, camera)
// with its zoom plan and camera path. Pure functions of their inputs.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mirel_input/raw_input_event.h"
#include "mirel_project/project.h"
#include "mirel_zoom/camera_path.h"
#include "tarno_lib/session/key_poll.h"

namespace tarno_lib::session {

// One pause of a take; open while end_tick is none.
struct PauseInterval {
  int64_t start_tick = 0;
  std::optional<int64_t> end_tick;
  bool operator==(const PauseInterval&) const = default;
};

// Where the captured picture lies on the screen. The region is relative to the origin (the captured
// window's or display's top-left corner), in screen pixels, and is what the capture crops.
struct CaptureGeometry {
  int32_t origin_x = 0;
  int32_t origin_y = 0;
  std::optional<mirel_platform::Rect<int32_t>> region;
};

// The take defaults as they apply to a project; the frame look already resolved from its name.
struct ProjectDefaults {
  bool show_clicks = false;
  bool show_keys = false;
  mirel_project::FrameStyle frame;
  bool denoise = false;
};

// The frame style a take starts from (a plain black backdrop, no padding, no shadow); the take
// defaults' frame look is applied to it.
mirel_project::FrameStyle initial_frame_style();

// The project written when a take starts: the defaults, with the source size the region's (0 x 0
// without a region), the pointer flags and the take defaults.
mirel_project::Project first_project(const CaptureGeometry& geometry, const ProjectDefaults& defaults,
                                     bool pointer_shown, bool smooth_pointer);

// What a finished take left behind.
struct TakeMaterial {
  std::vector<mirel_input::RawInputEvent> raw_events;
  std::vector<MarkerPress> marker_presses;
  std::vector<PauseInterval> pauses;
  int64_t start_tick = 0;
  int64_t frequency = 1;
  double duration = 0.0;
  uint64_t frames = 0;
  uint32_t first_width = 0;
  uint32_t first_height = 0;
  CaptureGeometry geometry;
  std::vector<mirel_project::AudioTrack> audio;
  bool camera_has_frames = false;
  double zoom_amount = 1.8;
  ProjectDefaults defaults;
  bool pointer_shown = true;
  bool smooth_pointer = false;
};

struct FinishedTake {
  mirel_project::Project project;
  mirel_zoom::CameraPath camera_path;
  size_t zooms = 0;
};

FinishedTake build_finished_project(const TakeMaterial& material);

// The steps of build_finished_project, for their own tests.

// The rectangle positions are normalised to: origin plus the region's corner, the region's size or
// else the first frame's.
mirel_platform::Rect<int32_t> capture_rect(const CaptureGeometry& geometry, uint32_t first_width,
                                           uint32_t first_height);

// Moves, clicks (X1 and X2 as Other), wheel turns and key presses as project events in arrival
// order; releases give nothing. Positions are not clamped.
std::vector<mirel_project::InputEvent> convert_events(const std::vector<mirel_input::RawInputEvent>& raw,
                                                      const mirel_platform::Rect<int32_t>& rect, int64_t start_tick,
                                                      int64_t frequency);

// The label a tap shows for a key, none for keys that give no tap.
std::optional<std::string> key_label(uint16_t vk);

// Shortcuts (with Ctrl, Alt or Win) and the few bare keys worth showing, within [0, duration]; a
// repeat of the same label within 0.5 s is dropped.
std::vector<mirel_project::KeyTap> key_taps(const std::vector<mirel_input::RawInputEvent>& raw, int64_t start_tick,
                                            int64_t frequency, double duration);

// Pauses longer than 0.05 s as cuts clamped to the take, sorted by start; an open pause runs to the end.
std::vector<mirel_project::Trim> pause_cuts(const std::vector<PauseInterval>& pauses, int64_t start_tick,
                                            int64_t frequency, double duration);

// The pauses of a running take as its folder keeps them (pauses.json), rewritten at every pause and
// resume so that a take that never finished still has them: {"pauses":[[start,end],[start,null]]},
// performance-counter ticks, an open pause's end null.
inline constexpr const char* kPausesFileName = "pauses.json";
std::string pauses_json(const std::vector<PauseInterval>& pauses);
// The pauses of that text; none when it is not that form (a damaged file gives no cuts).
std::optional<std::vector<PauseInterval>> parse_pauses(std::string_view text);

// The quarter with the least weighted activity (clicks 3, drag starts 2, scrolls and zoom marks 1);
// ties in the order top-left, top-right, bottom-left, bottom-right.
mirel_project::CameraCorner quietest_corner(const std::vector<mirel_project::InputEvent>& events);

}  // namespace tarno_lib::session
