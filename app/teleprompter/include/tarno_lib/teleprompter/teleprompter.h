#pragma once
// The teleprompter: a small undecorated window that floats above the others, stays out of the
// taskbar and scrolls the user's script while a take runs ("tp://play" / "tp://pause").

#include <optional>
#include <utility>

#include "mirel_desktop/app_handle.h"
#include "mirel_desktop/context.h"
#include "mirel_platform/result.h"

namespace tarno_lib::teleprompter {

inline constexpr const char* kLabel = "teleprompter";
inline constexpr double kWidth = 420;
inline constexpr double kHeight = 560;
inline constexpr double kMargin = 24;

// At the right edge of the primary display with the margin, centred vertically, each raised to 0;
// none without a primary display.
std::optional<std::pair<double, double>> position_on(const std::optional<mirel_desktop::DisplayInfo>& display);

// The window as open_teleprompter builds it.
mirel_desktop::WindowConfig window_config(const std::optional<mirel_desktop::DisplayInfo>& display);

// Brings an existing window forward, else builds it and keeps it out of capture. Errors are the
// layer's texts.
mirel_platform::Status open_teleprompter(mirel_desktop::AppHandle& app);
mirel_platform::Status close_teleprompter(mirel_desktop::AppHandle& app);

void emit_teleprompter_play(mirel_desktop::AppHandle& app);
void emit_teleprompter_pause(mirel_desktop::AppHandle& app);

}  // namespace tarno_lib::teleprompter
