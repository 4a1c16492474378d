#pragma once
// The capture settings the next take starts with, and the capture target: each replaced whole under
// its own lock, none with the recording or the take lock held.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "mirel_platform/result.h"
#include "tarno_lib/engine/engine_core.h"

namespace tarno_lib::engine {

inline constexpr uint32_t kMinFps = 10;
inline constexpr uint32_t kMaxFps = 120;
inline constexpr double kMinZoomAmount = 1.0;
inline constexpr double kMaxZoomAmount = 4.0;
// Regions and windows narrower or lower than this are refused.
inline constexpr uint32_t kMinCaptureSide = 8;

// fps clamped to 10..=120.
void set_capture_fps(EngineCore& core, uint32_t fps);
// The smooth pointer is off when `smooth` is none.
void set_capture_cursor(EngineCore& core, bool show, std::optional<bool> smooth);
void set_dnd_mode(EngineCore& core, bool on);
// amount clamped to 1.0..=4.0.
void set_zoom_amount(EngineCore& core, double amount);
void set_capture_audio(EngineCore& core, bool mic, std::optional<std::string> mic_device, bool system);
void set_capture_camera(EngineCore& core, bool on, std::optional<std::string> device);
void set_take_defaults(EngineCore& core, TakeDefaults defaults);

// The JSON form of TakeDefaults: an object with "clicks", "keys", "frame" and "denoise" (all four
// required, other keys ignored), or an array of exactly those four values in that order.
mirel_platform::Result<TakeDefaults> read_take_defaults(const nlohmann::json& value);

// A region as the page gives it: x, y, w, h in pixels of the chosen display.
struct RegionRequest {
  uint32_t x = 0;
  uint32_t y = 0;
  uint32_t w = 0;
  uint32_t h = 0;
};

// Stores the region (none: the whole target) and answers what was stored. Errors: "capture region
// is empty" (a side below 8), "capture region W×H at (X, Y) is outside the MW×MH monitor" (less than
// 8 pixels inside the chosen display), "capture region W×H at (X, Y) is outside every display" (its
// far corner beyond the signed 32-bit pixel range). Nothing is stored on an error.
mirel_platform::Result<std::optional<CaptureRegion>> set_region(EngineCore& core, std::optional<RegionRequest> region);
// The display becomes the target; a window chosen before no longer applies.
void select_monitor(EngineCore& core, MonitorTarget display);
// The window and the display that holds it become the target and the region is cleared; "capture
// window is too small" below 8 pixels, changing nothing.
mirel_platform::Status select_window(EngineCore& core, WindowTarget window, MonitorTarget display);
// True for a window target, else what `probe` says of the chosen display (none: the primary one).
bool captures_window(EngineCore& core, const std::function<bool(const std::optional<std::string>&)>& probe);

}  // namespace tarno_lib::engine
