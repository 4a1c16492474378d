#pragma once
// The MP4 writer: one file with an H.264 or HEVC video stream and, when asked, an AAC stream, fed
// with RGBA frames and 16-bit stereo PCM chunks at 48 kHz. Built on libavformat and libavcodec
// (libx264, libx265, the native AAC encoder; VAAPI encoders when hardware is asked for), none of
// which shows in this header. Video is BT.709, limited range, 4:2:0, tagged as such in the stream.
//
// Times follow 100-nanosecond units: frame i starts at i x frame_duration_for(fps); an audio chunk
// starts at audio_chunk_time(first_frame, samples).start, so chunks tile without drift.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "mirel_platform/result.h"

namespace tarno_lib::mp4 {

inline constexpr const char* kLogTarget = "tarno_lib::mp4::imp";
inline constexpr uint32_t kAudioRate = 48000;

enum class Codec { H264, Hevc };
enum class Encoders { Hardware, Software };

// "h264" or "hevc".
const char* codec_name(Codec codec);

// Bits per second: with bitrate_mbps, 0 gives 1,000,000 and v gives min(v, 200) x 10^6; otherwise
// fps x width x height x (0.04 + 0.16 x (q - 40) / 60), q the quality clamped to 40..100, truncated,
// at least 1,000,000 and at most 50,000,000.
uint32_t bitrate_for(uint32_t width, uint32_t height, uint32_t fps, uint8_t quality,
                     std::optional<uint32_t> bitrate_mbps);

// 10^7 / fps in 100 ns units, fps 0 taken as 1 and a result of 0 raised to 1.
uint64_t frame_duration_for(uint32_t fps);

struct ChunkTime {
  uint64_t start = 0;     // 100 ns units
  uint64_t duration = 0;  // 100 ns units
};
// The time of `samples` interleaved stereo samples starting after `first_frame` audio frames.
ChunkTime audio_chunk_time(uint64_t first_frame, uint64_t samples);

struct WriterSettings {
  std::filesystem::path path;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t fps = 30;
  uint8_t quality = 80;
  Encoders encoders = Encoders::Software;
  bool audio = false;
  Codec codec = Codec::H264;
  std::optional<uint32_t> bitrate_mbps;
  // Encoder threads; 0 lets the encoder choose from the processor count.
  uint32_t threads = 0;
};

// A frame converted for a software encoder ahead of writing it: planar 4:2:0, each plane's rows
// packed, of the writer's size.
struct PreparedFrame {
  std::vector<uint8_t> yuv;
};

class Mp4Writer {
 public:
  Mp4Writer(Mp4Writer&&) noexcept;
  Mp4Writer& operator=(Mp4Writer&&) noexcept;
  // Dropping a writer that was not finalised releases it; the file it leaves is incomplete.
  ~Mp4Writer();

  // Writes output frame `index`: the top-left width x height pixels of an RGBA frame whose rows
  // are frame_width x 4 bytes apart. "frame smaller than encoder size"; "encode frame N: " + cause.
  mirel_platform::Status write_video_frame(uint32_t index, std::span<const uint8_t> rgba, uint32_t frame_width,
                                           uint32_t frame_height);
  // write_video_frame in two steps, so that one frame is converted while another is encoded. Only for
  // software encoders (takes_prepared_frames); prepare_video_frame may run beside the writer's other
  // calls. Same errors as write_video_frame.
  bool takes_prepared_frames() const;
  // The bytes of a prepared frame, so buffers kept for them keep their size.
  size_t prepared_frame_bytes() const;
  mirel_platform::Status prepare_video_frame(std::span<const uint8_t> rgba, uint32_t row_bytes, uint32_t frame_width,
                                             uint32_t frame_height, PreparedFrame& out) const;
  mirel_platform::Status write_prepared_frame(uint32_t index, const PreparedFrame& frame);
  // Interleaved stereo samples following `first_frame` frames already written. Nothing happens
  // without an audio stream or for an empty chunk. "audio chunk too large"; "encode audio: " + cause.
  mirel_platform::Status write_audio_chunk(uint64_t first_frame, std::span<const int16_t> samples);

  bool has_audio() const;
  Codec codec() const;
  uint32_t width() const;
  uint32_t height() const;
  uint64_t frame_duration() const;

  struct Impl;

 private:
  friend mirel_platform::Result<Mp4Writer> create_sink_writer(const WriterSettings& settings);
  friend mirel_platform::Status finalize_sink_writer(Mp4Writer writer);
  explicit Mp4Writer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> m_impl;
};

// Opens the file at settings.path (created or truncated) with its streams and writes its header.
// Errors: "create MP4 writer: " + cause, "h264 stream: "/"hevc stream: " + cause, "AAC stream: " +
// cause, or the cause alone when writing the header fails. A failed call may leave a file behind.
mirel_platform::Result<Mp4Writer> create_sink_writer(const WriterSettings& settings);

// Drains the encoders, writes the index and closes the file; the writer is gone in both outcomes.
mirel_platform::Status finalize_sink_writer(Mp4Writer writer);

}  // namespace tarno_lib::mp4
