#pragma once
// The GIF export and its size estimate.
//
// The export renders every output frame of the edited take, maps it to one palette trained on up to
// 48 frames spread over the whole export, and writes a looping GIF under a temporary name beside the
// target, renamed over it only when the file is complete and the export was not cancelled: a failed
// or cancelled export leaves whatever was at the path as it was.
//
// The estimate renders one or two windows of at most 12 output frames, encodes each window and its
// first frame alone into scratch files in the private temp folder, and extrapolates.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "mirel_encode/gif.h"
#include "mirel_platform/result.h"
#include "tarno_lib/export/export_frames.h"

namespace tarno_lib::exports {

struct GifExportArgs {
  std::filesystem::path path;
  uint32_t fps = 10;
  std::optional<uint32_t> width;
  uint8_t quality = 80;
};

// (done, total): (k + 1, m + N) after palette sample k, then (m + 1 + i, m + N) after output frame i,
// with N = max(n, 1) output frames and m = min(N, 48) samples.
using GifProgress = std::function<void(uint32_t done, uint32_t total)>;

// The output frames sampled for the palette: floor(k (N - 1) / (m - 1)) for k < m, or only 0 when
// fewer than two frames are exported.
std::vector<uint64_t> palette_sample_indices(uint64_t frame_count);

// Clears the cancel flag, then: "#no-recording", "#gpu-unavailable"; the encoder's texts ("gif
// encoding failed: " + a render's, size or writer text; "io error" when the file cannot be created);
// "#job-cancelled" whenever the flag is set at the end, in which case no file is put in place.
mirel_platform::Status export_gif_run(RenderHost& host, const GifExportArgs& args, const GifProgress& progress);

// export_gif_run, with a failure logged as "GIF export failed: " + text.
mirel_platform::Status export_gif(RenderHost& host, const GifExportArgs& args, const GifProgress& progress);

// The windows of an estimate over q output frames: each holds `frames` frames from its start.
struct EstimateWindows {
  uint64_t frames = 0;
  std::vector<uint64_t> starts;
};
EstimateWindows estimate_windows(uint64_t q);

struct WindowSize {
  uint64_t win = 0;     // bytes of the window's GIF
  uint64_t key = 0;     // bytes of the GIF of its first frame alone
  uint64_t frames = 0;  // frames in the window
};

// round((mean key + (q - 1) x per-frame cost) x 1.15), halves away from zero, saturated; 0 with no window.
uint64_t extrapolate_gif_size(std::span<const WindowSize> windows, uint64_t q);

// The size of the GIF that encode_gif writes for the first `count` frames, measured on a scratch
// file "mirel-size-estimate-<window>-<tag>-<unique>.gif" in `folder`, which is removed in every case.
mirel_platform::Result<uint64_t> gif_sample_size(std::span<const RgbaFrame> frames, size_t count,
                                                 const mirel_encode::GifSettings& settings,
                                                 const std::filesystem::path& folder, unsigned window,
                                                 std::string_view tag);

// The estimated size in bytes of the GIF export with these settings; scratch files go to the private
// temp folder. Does not read or change the cancel flag. "#no-recording", "#gpu-unavailable", the frame
// store's texts, the encoder's texts.
mirel_platform::Result<uint64_t> estimate_gif(RenderHost& host, uint32_t fps, std::optional<uint32_t> width,
                                              uint8_t quality);

}  // namespace tarno_lib::exports
