#include "tarno_lib/edits/look_ops.h"

#include "mirel_audio/wav.h"
#include "mirel_platform/try.h"
#include "mirel_project/presets.h"
#include "tarno_lib/audio/take_audio.h"
#include "tarno_lib/edits/background_picture.h"
#include "tarno_lib/edits/edit_frame.h"
#include "tarno_lib/edits/look_edits.h"

namespace tarno_lib::edits {

using mirel_platform::Result;
using mirel_platform::Status;
using mirel_project::Project;

namespace {

template <class Change>
Status look_edit(EngineCore& core, std::string_view label, Change&& change) {
  return run_edit(core, label, CameraPathAfter::Kept, [&](Project& p) -> Status {
    if constexpr (std::is_void_v<std::invoke_result_t<Change, Project&>>) {
      change(p);
      return {};
    } else {
      return change(p);
    }
  });
}

}  // namespace

Status set_crop(EngineCore& core, std::optional<mirel_project::CropRect> crop) {
  return look_edit(core, "crop", [&](Project& p) { edits::set_crop(p, crop); });
}

Status set_canvas_aspect(EngineCore& core, mirel_project::Aspect aspect) {
  return look_edit(core, "aspect", [&](Project& p) { edits::set_canvas_aspect(p, aspect); });
}

Status set_frame_style(EngineCore& core, double padding, double corner_radius, double shadow, double shadow_blur) {
  return look_edit(core, "frame-style",
                   [&](Project& p) { edits::set_frame_style(p, padding, corner_radius, shadow, shadow_blur); });
}

Status set_frame_preset(EngineCore& core, std::string_view preset) {
  return look_edit(core, "", [&](Project& p) { edits::set_frame_preset(p, preset); });
}

Status set_background_custom(EngineCore& core, mirel_project::Color from, std::optional<mirel_project::Color> to,
                             double angle) {
  return look_edit(core, "bg-custom", [&](Project& p) { edits::set_background_custom(p, from, to, angle); });
}

Status set_background_preset(EngineCore& core, std::string_view name) {
  auto background = mirel_project::background_for_preset(name);
  if (!background) return mirel_platform::fail_text("unknown background preset");
  return look_edit(core, "", [&](Project& p) { p.frame.background = *background; });
}

Status set_background_image(EngineCore& core, const std::string& path) {
  TRY(verify_background_picture(path));
  return look_edit(core, "", [&](Project& p) {
    p.frame.background = mirel_project::Background{mirel_project::Background::Image{path}};
  });
}

Status set_display_switch(EngineCore& core, DisplaySwitch which, bool on) {
  return look_edit(core, "", [&](Project& p) {
    switch (which) {
      case DisplaySwitch::show_clicks:
        p.show_clicks = on;
        break;
      case DisplaySwitch::click_sound:
        p.click_sound = on;
        break;
      case DisplaySwitch::show_keys:
        p.show_keys = on;
        break;
      case DisplaySwitch::motion_blur:
        p.motion_blur = on;
        break;
      case DisplaySwitch::spotlight:
        p.spotlight = on;
        break;
      case DisplaySwitch::camera_auto_place:
        edits::set_camera_auto_place(p, on);
        break;
    }
  });
}

Status set_cursor_style(EngineCore& core, std::optional<mirel_project::CursorStyle> style) {
  return look_edit(core, "cursor-style", [&](Project& p) { edits::set_cursor_style(p, style); });
}

Status set_camera_overlay(EngineCore& core, const mirel_project::CameraOverlay& overlay) {
  return look_edit(core, "camera-overlay", [&](Project& p) { return edits::set_camera_overlay(p, overlay); });
}

Status set_audio_track(EngineCore& core, mirel_project::AudioSource kind, float gain, bool muted) {
  return look_edit(core, "audio-track", [&](Project& p) { return edits::set_audio_track(p, kind, gain, muted); });
}

Status set_audio_cleanup(EngineCore& core, mirel_project::AudioSource kind, bool denoise, bool level) {
  return look_edit(core, "", [&](Project& p) { return edits::set_audio_cleanup(p, kind, denoise, level); });
}

Result<std::vector<uint8_t>> audio_track(EngineCore& core, mirel_project::AudioSource kind) {
  const auto folder = core.take_dir.get();
  if (!folder) return mirel_platform::fail_text(kNoRecording);
  mirel_project::AudioTrack settings;
  settings.kind = kind;
  {
    auto locked = core.take.lock();
    if (const Take* take = locked.take()) {
      for (const auto& t : take->project.audio) {
        if (t.kind != kind) continue;
        settings = t;
        break;
      }
    }
  }
  auto pcm = TRY(audio::load_track(*folder, settings));
  return mirel_audio::wav_bytes(pcm);
}

}  // namespace tarno_lib::edits
