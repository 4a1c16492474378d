#pragma once
// The devices the engine runs between takes: the camera preview and the microphone level check,
// and the audio levels the page's meter shows.
//
// Neither starts while a take is starting or running: each reads `recording_active` under its own
// lock (camera_lock, mic_check) before it stores what it started, and a take start sets the flag
// before it takes those locks to take over or stop what runs.

#include <memory>
#include <optional>
#include <string>

#include "mirel_camera/camera_capture.h"
#include "mirel_platform/result.h"
#include "tarno_lib/engine/engine_core.h"

namespace tarno_lib::engine {

struct AudioLevels {
  float mic = 0;
  float system = 0;
};

// While a take is recorded: the peaks of its first microphone and first system-audio capture since
// the last read; otherwise the level check's peak and 0. Each read resets what it read.
AudioLevels audio_levels(EngineCore& core);
// {"mic":M,"system":S} with each level in its shortest 32-bit form (a non-finite one as null).
std::string audio_levels_json(const AudioLevels& levels);

// `on` starts a level check of `device` (none: the default microphone) in place of a running one,
// which keeps running when the start fails; `on` false, or a take being recorded, stops it.
mirel_platform::Status set_mic_check(EngineCore& core, bool on, std::optional<std::string> device);

// Runs the preview when `on` and the camera setting are both on (a running one for the same device is
// kept, one for another device replaced), else stops it; changes nothing while a take is recorded.
// Answers the camera's start error. Blocks while a camera starts (at most 10 s): call it from the
// job pool.
mirel_platform::Status set_camera_preview(EngineCore& core, bool on);
// The preview's newest JPEG picture; none without a preview or before its first picture.
mirel_camera::Picture camera_preview_frame(EngineCore& core);

// The sound sources the next take records, kept running without a file from the region selector's
// opening to the take's start: a sound server gives a stream on an idle source its first sound only
// after a while (two seconds on a null sink), and a take begins once its sources deliver, so it began
// that long after "Go". warm_take_sound starts them for the capture settings of the moment (in place
// of those running) on a thread of its own and answers at once; rewarm_take_sound does the same when
// a warm-up runs (the settings changed); end_take_sound stops them. Nothing starts while a take is
// being recorded.
void warm_take_sound(const std::shared_ptr<EngineCore>& core);
void rewarm_take_sound(const std::shared_ptr<EngineCore>& core);
void end_take_sound(EngineCore& core);

// For the start of a take, with camera_lock held: the running preview, taken out (none when none runs).
std::shared_ptr<CameraPreview> take_camera_preview(EngineCore& core);
// Two device choices are the same when both are none or both hold equal bytes.
inline bool same_camera_device(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  return a == b;
}

}  // namespace tarno_lib::engine
