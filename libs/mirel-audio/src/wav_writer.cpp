#include "mirel_audio/wav_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "mirel_audio/wav.h"

namespace mirel_audio {

using mirel_platform::fail_text;
using mirel_platform::os_error_text;
using mirel_platform::Result;
using mirel_platform::Status;

WavWriter::WavWriter(mirel_platform::UniqueFd fd, uint32_t sample_rate, uint16_t channels)
    : m_fd(std::move(fd)), m_rate(sample_rate), m_channels(channels) {
  const size_t second = size_t{sample_rate} * channels * 2;
  m_flush_bytes = std::clamp<size_t>(second / kFlushesPerSecond, size_t{channels} * 2, kBufferSize);
  m_buffer.reserve(m_flush_bytes);
}

Result<WavWriter> WavWriter::create(const std::filesystem::path& path, uint32_t sample_rate, uint16_t channels) {
  if (sample_rate == 0 || channels == 0) return fail_text("invalid audio format");
  auto fd = mirel_platform::open_file(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (!fd) return fail_text("audio file: " + fd.error());
  if (int err = mirel_platform::write_all(fd->get(), wav_header(sample_rate, channels, 0)))
    return fail_text("audio file: " + os_error_text(err));
  return WavWriter(std::move(*fd), sample_rate, channels);
}

WavWriter::WavWriter(WavWriter&& other) noexcept
    : m_fd(std::move(other.m_fd)),
      m_buffer(std::move(other.m_buffer)),
      m_flushed(other.m_flushed),
      m_flush_bytes(other.m_flush_bytes),
      m_frames(other.m_frames),
      m_rate(other.m_rate),
      m_channels(other.m_channels),
      m_silence(std::move(other.m_silence)) {}

WavWriter& WavWriter::operator=(WavWriter&& other) noexcept {
  if (this != &other) {
    close_quietly();
    m_fd = std::move(other.m_fd);
    m_buffer = std::move(other.m_buffer);
    m_flushed = other.m_flushed;
    m_flush_bytes = other.m_flush_bytes;
    m_frames = other.m_frames;
    m_rate = other.m_rate;
    m_channels = other.m_channels;
    m_silence = std::move(other.m_silence);
  }
  return *this;
}

WavWriter::~WavWriter() { close_quietly(); }

void WavWriter::close_quietly() {
  if (!m_fd) return;
  (void)flush_buffer();
  m_fd.reset();
}

Status WavWriter::flush_buffer() {
  if (m_buffer.empty()) return {};
  size_t written = 0;
  int err = mirel_platform::write_all(m_fd.get(), m_buffer, &written);
  m_flushed += written;
  m_buffer.clear();
  if (err != 0) return fail_text(os_error_text(err));
  return {};
}

Status WavWriter::write_samples(std::span<const int16_t> samples) {
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(samples.data());
  size_t size = samples.size() * 2;
  while (size > 0) {
    size_t take = std::min(m_flush_bytes - std::min(m_flush_bytes, m_buffer.size()), size);
    m_buffer.insert(m_buffer.end(), bytes, bytes + take);
    bytes += take;
    size -= take;
    if (m_buffer.size() >= m_flush_bytes) {
      if (auto flushed = flush_buffer(); !flushed) return fail_text("audio write: " + flushed.error());
    }
  }
  m_frames += samples.size() / m_channels;
  return {};
}

Status WavWriter::write_silence(uint64_t frames) {
  if (m_silence.empty()) m_silence.assign(size_t{m_channels} * kSilenceChunkFrames, 0);
  while (frames > 0) {
    uint64_t chunk = std::min(frames, kSilenceChunkFrames);
    auto written = write_samples(std::span<const int16_t>(m_silence.data(), chunk * m_channels));
    if (!written) return written;
    frames -= chunk;
  }
  return {};
}

Status WavWriter::overwrite_samples(uint64_t first_frame, std::span<const int16_t> samples) {
  const uint64_t frame_bytes = uint64_t{m_channels} * 2;
  const uint64_t end = std::min(m_frames, first_frame + samples.size() / m_channels) * frame_bytes;
  const uint64_t start = first_frame * frame_bytes;
  if (start >= end) return {};
  const auto* bytes = reinterpret_cast<const uint8_t*>(samples.data());
  if (start < m_flushed) {
    const uint64_t in_file = std::min(end, m_flushed) - start;
    iovec piece{const_cast<uint8_t*>(bytes), static_cast<size_t>(in_file)};
    if (int err = mirel_platform::write_all_at(m_fd.get(), kWavHeaderSize + start, std::span(&piece, 1)))
      return fail_text("audio write: " + os_error_text(err));
  }
  if (end > m_flushed) {
    const uint64_t from = std::max(start, m_flushed);
    std::memcpy(m_buffer.data() + (from - m_flushed), bytes + (from - start), static_cast<size_t>(end - from));
  }
  return {};
}

Status WavWriter::truncate(uint64_t frames) {
  if (frames >= m_frames) return {};
  if (auto flushed = flush_buffer(); !flushed) return fail_text("audio write: " + flushed.error());
  const uint64_t bytes = frames * m_channels * 2;
  if (::ftruncate(m_fd.get(), static_cast<off_t>(kWavHeaderSize + bytes)) != 0 ||
      ::lseek(m_fd.get(), static_cast<off_t>(kWavHeaderSize + bytes), SEEK_SET) < 0)
    return fail_text("audio write: " + os_error_text(errno));
  m_flushed = bytes;
  m_frames = frames;
  return {};
}

Result<uint64_t> WavWriter::finish() && {
  if (auto flushed = flush_buffer(); !flushed) {
    close_quietly();
    return fail_text("audio flush: " + flushed.error());
  }
  uint64_t data = m_frames * m_channels * 2;
  uint32_t data_size = data > 0xFFFF'FFFFu ? 0xFFFF'FFFFu : static_cast<uint32_t>(data);
  std::vector<uint8_t> header = wav_header(m_rate, m_channels, data_size);
  int err = 0;
  if (::lseek(m_fd.get(), 0, SEEK_SET) < 0) {
    err = errno;
  } else {
    err = mirel_platform::write_all(m_fd.get(), header);
  }
  m_fd.reset();
  if (err != 0) return fail_text("audio header: " + os_error_text(err));
  return m_frames;
}

}  // namespace mirel_audio
