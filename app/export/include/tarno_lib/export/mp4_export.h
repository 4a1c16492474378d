#pragma once
// The MP4 export: every output frame of the edited take rendered, encoded and interleaved with the
// mixed audio and the click sounds, written under a temporary name and renamed over the target only
// when the whole file is finished.
//
// Decoding, compositing and encoding overlap: one thread gathers the stored frames, the calling
// thread draws them, one thread encodes, with two frames at most waiting between stages.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "mirel_platform/result.h"
#include "mirel_project/project.h"
#include "tarno_lib/export/export_frames.h"
#include "tarno_lib/export/mp4_writer.h"

namespace tarno_lib::mp4 {

struct Mp4ExportArgs {
  std::filesystem::path path;
  uint32_t fps = 30;
  std::optional<uint32_t> width;
  uint8_t quality = 80;
  bool audio = true;
  std::optional<std::string> codec;
  std::optional<uint32_t> bitrate_mbps;
  // Encoder threads; 0 lets the encoder choose.
  uint32_t encoder_threads = 0;
};

struct Mp4ExportResult {
  Codec codec = Codec::H264;
  uint64_t bytes = 0;
  bool audio = false;
};

// {"codec":"h264","bytes":N,"audio":true}, keys in this order.
std::string result_json(const Mp4ExportResult& result);

// Called after output frame i with (i + 1, n + 1), and with (n + 1, n + 1) once the file is in place.
using Progress = std::function<void(uint32_t done, uint32_t total)>;

// HEVC for exactly "hevc" or "h265", H.264 for anything else.
Codec codec_from(const std::optional<std::string>& codec);

// The encoder's frame size: the composed size, or with a width below the composed width that width
// (even) by the proportional height (even); sides below 3 become 2.
exports::ComposedSize encoder_size(exports::ComposedSize composed, std::optional<uint32_t> width);

inline constexpr size_t kClickFrames = 1200;
// The click sound: 1200 stereo frames, both channels equal.
const std::array<int16_t, 2 * kClickFrames>& click_wave();

// The output audio frames at which a click sound starts: the project's clicks after the trim start
// and outside cuts, on the output timeline, ascending, each at least 0.02 s after the last one kept.
std::vector<uint64_t> click_frames(const mirel_project::Project& project, const exports::KeptTimeline& timeline);

// The end of the audio written with video frame i: round((i + 1) / fps x 48000), at most `total`.
uint64_t audio_window_end(uint64_t i, uint32_t fps, uint64_t total);

// Adds 0.6 x the click sound, clamped to +-32767, to the window of interleaved stereo samples that
// starts at output frame `first`, for every click sounding in it.
void overlay_clicks(std::span<int16_t> window, uint64_t first, std::span<const uint64_t> clicks);

using WriterFactory = std::function<mirel_platform::Result<Mp4Writer>(const WriterSettings&)>;

// The writer chain: hardware encoders, then software (the hardware failure logged); a failed HEVC
// writer answers "#mp4-codec-unavailable {"codec":"hevc"}"; a failed H.264 writer with audio is
// logged and tried once more in software without audio.
mirel_platform::Result<Mp4Writer> open_mp4_writer(WriterSettings settings,
                                                  const WriterFactory& create = create_sink_writer);

// Clears the cancel flag, copies the take, prepares the frames and the audio, opens a writer
// (hardware, then software, then for H.264 without audio), writes every frame and moves the finished
// file over args.path. Texts: "#no-recording", "#gpu-unavailable", "#job-cancelled", "#mp4-codec-unavailable
// {"codec":"hevc"}", "create MP4 writer: ...", the writer's texts and the frame store's.
mirel_platform::Result<Mp4ExportResult> export_mp4_run(exports::RenderHost& host, const Mp4ExportArgs& args,
                                                       const Progress& progress);

// export_mp4_run, with a failure logged as "MP4 export failed: " + text.
mirel_platform::Result<Mp4ExportResult> export_mp4(exports::RenderHost& host, const Mp4ExportArgs& args,
                                                   const Progress& progress);

}  // namespace tarno_lib::mp4
