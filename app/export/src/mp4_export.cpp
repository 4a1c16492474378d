#include "tarno_lib/export/mp4_export.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>

#include "bounded_queue.h"
#include "mirel_audio/mixer.h"
#include "mirel_encode/downscale.h"
#include "mirel_platform/log.h"
#include "mirel_platform/thread.h"
#include "mirel_platform/try.h"
#include "mirel_render/compositor.h"
#include "tarno_lib/audio/take_audio.h"
#include "tarno_lib/export/pending_file.h"

namespace tarno_lib::mp4 {
namespace {

using exports::ComposedSize;
using exports::FrameContext;
using exports::KeptTimeline;
using exports::RgbaFrame;
using mirel_platform::fail;
using mirel_platform::fail_text;
using mirel_platform::Result;
using mirel_platform::Status;

// Stored frames waiting to be drawn, and drawn frames waiting to be encoded: few, as each stored one
// is a whole RGBA picture.
constexpr size_t kGatheredFrames = 1;
constexpr size_t kDrawnFrames = 2;
constexpr const char* kHevcUnavailable = "#mp4-codec-unavailable {\"codec\":\"hevc\"}";

// The audio of one export: the audible tracks, the mix plan of the kept timeline, the clicks.
struct ExportAudio {
  std::vector<audio::LoadedMixTrack> loaded;
  std::vector<mirel_audio::MixTrack> tracks;
  mirel_audio::MixPlan mix;
  std::vector<uint64_t> clicks;
  uint64_t written = 0;
};

std::optional<ExportAudio> prepare_audio(const mirel_project::Project& project, const KeptTimeline& timeline,
                                         const std::filesystem::path& take_dir) {
  ExportAudio a;
  size_t cursor = 0;
  while (auto track = audio::next_mix_track(project.audio, cursor, take_dir)) a.loaded.push_back(std::move(*track));
  if (project.click_sound) a.clicks = click_frames(project, timeline);
  if (a.loaded.empty() && a.clicks.empty()) return std::nullopt;
  for (const auto& t : a.loaded) a.tracks.push_back(t.mix());
  std::vector<mirel_audio::KeptSegment> kept;
  for (const auto& s : timeline.segments)
    kept.push_back({s.start + timeline.trim_start, s.end + timeline.trim_start, s.speed});
  a.mix = mirel_audio::build_mix_segments(kept, kAudioRate);
  return a;
}

// Mixes and writes the audio up to the end of video frame i.
Status write_audio_window(ExportAudio& a, Mp4Writer& writer, uint64_t i, uint32_t fps) {
  const uint64_t target = audio_window_end(i, fps, a.mix.total_frames);
  if (target <= a.written) return {};
  std::vector<int16_t> window = mirel_audio::mix_tracks(a.mix, a.tracks, a.written, target - a.written);
  overlay_clicks(window, a.written, a.clicks);
  TRY(writer.write_audio_chunk(a.written, window));
  a.written = target;
  return {};
}

// The first failure of the pipeline by frame index: a later frame's failure never hides an earlier one's.
class FirstFailure {
 public:
  void set(uint64_t frame, std::string text) {
    std::lock_guard lock(m_lock);
    if (!m_text || frame < m_frame) {
      m_frame = frame;
      m_text = std::move(text);
    }
    m_failed = true;
  }
  bool failed() const { return m_failed.load(); }
  std::optional<std::string> text() {
    std::lock_guard lock(m_lock);
    return m_text;
  }

 private:
  std::mutex m_lock;
  uint64_t m_frame = 0;
  std::optional<std::string> m_text;
  std::atomic<bool> m_failed{false};
};

struct Gathered {
  uint64_t index = 0;
  exports::FrameInputs inputs;
};

// A drawn frame: converted for the encoder already, or as RGBA when it is scaled first or goes to a
// hardware encoder.
struct Drawn {
  uint64_t index = 0;
  RgbaFrame frame;
  PreparedFrame prepared;
};

// Frame buffers handed back by the encoder for the next frames, so steady exports allocate none.
class FramePool {
 public:
  std::vector<uint8_t> take(size_t bytes) {
    std::lock_guard lock(m_lock);
    if (m_free.empty()) return std::vector<uint8_t>(bytes);
    std::vector<uint8_t> buffer = std::move(m_free.back());
    m_free.pop_back();
    buffer.resize(bytes);
    return buffer;
  }
  void give(std::vector<uint8_t> buffer) {
    std::lock_guard lock(m_lock);
    if (m_free.size() < kDrawnFrames + 2) m_free.push_back(std::move(buffer));
  }

 private:
  std::mutex m_lock;
  std::vector<std::vector<uint8_t>> m_free;
};

// Renders and writes frames 0..n-1 into `file`. Stored frames are gathered on one thread, drawn on the
// caller's (frame i is drawn while frame i - 1 is read back) and encoded on another. The first write
// that fails, or a file gone from its folder, stops every stage.
Status write_frames(const FrameContext& c, uint64_t n, std::optional<uint32_t> scale_to, Mp4Writer& writer,
                    const exports::PendingFile& file, std::optional<ExportAudio>& audio, const Progress& progress) {
  FirstFailure failure;
  FramePool pool;
  const bool prepared = !scale_to && writer.takes_prepared_frames();
  exports::BoundedQueue<Gathered> gathered(kGatheredFrames);
  exports::BoundedQueue<Drawn> drawn(kDrawnFrames);
  const auto total = static_cast<uint32_t>(n + 1);

  auto gather = TRY(mirel_platform::spawn_thread("mp4-gather", [&] {
    for (uint64_t i = 0; i < n && !failure.failed(); ++i) {
      auto inputs = exports::gather_frame(c, exports::take_time_of_frame(c, i), exports::SceneLists::All);
      if (!inputs) {
        failure.set(i, inputs.error());
        break;
      }
      if (!gathered.push({i, std::move(*inputs)})) break;
    }
    gathered.close();
  }));

  auto encode = mirel_platform::spawn_thread("mp4-encode", [&] {
    while (auto item = drawn.pop()) {
      if (failure.failed()) break;
      const auto index = static_cast<uint32_t>(item->index);
      Status wrote = prepared
                         ? writer.write_prepared_frame(index, item->prepared)
                         : writer.write_video_frame(index, item->frame.pixels, item->frame.width, item->frame.height);
      if (wrote && audio) wrote = write_audio_window(*audio, writer, item->index, c.fps);
      if (wrote) {
        if (auto there = file.still_there(); !there) wrote = fail("encode frame {}: {}", index, there.error());
      }
      if (!wrote) {
        failure.set(item->index, wrote.error());
        break;
      }
      pool.give(std::move(prepared ? item->prepared.yuv : item->frame.pixels));
      if (progress) progress(static_cast<uint32_t>(item->index + 1), total);
    }
    // Wakes a drawing thread waiting to hand over a frame.
    drawn.close();
  });
  if (!encode) {
    failure.set(0, encode.error());
    gathered.close();
    gather.join();
    return std::unexpected(encode.error());
  }

  // The frame drawn last, waiting to be read back.
  std::optional<std::pair<uint64_t, mirel_render::FrameTicket>> waiting;
  const size_t frame_bytes = size_t{c.size.width} * c.size.height * 4;
  const auto hand_over = [&](uint64_t index, mirel_render::FrameTicket ticket) {
    if (prepared) {
      // Converted straight from the GPU's read-back rows.
      PreparedFrame frame{pool.take(writer.prepared_frame_bytes())};
      Status converted;
      Status collected =
          c.compositor->collect_frame_rows(ticket, [&](std::span<const uint8_t> rows, uint32_t row_bytes) {
            converted = writer.prepare_video_frame(rows, row_bytes, c.size.width, c.size.height, frame);
          });
      if (collected && !converted) collected = std::move(converted);
      if (!collected) {
        failure.set(index, collected.error());
        return false;
      }
      return drawn.push({index, {}, std::move(frame)});
    }
    RgbaFrame frame{pool.take(frame_bytes), c.size.width, c.size.height};
    if (auto collected = exports::collect_frame(c, ticket, frame.pixels); !collected) {
      failure.set(index, collected.error());
      return false;
    }
    if (scale_to) {
      RgbaFrame scaled = mirel_encode::downscale_rgba(frame, *scale_to);
      pool.give(std::move(frame.pixels));
      frame = std::move(scaled);
    }
    return drawn.push({index, std::move(frame), {}});
  };
  while (auto item = gathered.pop()) {
    if (failure.failed()) break;
    if (c.cancel != nullptr && c.cancel->load()) {
      failure.set(item->index, exports::kJobCancelled);
      break;
    }
    auto ticket = exports::submit_frame(c, item->inputs);
    if (!ticket) {
      failure.set(item->index, ticket.error());
      break;
    }
    if (waiting && !hand_over(waiting->first, waiting->second)) {
      waiting.reset();
      break;
    }
    waiting = std::make_pair(item->index, *ticket);
  }
  if (waiting && !failure.failed()) hand_over(waiting->first, waiting->second);
  gathered.close();
  drawn.close();
  gather.join();
  encode->join();
  if (auto text = failure.text()) return std::unexpected(std::move(*text));
  return {};
}

}  // namespace

std::string result_json(const Mp4ExportResult& r) {
  return fmt::format(R"({{"codec":"{}","bytes":{},"audio":{}}})", codec_name(r.codec), r.bytes, r.audio);
}

Result<Mp4Writer> open_mp4_writer(WriterSettings s, const WriterFactory& create) {
  const char* name = codec_name(s.codec);
  s.encoders = Encoders::Hardware;
  auto hardware = create(s);
  if (hardware) return hardware;
  MLOG_WARN(kLogTarget, "hardware {} setup failed ({}), using software", name, hardware.error());
  s.encoders = Encoders::Software;
  auto software = create(s);
  if (software) return software;
  if (s.codec == Codec::Hevc) return fail_text(kHevcUnavailable);
  if (!s.audio) return software;
  MLOG_WARN(kLogTarget, "MP4 with audio failed ({}), writing video only", software.error());
  s.audio = false;
  return create(s);
}

Codec codec_from(const std::optional<std::string>& codec) {
  return codec && (*codec == "hevc" || *codec == "h265") ? Codec::Hevc : Codec::H264;
}

ComposedSize encoder_size(ComposedSize composed, std::optional<uint32_t> width) {
  ComposedSize size = composed;
  if (width && *width != 0 && *width < composed.width) {
    size.width = *width & ~1u;
    size.height = static_cast<uint32_t>(uint64_t{composed.height} * *width / composed.width) & ~1u;
  }
  if (size.width < 3) size.width = 2;
  if (size.height < 3) size.height = 2;
  return size;
}

const std::array<int16_t, 2 * kClickFrames>& click_wave() {
  static const std::array<int16_t, 2 * kClickFrames> wave = [] {
    std::array<int16_t, 2 * kClickFrames> w{};
    for (size_t k = 0; k < kClickFrames; ++k) {
      const float t = static_cast<float>(k) / 48000.0F;
      const float e = std::exp(t * -180.0F);
      const float p = t * 6.2831855F;
      const float s = 0.2F * std::sin(p * 3800.0F) + 0.55F * std::sin(p * 1900.0F);
      const float v = std::clamp(s * e * 32767.0F * 0.4F, -32768.0F, 32767.0F);
      w[2 * k] = w[2 * k + 1] = static_cast<int16_t>(v);
    }
    return w;
  }();
  return wave;
}

std::vector<uint64_t> click_frames(const mirel_project::Project& project, const KeptTimeline& timeline) {
  const mirel_project::OutputTimeline output(timeline.trimmed_duration, timeline.speed_regions, timeline.cuts);
  std::vector<double> times;
  for (const auto& event : project.events) {
    const auto* click = std::get_if<mirel_project::InputEvent::Click>(&event.value);
    if (click == nullptr) continue;
    const double d = click->t - timeline.trim_start;
    if (d < 0) continue;
    const bool in_cut = std::any_of(timeline.cuts.begin(), timeline.cuts.end(),
                                    [&](const mirel_project::Trim& cut) { return cut.start < d && d < cut.end; });
    if (!in_cut) times.push_back(output.output_time(d));
  }
  std::sort(times.begin(), times.end());
  std::vector<uint64_t> frames;
  std::optional<double> last;
  for (const double t : times) {
    if (last && t - *last < 0.02) continue;
    last = t;
    frames.push_back(t > 0 ? static_cast<uint64_t>(std::floor(t * kAudioRate)) : 0);
  }
  return frames;
}

uint64_t audio_window_end(uint64_t i, uint32_t fps, uint64_t total) {
  const double end = std::round(static_cast<double>(i + 1) / static_cast<double>(fps) * kAudioRate);
  if (!(end > 0)) return 0;
  return end >= static_cast<double>(total) ? total : static_cast<uint64_t>(end);
}

void overlay_clicks(std::span<int16_t> window, uint64_t first, std::span<const uint64_t> clicks) {
  const auto& wave = click_wave();
  const uint64_t end = first + window.size() / 2;
  // Clicks start in ascending order; only those starting before the window's end can sound in it.
  for (const uint64_t p : clicks) {
    if (p >= end) break;
    if (p + kClickFrames <= first) continue;
    const uint64_t from = std::max(p, first);
    const uint64_t to = std::min(p + kClickFrames, end);
    for (uint64_t f = from; f < to; ++f) {
      for (uint64_t ch = 0; ch < 2; ++ch) {
        int16_t& sample = window[(f - first) * 2 + ch];
        const float mixed = static_cast<float>(sample) + 0.6F * static_cast<float>(wave[(f - p) * 2 + ch]);
        sample = static_cast<int16_t>(std::clamp(mixed, -32767.0F, 32767.0F));
      }
    }
  }
}

Result<Mp4ExportResult> export_mp4_run(exports::RenderHost& host, const Mp4ExportArgs& args, const Progress& progress) {
  host.export_cancel().store(false);
  const FrameContext c =
      TRY(exports::prepare_render(host, args.fps, exports::CheckOrder::FramesFirst, exports::CancelTest::EveryFrame));
  const uint64_t n = std::max<uint64_t>(1, exports::frame_count(c.timeline, args.fps));
  const ComposedSize size = encoder_size(c.size, args.width);
  const bool scaled = args.width && *args.width != 0 && *args.width < c.size.width;

  std::optional<ExportAudio> audio;
  if (args.audio) {
    if (auto dir = host.take_dir()) audio = prepare_audio(c.snapshot.project, c.timeline, *dir);
  }

  auto pending = exports::PendingFile::create(args.path);
  if (!pending) return fail("create MP4 writer: {}", pending.error());
  WriterSettings settings;
  settings.path = pending->path();
  settings.width = size.width;
  settings.height = size.height;
  settings.fps = args.fps;
  settings.quality = args.quality;
  settings.audio = audio.has_value();
  settings.codec = codec_from(args.codec);
  settings.bitrate_mbps = args.bitrate_mbps;
  settings.threads = args.encoder_threads;
  auto writer = TRY(open_mp4_writer(settings));
  if (!writer.has_audio()) audio.reset();

  const Codec codec = writer.codec();
  TRY(write_frames(c, n, scaled ? args.width : std::nullopt, writer, *pending, audio, progress));
  TRY(finalize_sink_writer(std::move(writer)));
  TRY(pending->commit());
  if (progress) progress(static_cast<uint32_t>(n + 1), static_cast<uint32_t>(n + 1));
  std::error_code ec;
  const uintmax_t bytes = std::filesystem::file_size(args.path, ec);
  return Mp4ExportResult{codec, ec ? 0 : static_cast<uint64_t>(bytes), audio.has_value()};
}

Result<Mp4ExportResult> export_mp4(exports::RenderHost& host, const Mp4ExportArgs& args, const Progress& progress) {
  auto result = export_mp4_run(host, args, progress);
  if (!result) MLOG_ERROR(exports::kSessionLogTarget, "MP4 export failed: {}", result.error());
  return result;
}

}  // namespace tarno_lib::mp4
