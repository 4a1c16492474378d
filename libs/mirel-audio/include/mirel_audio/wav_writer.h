#pragma once
// Streams 16-bit PCM into a WAV file through a buffer of at most 256 KiB, written out whenever it
// holds a tenth of a second of sound, so a program that is killed loses no more than that. The
// header (data size 0) is on the disk from the creation on, so the file is a readable WAV at every
// moment; finish() patches it, and a writer dropped unfinished leaves data size 0, which the reader
// takes as "the rest of the file".
// A write the disk refuses (it is full) is no failure of the writer: the sound is held and written
// once the disk takes it again; sound held past kHeldOnFailure is given up as silence in its place,
// so what comes after keeps its time. trouble() tells what happened.
// Owned and used by one thread.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "mirel_platform/file_io.h"
#include "mirel_platform/result.h"

namespace mirel_audio {

class WavWriter {
 public:
  static constexpr size_t kBufferSize = 262'144;
  static constexpr uint64_t kSilenceChunkFrames = 4'096;
  // The buffer is written out once it holds this share of a second of sound.
  static constexpr uint32_t kFlushesPerSecond = 10;
  // The most sound held while the disk refuses it.
  static constexpr size_t kHeldOnFailure = 4u << 20;

  static mirel_platform::Result<WavWriter> create(const std::filesystem::path& path, uint32_t sample_rate,
                                                  uint16_t channels);

  WavWriter(WavWriter&& other) noexcept;
  WavWriter& operator=(WavWriter&& other) noexcept;
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;
  // Flushes what is buffered (errors ignored) and closes the file without patching the header.
  ~WavWriter();

  mirel_platform::Status write_samples(std::span<const int16_t> samples);
  mirel_platform::Status write_silence(uint64_t frames);
  // Writes samples over frames already written, from `first_frame` on: in the buffer while they
  // are there, in the file once they were written out. Frames past the written ones are not touched.
  mirel_platform::Status overwrite_samples(uint64_t first_frame, std::span<const int16_t> samples);
  // Cuts the file to its first `frames` frames (no more than are written).
  mirel_platform::Status truncate(uint64_t frames);
  // Flushes, patches the header and closes; answers the frames written, sound the disk refused
  // included (it is silence in the file). Errors: only a file that cannot be finished at all.
  mirel_platform::Result<uint64_t> finish() &&;

  // The first write the disk refused ("audio write: " and the cause), none while every one went in.
  const std::optional<std::string>& trouble() const { return m_trouble; }
  // Frames given up as silence because the disk refused them.
  uint64_t frames_lost() const { return m_lost_bytes / (uint64_t{m_channels} * 2); }

  uint64_t frames_written() const { return m_frames; }
  uint32_t sample_rate() const { return m_rate; }
  uint16_t channels() const { return m_channels; }

 private:
  WavWriter(mirel_platform::UniqueFd fd, uint32_t sample_rate, uint16_t channels);
  // Writes the buffer out after what is in the file; what the disk refuses stays buffered (or,
  // past kHeldOnFailure, is given up) and the first refusal is kept as the trouble.
  void flush_buffer();
  void close_quietly();

  mirel_platform::UniqueFd m_fd;
  std::vector<uint8_t> m_buffer;
  // Bytes of sample data in the file, before those in the buffer.
  uint64_t m_flushed = 0;
  size_t m_flush_bytes = kBufferSize;
  uint64_t m_frames = 0;
  uint32_t m_rate = 0;
  uint16_t m_channels = 0;
  std::vector<int16_t> m_silence;
  std::optional<std::string> m_trouble;
  uint64_t m_lost_bytes = 0;
};

}  // namespace mirel_audio
