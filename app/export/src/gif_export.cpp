#include "tarno_lib/export/gif_export.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "mirel_platform/folders.h"
#include "mirel_platform/log.h"
#include "mirel_platform/scope_guard.h"
#include "mirel_platform/try.h"
#include "tarno_lib/camera/take_camera.h"
#include "tarno_lib/export/pending_file.h"

namespace tarno_lib::exports {
namespace {

using mirel_encode::EncodeError;
using mirel_encode::EncodeResult;
using mirel_platform::fail_text;
using mirel_platform::Result;
using mirel_platform::Status;

constexpr uint64_t kPaletteSamples = 48;
constexpr uint64_t kWindowFrames = 12;

uint32_t saturate_u32(uint64_t v) { return static_cast<uint32_t>(std::min<uint64_t>(v, UINT32_MAX)); }

// One rendered output frame, reduced to the requested width.
EncodeResult<RgbaFrame> render_reduced(const FrameContext& context, uint64_t i, std::optional<uint32_t> width) {
  auto frame = export_frame_at(context, i);
  if (!frame) return std::unexpected(EncodeError::gif(frame.error()));
  if (width) return mirel_encode::downscale_rgba(*frame, *width);
  return std::move(*frame);
}

EncodeResult<void> same_size(const RgbaFrame& frame, uint32_t width, uint32_t height) {
  if (frame.width != width || frame.height != height)
    return std::unexpected(EncodeError::gif("frame dimensions differ"));
  return {};
}

// When output frame i's display ends, in hundredths: (i + 1) / fps, or the end of the kept timeline
// for the last frame, so the GIF lasts as long as the edit; at least one frame's time.
uint64_t frame_end_cs(uint64_t i, uint32_t fps, double duration) {
  const double f = std::max<uint32_t>(fps, 1);
  const double end = std::min(static_cast<double>(i + 1) / f, std::max(duration, 1.0 / f));
  return static_cast<uint64_t>(std::llround(end * 100.0));
}

// Steps from the palette samples to the finished stream; the file is put in place by the caller.
EncodeResult<void> write_gif(const FrameContext& context, const GifExportArgs& args, const GifProgress& progress,
                             std::optional<PendingFile>& pending) {
  const uint64_t n = frame_count(context.timeline, args.fps);
  const uint64_t big_n = std::max<uint64_t>(n, 1);
  const std::vector<uint64_t> samples = palette_sample_indices(n);
  const uint64_t m = samples.size();
  const uint32_t total = saturate_u32(m + big_n);
  auto report = [&](uint64_t done) {
    if (progress) progress(saturate_u32(done), total);
  };

  // Only the sampled pixels of each sample frame are kept, and the first sample (output frame 0)
  // to start the stream with.
  RgbaFrame first;
  std::optional<mirel_encode::PaletteSampler> sampler;
  for (uint64_t k = 0; k < m; ++k) {
    auto frame = TRY(render_reduced(context, samples[k], args.width));
    if (k == 0) {
      sampler.emplace(m * frame.width * uint64_t{frame.height});
    } else if (auto same = same_size(frame, first.width, first.height); !same) {
      return same;
    }
    sampler->add_frame(frame.pixels);
    if (k == 0) first = std::move(frame);
    report(k + 1);
  }
  const uint32_t width = first.width, height = first.height;
  if (width == 0 || height == 0) return std::unexpected(EncodeError::gif("zero-size frame"));
  if (width > 65535 || height > 65535) return std::unexpected(EncodeError::gif("frame larger than 65535 pixels"));
  mirel_encode::GifPalette palette = sampler->build(mirel_encode::gif_sample_factor(args.quality));
  sampler.reset();
  const auto table = mirel_encode::palette_bytes(palette);

  auto file = PendingFile::create(args.path);
  if (!file) return std::unexpected(EncodeError::io(file.error()));
  pending.emplace(std::move(*file));
  auto stream = TRY(mirel_encode::GifStream::open(pending->path(), static_cast<uint16_t>(width),
                                                  static_cast<uint16_t>(height), table));

  // A file gone from its folder ends the export at once, as a failed write does.
  const auto place = [&](const RgbaFrame& frame, uint64_t i) -> EncodeResult<void> {
    const uint64_t until = frame_end_cs(i, args.fps, context.timeline.duration);
    if (auto placed = stream.place(mirel_encode::map_to_palette(palette, frame), until); !placed) return placed;
    if (auto there = pending->still_there(); !there) return std::unexpected(EncodeError::gif(there.error()));
    return {};
  };
  if (auto placed = place(first, 0); !placed) return placed;
  first = {};
  report(m + 1);
  for (uint64_t i = 1; i < n; ++i) {
    auto frame = TRY(render_reduced(context, i, args.width));
    if (auto same = same_size(frame, width, height); !same) return same;
    if (auto placed = place(frame, i); !placed) return placed;
    report(m + 1 + i);
  }
  return stream.finish();
}

}  // namespace

std::vector<uint64_t> palette_sample_indices(uint64_t frame_count) {
  const uint64_t n = std::max<uint64_t>(frame_count, 1);
  const uint64_t m = std::min(n, kPaletteSamples);
  std::vector<uint64_t> out(m, 0);
  if (frame_count < 2) return out;
  for (uint64_t k = 0; k < m; ++k) {
    out[k] = static_cast<uint64_t>(static_cast<unsigned __int128>(k) * (n - 1) / (m - 1));
  }
  return out;
}

Status export_gif_run(RenderHost& host, const GifExportArgs& args, const GifProgress& progress) {
  std::atomic<bool>& cancel = host.export_cancel();
  cancel.store(false);
  auto context = TRY(prepare_render(host, args.fps, CheckOrder::FramesFirst, CancelTest::EveryFrame));

  std::optional<PendingFile> pending;
  EncodeResult<void> written = write_gif(context, args, progress, pending);
  // A cancel seen now wins over whatever happened, and then nothing is put in place, so the answer
  // and the file at the path always agree.
  if (cancel.load()) return fail_text(kJobCancelled);
  // A file that could not be written keeps the system's cause, so the page can tell the user why.
  if (!written && written.error().kind == EncodeError::Kind::Io && !written.error().detail.empty())
    return fail_text(written.error().text() + ": " + written.error().detail);
  if (!written) return fail_text(written.error().text());
  if (auto committed = pending->commit(); !committed) return fail_text(EncodeError::gif(committed.error()).text());
  return {};
}

Status export_gif(RenderHost& host, const GifExportArgs& args, const GifProgress& progress) {
  auto done = export_gif_run(host, args, progress);
  if (!done) MLOG_ERROR(kSessionLogTarget, "GIF export failed: {}", done.error());
  return done;
}

EstimateWindows estimate_windows(uint64_t q) {
  q = std::max<uint64_t>(q, 1);
  EstimateWindows w;
  w.frames = std::min(q, kWindowFrames);
  if (q < 4 * w.frames) {
    w.starts = {(q - w.frames) / 2};
  } else {
    w.starts = {q / 5, static_cast<uint64_t>(static_cast<unsigned __int128>(q) * 3 / 5)};
  }
  for (uint64_t& start : w.starts) start = std::min(start, q - w.frames);
  return w;
}

uint64_t extrapolate_gif_size(std::span<const WindowSize> windows, uint64_t q) {
  if (windows.empty()) return 0;
  double keys = 0, growth = 0, steps = 0;
  for (const WindowSize& w : windows) {
    keys += static_cast<double>(w.key);
    if (w.frames >= 2) {
      growth += static_cast<double>(w.win > w.key ? w.win - w.key : 0);
      steps += static_cast<double>(w.frames - 1);
    }
  }
  const double first = keys / static_cast<double>(windows.size());
  const double per_frame = steps > 0 ? growth / steps : 0.0;
  const double estimate = std::round((first + static_cast<double>(q - 1) * per_frame) * 1.15);
  if (!(estimate > 0)) return 0;
  if (estimate >= 18446744073709551616.0) return std::numeric_limits<uint64_t>::max();
  return static_cast<uint64_t>(estimate);
}

Result<uint64_t> gif_sample_size(std::span<const RgbaFrame> frames, size_t count,
                                 const mirel_encode::GifSettings& settings, const std::filesystem::path& folder,
                                 unsigned window, std::string_view tag) {
  const auto path = TRY(create_unique_file(folder, fmt::format("mirel-size-estimate-{}-{}-", window, tag), ".gif"));
  mirel_platform::ScopeGuard remove([&] { ::unlink(path.c_str()); });
  auto written = mirel_encode::encode_gif(frames.first(std::min(count, frames.size())), settings, path);
  if (!written) return fail_text(written.error().text());
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return fail_text(mirel_platform::os_error_text(errno));
  return static_cast<uint64_t>(info.st_size);
}

Result<uint64_t> estimate_gif(RenderHost& host, uint32_t fps, std::optional<uint32_t> width, uint8_t quality) {
  auto context = TRY(prepare_render(host, fps, CheckOrder::CompositorFirst, CancelTest::None));
  auto folder = TRY(mirel_platform::folders::temp_dir());
  const uint64_t q = std::max<uint64_t>(1, frame_count(context.timeline, fps));
  const EstimateWindows windows = estimate_windows(q);
  const mirel_encode::GifSettings settings{width, fps, quality};

  // Each window reads the camera track through a reader of its own, so an export running at the
  // same time keeps its reader's cache.
  const std::optional<std::filesystem::path> take_dir =
      context.snapshot.project.camera ? host.take_dir() : std::nullopt;
  std::vector<WindowSize> sizes;
  for (size_t index = 0; index < windows.starts.size(); ++index) {
    context.camera = take_dir ? camera::open_camera_track(*take_dir) : nullptr;
    std::vector<RgbaFrame> frames;
    frames.reserve(windows.frames);
    for (uint64_t i = windows.starts[index]; i < windows.starts[index] + windows.frames; ++i) {
      auto frame = TRY(export_frame_at(context, i));
      frames.push_back(std::move(frame));
    }
    auto win = TRY(gif_sample_size(frames, frames.size(), settings, folder, static_cast<unsigned>(index), "win"));
    auto key = TRY(gif_sample_size(frames, 1, settings, folder, static_cast<unsigned>(index), "key"));
    sizes.push_back({win, key, windows.frames});
  }
  return extrapolate_gif_size(sizes, q);
}

}  // namespace tarno_lib::exports
