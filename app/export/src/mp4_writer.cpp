#include "tarno_lib/export/mp4_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/hwcontext.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <mutex>
#include <vector>

#include "mirel_platform/log.h"
#include "mirel_platform/try.h"
#include "yuv_convert.h"

#include <tbb/parallel_for.h>

namespace tarno_lib::mp4 {
namespace {

using mirel_platform::fail;
using mirel_platform::Result;
using mirel_platform::Status;

constexpr int64_t kHundredNs = 10'000'000;
constexpr int kAudioBitrate = 192'000;
constexpr uint32_t kBandRows = 64;

std::string av_error(int code) {
  // A system error keeps its number, as the system's texts elsewhere do (a full disk, a file too large).
  if (code < 0 && code > -4096) return mirel_platform::os_error_text(-code);
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof(text));
  return text;
}

// FFmpeg's own messages (warnings and errors) go to our log instead of standard error.
void route_library_log() {
  static std::once_flag once;
  std::call_once(once, [] {
    av_log_set_level(AV_LOG_WARNING);
    av_log_set_callback([](void* object, int level, const char* format, va_list args) {
      if (level > AV_LOG_WARNING) return;
      char line[1024];
      int prefix = 1;
      av_log_format_line2(object, level, format, args, line, sizeof(line), &prefix);
      std::string text(line);
      while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
      if (text.empty()) return;
      if (level <= AV_LOG_ERROR) {
        MLOG_ERROR(kLogTarget, "{}", text);
      } else {
        MLOG_WARN(kLogTarget, "{}", text);
      }
    });
  });
}

// The first VAAPI render node of the machine.
std::optional<std::string> render_node() {
  for (int n = 128; n < 192; ++n) {
    std::string node = "/dev/dri/renderD" + std::to_string(n);
    std::error_code ec;
    if (std::filesystem::exists(node, ec)) return node;
  }
  return std::nullopt;
}

}  // namespace

const char* codec_name(Codec codec) { return codec == Codec::Hevc ? "hevc" : "h264"; }

uint32_t bitrate_for(uint32_t width, uint32_t height, uint32_t fps, uint8_t quality,
                     std::optional<uint32_t> bitrate_mbps) {
  if (bitrate_mbps) return *bitrate_mbps == 0 ? 1'000'000 : std::min<uint32_t>(*bitrate_mbps, 200) * 1'000'000;
  const double q = std::clamp<double>(quality, 40, 100);
  // The share of the quality range first: (q - 40) / 60, then the bits per pixel.
  const double bits_per_pixel = 0.04 + 0.16 * ((q - 40) / 60);
  const double x = static_cast<double>(fps) * (static_cast<double>(height) * width) * bits_per_pixel;
  const auto rate = static_cast<uint32_t>(std::clamp(x, 0.0, 4294967295.0));
  if (rate < 1'000'001) return 1'000'000;
  return std::min<uint32_t>(rate, 50'000'000);
}

uint64_t frame_duration_for(uint32_t fps) { return std::max<uint64_t>(1, kHundredNs / std::max<uint32_t>(fps, 1)); }

ChunkTime audio_chunk_time(uint64_t first_frame, uint64_t samples) {
  const auto at = [](uint64_t frame) {
    return static_cast<uint64_t>(static_cast<unsigned __int128>(frame) * kHundredNs / kAudioRate);
  };
  const uint64_t start = at(first_frame);
  return {start, at(first_frame + samples / 2) - start};
}

struct Mp4Writer::Impl {
  AVFormatContext* format = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  AVStream* video_stream = nullptr;
  AVStream* audio_stream = nullptr;
  AVBufferRef* hw_device = nullptr;
  AVFrame* picture = nullptr;     // the frame handed to the encoder (software) or the upload source
  AVFrame* hw_picture = nullptr;  // hardware only
  AVFrame* sound = nullptr;
  AVPacket* packet = nullptr;
  std::vector<int16_t> pending;  // interleaved samples not yet a whole encoder frame
  int64_t audio_frames_sent = 0;
  bool hardware = false;
  Codec codec = Codec::H264;
  uint32_t width = 0;
  uint32_t height = 0;
  uint64_t frame_duration = 1;

  ~Impl() {
    av_packet_free(&packet);
    av_frame_free(&sound);
    av_frame_free(&hw_picture);
    av_frame_free(&picture);
    avcodec_free_context(&audio);
    avcodec_free_context(&video);
    av_buffer_unref(&hw_device);
    if (format != nullptr) {
      if (format->pb != nullptr) avio_closep(&format->pb);
      avformat_free_context(format);
    }
  }

  int64_t queued_audio_frames() const { return audio_frames_sent + static_cast<int64_t>(pending.size() / 2); }

  // Hands every packet the encoder has ready to the muxer.
  int drain(AVCodecContext* codec_context, AVStream* stream) {
    for (;;) {
      int got = avcodec_receive_packet(codec_context, packet);
      if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return 0;
      if (got < 0) return got;
      av_packet_rescale_ts(packet, codec_context->time_base, stream->time_base);
      packet->stream_index = stream->index;
      const int wrote = av_interleaved_write_frame(format, packet);
      if (wrote < 0) return wrote;
    }
  }

  // Encodes `picture` as output frame `index` (through the upload frame for hardware).
  mirel_platform::Status send_picture(uint32_t index);

  int send_video(AVFrame* frame) {
    const int sent = avcodec_send_frame(video, frame);
    return sent < 0 ? sent : drain(video, video_stream);
  }

  // Encodes `frames` interleaved audio frames (a whole encoder frame, fewer only at the end).
  int send_audio(const int16_t* samples, int frames) {
    sound->nb_samples = frames;
    if (const int ok = av_frame_make_writable(sound); ok < 0) return ok;
    auto* left = reinterpret_cast<float*>(sound->data[0]);
    auto* right = reinterpret_cast<float*>(sound->data[1]);
    for (int i = 0; i < frames; ++i) {
      left[i] = static_cast<float>(samples[2 * i]) / 32768.0F;
      right[i] = static_cast<float>(samples[2 * i + 1]) / 32768.0F;
    }
    sound->pts = audio_frames_sent;
    audio_frames_sent += frames;
    const int sent = avcodec_send_frame(audio, sound);
    return sent < 0 ? sent : drain(audio, audio_stream);
  }
};

namespace {

using Impl = Mp4Writer::Impl;

Result<AVCodecContext*> open_video(Impl& w, const WriterSettings& s) {
  const char* name = codec_name(s.codec);
  const bool hevc = s.codec == Codec::Hevc;
  const char* encoder_name = w.hardware ? (hevc ? "hevc_vaapi" : "h264_vaapi") : (hevc ? "libx265" : "libx264");
  const AVCodec* encoder = avcodec_find_encoder_by_name(encoder_name);
  if (encoder == nullptr) return fail("{} stream: encoder {} is not available", name, encoder_name);
  if (w.hardware) {
    const auto node = render_node();
    if (!node) return fail("{} stream: no VAAPI render node", name);
    if (const int made = av_hwdevice_ctx_create(&w.hw_device, AV_HWDEVICE_TYPE_VAAPI, node->c_str(), nullptr, 0);
        made < 0)
      return fail("{} stream: VAAPI device {}: {}", name, *node, av_error(made));
  }
  AVCodecContext* c = avcodec_alloc_context3(encoder);
  if (c == nullptr) return fail("{} stream: out of memory", name);
  w.video = c;
  c->width = static_cast<int>(s.width);
  c->height = static_cast<int>(s.height);
  c->time_base = {1, static_cast<int>(kHundredNs)};
  c->framerate = {static_cast<int>(std::max<uint32_t>(s.fps, 1)), 1};
  c->sample_aspect_ratio = {1, 1};
  c->bit_rate = bitrate_for(s.width, s.height, s.fps, s.quality, s.bitrate_mbps);
  c->pix_fmt = w.hardware ? AV_PIX_FMT_VAAPI : AV_PIX_FMT_YUV420P;
  c->color_range = AVCOL_RANGE_MPEG;
  c->color_primaries = AVCOL_PRI_BT709;
  c->color_trc = AVCOL_TRC_BT709;
  c->colorspace = AVCOL_SPC_BT709;
  c->chroma_sample_location = AVCHROMA_LOC_CENTER;
  c->field_order = AV_FIELD_PROGRESSIVE;
  c->thread_count = static_cast<int>(s.threads);
  if (w.format->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVDictionary* options = nullptr;
  if (!w.hardware) {
    av_dict_set(&options, "preset", "veryfast", 0);
    if (hevc) av_dict_set(&options, "x265-params", "log-level=error", 0);
  }
  if (w.hardware) {
    AVBufferRef* frames = av_hwframe_ctx_alloc(w.hw_device);
    if (frames == nullptr) return fail("{} stream: out of memory", name);
    auto* info = reinterpret_cast<AVHWFramesContext*>(frames->data);
    info->format = AV_PIX_FMT_VAAPI;
    info->sw_format = AV_PIX_FMT_NV12;
    info->width = c->width;
    info->height = c->height;
    info->initial_pool_size = 8;
    if (const int made = av_hwframe_ctx_init(frames); made < 0) {
      av_buffer_unref(&frames);
      return fail("{} stream: VAAPI frames: {}", name, av_error(made));
    }
    c->hw_frames_ctx = frames;
  }
  const int opened = avcodec_open2(c, encoder, &options);
  av_dict_free(&options);
  if (opened < 0) return fail("{} stream: {}", name, av_error(opened));
  return c;
}

Status add_video(Impl& w, const WriterSettings& s) {
  TRY(open_video(w, s));
  w.video_stream = avformat_new_stream(w.format, nullptr);
  if (w.video_stream == nullptr) return fail("{} stream: out of memory", codec_name(s.codec));
  w.video_stream->time_base = w.video->time_base;
  w.video_stream->avg_frame_rate = w.video->framerate;
  if (const int copied = avcodec_parameters_from_context(w.video_stream->codecpar, w.video); copied < 0)
    return fail("{} stream: {}", codec_name(s.codec), av_error(copied));

  // The frame that takes the converted pixels: I420 for the software encoders, NV12 for the upload.
  w.picture = av_frame_alloc();
  if (w.picture == nullptr) return fail("RGB32 input not accepted: out of memory");
  w.picture->format = w.hardware ? AV_PIX_FMT_NV12 : AV_PIX_FMT_YUV420P;
  w.picture->width = w.video->width;
  w.picture->height = w.video->height;
  w.picture->color_range = w.video->color_range;
  w.picture->color_primaries = w.video->color_primaries;
  w.picture->color_trc = w.video->color_trc;
  w.picture->colorspace = w.video->colorspace;
  w.picture->chroma_location = w.video->chroma_sample_location;
  if (const int got = av_frame_get_buffer(w.picture, 0); got < 0)
    return fail("RGB32 input not accepted: {}", av_error(got));
  if (w.hardware) {
    w.hw_picture = av_frame_alloc();
    if (w.hw_picture == nullptr) return fail("RGB32 input not accepted: out of memory");
  }
  return {};
}

Status add_audio(Impl& w) {
  const AVCodec* encoder = avcodec_find_encoder_by_name("aac");
  if (encoder == nullptr) return fail("AAC stream: encoder aac is not available");
  AVCodecContext* c = avcodec_alloc_context3(encoder);
  if (c == nullptr) return fail("AAC stream: out of memory");
  w.audio = c;
  c->sample_rate = kAudioRate;
  c->time_base = {1, static_cast<int>(kAudioRate)};
  c->sample_fmt = AV_SAMPLE_FMT_FLTP;
  c->bit_rate = kAudioBitrate;
  av_channel_layout_default(&c->ch_layout, 2);
  if (w.format->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (const int opened = avcodec_open2(c, encoder, nullptr); opened < 0)
    return fail("AAC stream: {}", av_error(opened));
  w.audio_stream = avformat_new_stream(w.format, nullptr);
  if (w.audio_stream == nullptr) return fail("AAC stream: out of memory");
  w.audio_stream->time_base = c->time_base;
  if (const int copied = avcodec_parameters_from_context(w.audio_stream->codecpar, c); copied < 0)
    return fail("AAC stream: {}", av_error(copied));
  w.sound = av_frame_alloc();
  if (w.sound == nullptr) return fail("AAC stream: out of memory");
  w.sound->format = c->sample_fmt;
  w.sound->sample_rate = c->sample_rate;
  w.sound->nb_samples = c->frame_size;
  if (const int copied = av_channel_layout_copy(&w.sound->ch_layout, &c->ch_layout); copied < 0)
    return fail("AAC stream: {}", av_error(copied));
  if (const int got = av_frame_get_buffer(w.sound, 0); got < 0) return fail("AAC stream: {}", av_error(got));
  return {};
}

}  // namespace

Mp4Writer::Mp4Writer(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
Mp4Writer::Mp4Writer(Mp4Writer&&) noexcept = default;
Mp4Writer& Mp4Writer::operator=(Mp4Writer&&) noexcept = default;
Mp4Writer::~Mp4Writer() = default;

bool Mp4Writer::has_audio() const { return m_impl->audio != nullptr; }
Codec Mp4Writer::codec() const { return m_impl->codec; }
uint32_t Mp4Writer::width() const { return m_impl->width; }
uint32_t Mp4Writer::height() const { return m_impl->height; }
uint64_t Mp4Writer::frame_duration() const { return m_impl->frame_duration; }

Result<Mp4Writer> create_sink_writer(const WriterSettings& s) {
  route_library_log();
  auto w = std::make_unique<Impl>();
  w->codec = s.codec;
  w->hardware = s.encoders == Encoders::Hardware;
  w->width = s.width;
  w->height = s.height;
  w->frame_duration = frame_duration_for(s.fps);
  if (const int made = avformat_alloc_output_context2(&w->format, nullptr, "mp4", nullptr); made < 0)
    return fail("create MP4 writer: {}", av_error(made));
  if (const int opened = avio_open(&w->format->pb, s.path.c_str(), AVIO_FLAG_WRITE); opened < 0)
    return fail("create MP4 writer: {}", av_error(opened));
  TRY(add_video(*w, s));
  if (s.audio) {
    TRY(add_audio(*w));
  }
  if (const int began = avformat_write_header(w->format, nullptr); began < 0) return fail("{}", av_error(began));
  w->packet = av_packet_alloc();
  if (w->packet == nullptr) return fail("out of memory");
  return Mp4Writer(std::move(w));
}

namespace {

Status check_frame(const Impl& w, std::span<const uint8_t> rgba, uint32_t row_bytes, uint32_t frame_width,
                   uint32_t frame_height) {
  if (frame_width < w.width || frame_height < w.height || row_bytes < uint64_t{frame_width} * 4 ||
      rgba.size() < (frame_height - 1) * size_t{row_bytes} + size_t{frame_width} * 4)
    return fail("frame smaller than encoder size");
  return {};
}

// Converts the top-left width x height pixels in bands of rows side by side; each band starts on an
// even row. NV12 when `uv_interleaved`, else I420.
void convert_frame(std::span<const uint8_t> rgba, uint32_t row_bytes, uint32_t width, uint32_t height,
                   uint8_t* const planes[3], const int strides[3], bool uv_interleaved) {
  const uint32_t bands = (height + kBandRows - 1) / kBandRows;
  tbb::parallel_for(uint32_t{0}, bands, [&](uint32_t band) {
    const uint32_t row = band * kBandRows;
    const RgbaView view{rgba.data() + size_t{row} * row_bytes, row_bytes, width, std::min(kBandRows, height - row)};
    uint8_t* y = planes[0] + ptrdiff_t{strides[0]} * row;
    uint8_t* u = planes[1] + ptrdiff_t{strides[1]} * (row / 2);
    if (uv_interleaved) {
      rgba_to_nv12(view, y, strides[0], u, strides[1]);
    } else {
      rgba_to_i420(view, y, strides[0], u, strides[1], planes[2] + ptrdiff_t{strides[2]} * (row / 2), strides[2]);
    }
  });
}

// The packed I420 planes of a prepared frame of width x height.
struct PackedPlanes {
  std::array<uint8_t*, 3> data;
  std::array<int, 3> strides;
  std::array<uint32_t, 3> rows;
  size_t bytes;
};

// The bytes of a tightly packed I420 picture.
size_t packed_bytes(uint32_t width, uint32_t height) {
  return size_t{width} * height + 2 * (size_t{(width + 1) / 2} * ((height + 1) / 2));
}

PackedPlanes packed_planes(uint8_t* base, uint32_t width, uint32_t height) {
  const uint32_t cw = (width + 1) / 2;
  const uint32_t ch = (height + 1) / 2;
  const size_t luma = size_t{width} * height;
  const size_t chroma = size_t{cw} * ch;
  return {{base, base + luma, base + luma + chroma},
          {static_cast<int>(width), static_cast<int>(cw), static_cast<int>(cw)},
          {height, ch, ch},
          packed_bytes(width, height)};
}

}  // namespace

bool Mp4Writer::takes_prepared_frames() const { return !m_impl->hardware; }

size_t Mp4Writer::prepared_frame_bytes() const { return packed_bytes(m_impl->width, m_impl->height); }

Status Mp4Writer::prepare_video_frame(std::span<const uint8_t> rgba, uint32_t row_bytes, uint32_t frame_width,
                                      uint32_t frame_height, PreparedFrame& out) const {
  const Impl& w = *m_impl;
  if (auto checked = check_frame(w, rgba, row_bytes, frame_width, frame_height); !checked) return checked;
  out.yuv.resize(packed_bytes(w.width, w.height));
  const PackedPlanes p = packed_planes(out.yuv.data(), w.width, w.height);
  convert_frame(rgba, row_bytes, w.width, w.height, p.data.data(), p.strides.data(), false);
  return {};
}

Status Mp4Writer::write_prepared_frame(uint32_t index, const PreparedFrame& prepared) {
  Impl& w = *m_impl;
  const PackedPlanes p = packed_planes(const_cast<uint8_t*>(prepared.yuv.data()), w.width, w.height);
  if (w.hardware || prepared.yuv.size() < p.bytes) return fail("frame smaller than encoder size");
  if (const int ok = av_frame_make_writable(w.picture); ok < 0) return fail("{}", av_error(ok));
  for (size_t plane = 0; plane < 3; ++plane) {
    const auto row = static_cast<size_t>(p.strides[plane]);
    for (uint32_t r = 0; r < p.rows[plane]; ++r)
      std::memcpy(w.picture->data[plane] + ptrdiff_t{w.picture->linesize[plane]} * r, p.data[plane] + row * r, row);
  }
  return w.send_picture(index);
}

Status Mp4Writer::write_video_frame(uint32_t index, std::span<const uint8_t> rgba, uint32_t frame_width,
                                    uint32_t frame_height) {
  Impl& w = *m_impl;
  if (auto checked = check_frame(w, rgba, frame_width * 4, frame_width, frame_height); !checked) return checked;
  if (const int ok = av_frame_make_writable(w.picture); ok < 0) return fail("{}", av_error(ok));
  convert_frame(rgba, frame_width * 4, w.width, w.height, w.picture->data, w.picture->linesize, w.hardware);
  return w.send_picture(index);
}

Status Mp4Writer::Impl::send_picture(uint32_t index) {
  Impl& w = *this;
  AVFrame* frame = w.picture;
  frame->pts = static_cast<int64_t>(index) * static_cast<int64_t>(w.frame_duration);
  if (w.hardware) {
    av_frame_unref(w.hw_picture);
    if (const int got = av_hwframe_get_buffer(w.video->hw_frames_ctx, w.hw_picture, 0); got < 0)
      return fail("{}", av_error(got));
    if (const int sent = av_hwframe_transfer_data(w.hw_picture, w.picture, 0); sent < 0)
      return fail("{}", av_error(sent));
    w.hw_picture->pts = frame->pts;
    frame = w.hw_picture;
  }
  if (const int sent = w.send_video(frame); sent < 0) return fail("encode frame {}: {}", index, av_error(sent));
  return {};
}

Status Mp4Writer::write_audio_chunk(uint64_t first_frame, std::span<const int16_t> samples) {
  Impl& w = *m_impl;
  if (samples.empty() || w.audio == nullptr) return {};
  if (samples.size() >= (uint64_t{1} << 31)) return fail("audio chunk too large");
  // The chunk lands at first_frame: a gap before it is silence, frames already queued are kept.
  const auto queued = static_cast<uint64_t>(w.queued_audio_frames());
  if (first_frame > queued) w.pending.resize(w.pending.size() + 2 * (first_frame - queued), 0);
  const uint64_t overlap = first_frame < queued ? std::min<uint64_t>(2 * (queued - first_frame), samples.size()) : 0;
  w.pending.insert(w.pending.end(), samples.begin() + static_cast<ptrdiff_t>(overlap), samples.end());
  const auto frame_size = static_cast<size_t>(w.audio->frame_size);
  size_t used = 0;
  while (w.pending.size() - used >= 2 * frame_size) {
    const int sent = w.send_audio(w.pending.data() + used, static_cast<int>(frame_size));
    used += 2 * frame_size;
    if (sent < 0) return fail("encode audio: {}", av_error(sent));
  }
  w.pending.erase(w.pending.begin(), w.pending.begin() + static_cast<ptrdiff_t>(used));
  return {};
}

Status finalize_sink_writer(Mp4Writer writer) {
  Impl& w = *writer.m_impl;
  if (w.audio != nullptr) {
    if (!w.pending.empty()) {
      const int sent = w.send_audio(w.pending.data(), static_cast<int>(w.pending.size() / 2));
      w.pending.clear();
      if (sent < 0) return fail("encode audio: {}", av_error(sent));
    }
    const int flushed = avcodec_send_frame(w.audio, nullptr);
    if (const int drained = flushed < 0 ? flushed : w.drain(w.audio, w.audio_stream); drained < 0)
      return fail("encode audio: {}", av_error(drained));
  }
  if (const int flushed = w.send_video(nullptr); flushed < 0) return fail("{}", av_error(flushed));
  if (const int ended = av_write_trailer(w.format); ended < 0) return fail("{}", av_error(ended));
  if (const int closed = avio_closep(&w.format->pb); closed < 0) return fail("{}", av_error(closed));
  return {};
}

}  // namespace tarno_lib::mp4
