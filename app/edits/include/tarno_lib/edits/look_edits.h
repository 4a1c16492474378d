#pragma once
// Edits of how a take looks and sounds, on its project: the output canvas (crop and aspect, which
// move the annotations with it), the frame and its backdrop, the drawn pointer, the camera bubble
// and the audio tracks' mix and clean-up settings. Values are clamped, never refused.

#include <cstdint>
#include <optional>
#include <string_view>

#include "mirel_platform/result.h"
#include "mirel_project/project.h"

namespace tarno_lib::edits {

// The output canvas in pixels.
struct CanvasSize {
  uint32_t width = 0;
  uint32_t height = 0;
  bool operator==(const CanvasSize&) const = default;
};

// The source size, cropped (rounded half away from zero, a side under 3 becoming 2), its width
// then set by the aspect from the cropped height (16/9, 9/16, 1 or 3/4; Original keeps it), both
// rounded down to even.
CanvasSize canvas_size(const mirel_project::Project& project);

// Multiplies every annotation's x coordinates and widths by sx and y coordinates and heights by
// sy, each result clamped to [0, 1].
void rescale_annotations(mirel_project::Project& project, double sx, double sy);

// The normalised crop (none resets it); the annotations follow a changed canvas size.
void set_crop(mirel_project::Project& project, const std::optional<mirel_project::CropRect>& crop);
// The aspect; the annotations follow a changed canvas size.
void set_canvas_aspect(mirel_project::Project& project, mirel_project::Aspect aspect);

// The opaque black backdrop a new take starts from.
mirel_project::Background opaque_black();
// The dark gradient a framed look puts in place of the opaque black.
mirel_project::Background graphite_gradient();

// "subtle" and "studio" (exact names) on the background, opaque black turned into the graphite
// gradient; any other name: no padding, no rounding, no shadow, the background unchanged.
mirel_project::FrameStyle frame_style_for_preset(std::string_view name, const mirel_project::Background& background);

// Padding to [0, 0.2], corner radius to [0, 0.08], shadow strength to [0, 1], shadow blur to
// [0.005, 0.1]; a padding above 0 turns the opaque black backdrop into the graphite gradient.
void set_frame_style(mirel_project::Project& project, double padding, double corner_radius, double shadow,
                     double shadow_blur);
void set_frame_preset(mirel_project::Project& project, std::string_view preset);

// Channels clamped to [0, 1] with alpha 1; with `to` a gradient at the angle taken into [0, 360),
// without it the solid colour.
void set_background_custom(mirel_project::Project& project, mirel_project::Color from,
                           std::optional<mirel_project::Color> to, double angle);

// Size clamped to [0.5, 3], smoothing to [0, 0.2]; none removes the drawn pointer.
void set_cursor_style(mirel_project::Project& project, const std::optional<mirel_project::CursorStyle>& style);
// Every field but the offset from the argument, size clamped to [0.12, 0.6]. "this take has no camera".
mirel_platform::Status set_camera_overlay(mirel_project::Project& project, const mirel_project::CameraOverlay& overlay);
// Nothing without a camera bubble.
void set_camera_auto_place(mirel_project::Project& project, bool on);

// On the first track of the kind: gain clamped to [0, 4] and mute. "no such audio track".
mirel_platform::Status set_audio_track(mirel_project::Project& project, mirel_project::AudioSource kind, float gain,
                                       bool muted);
mirel_platform::Status set_audio_cleanup(mirel_project::Project& project, mirel_project::AudioSource kind, bool denoise,
                                         bool level);

}  // namespace tarno_lib::edits
