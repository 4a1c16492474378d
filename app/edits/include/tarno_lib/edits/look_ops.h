#pragma once
// The engine's look edits of the open take, each one step of the edit frame (edit_frame.h): the
// canvas (crop and aspect), the frame and its backdrop, the display switches, the drawn pointer,
// the camera bubble and the audio tracks; and `audio_track`, a track as a playable WAV file. What
// each edit does is look_edits.h; without a take they answer "#no-recording".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mirel_platform/result.h"
#include "mirel_project/project.h"
#include "tarno_lib/engine/engine_core.h"

namespace tarno_lib::edits {

// Label "crop".
mirel_platform::Status set_crop(EngineCore& core, std::optional<mirel_project::CropRect> crop);
// Label "aspect"; the same aspect again is a step that changes nothing.
mirel_platform::Status set_canvas_aspect(EngineCore& core, mirel_project::Aspect aspect);

// Label "frame-style".
mirel_platform::Status set_frame_style(EngineCore& core, double padding, double corner_radius, double shadow,
                                       double shadow_blur);
mirel_platform::Status set_frame_preset(EngineCore& core, std::string_view preset);
// Label "bg-custom".
mirel_platform::Status set_background_custom(EngineCore& core, mirel_project::Color from,
                                             std::optional<mirel_project::Color> to, double angle);
// The name is checked before the take is looked at: "unknown background preset", no step.
mirel_platform::Status set_background_preset(EngineCore& core, std::string_view name);
// The picture is read and checked (check_background_picture) before the take is looked at, so a
// refused picture leaves no step and a large one holds up no edit; the path is stored.
mirel_platform::Status set_background_image(EngineCore& core, const std::string& path);

// The display switches, each its own step.
enum class DisplaySwitch { show_clicks, click_sound, show_keys, motion_blur, spotlight, camera_auto_place };
mirel_platform::Status set_display_switch(EngineCore& core, DisplaySwitch which, bool on);
// Label "cursor-style"; none removes the drawn pointer.
mirel_platform::Status set_cursor_style(EngineCore& core, std::optional<mirel_project::CursorStyle> style);
// Label "camera-overlay".
mirel_platform::Status set_camera_overlay(EngineCore& core, const mirel_project::CameraOverlay& overlay);

// Label "audio-track" (one step for both kinds in a row).
mirel_platform::Status set_audio_track(EngineCore& core, mirel_project::AudioSource kind, float gain, bool muted);
mirel_platform::Status set_audio_cleanup(EngineCore& core, mirel_project::AudioSource kind, bool denoise, bool level);

// The take's recording of the kind, with its clean-up applied, as a complete WAV file (16-bit PCM
// at the track's own rate and channels). Copies the take folder, then the track's settings (the
// defaults when the project has none of the kind), one lock at a time, and loads with neither held.
// Blocking: run it on the job pool. "#no-recording" without a take folder; the loader's text.
mirel_platform::Result<std::vector<uint8_t>> audio_track(EngineCore& core, mirel_project::AudioSource kind);

}  // namespace tarno_lib::edits
