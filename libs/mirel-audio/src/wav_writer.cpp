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
      m_silence(std::move(other.m_silence)),
      m_trouble(std::move(other.m_trouble)),
      m_lost_bytes(other.m_lost_bytes) {}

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
    m_trouble = std::move(other.m_trouble);
    m_lost_bytes = other.m_lost_bytes;
  }
  return *this;
}

WavWriter::~WavWriter() { close_quietly(); }

void WavWriter::close_quietly() {
  if (!m_fd) return;
  flush_buffer();
  m_fd.reset();
}

void WavWriter::flush_buffer() {
  if (m_buffer.empty()) return;
  // Written at its own place, so a part the disk refused before is a hole (silence) when given up.
  size_t written = 0;
  int err = 0;
  while (written < m_buffer.size()) {
    const ssize_t n = ::pwrite(m_fd.get(), m_buffer.data() + written, m_buffer.size() - written,
                               static_cast<off_t>(kWavHeaderSize + m_flushed + written));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      err = n < 0 ? errno : EIO;
      break;
    }
    written += static_cast<size_t>(n);
  }
  m_flushed += written;
  m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(written));
  if (err == 0) return;
  if (!m_trouble) m_trouble = "audio write: " + os_error_text(err);
  if (m_buffer.size() > kHeldOnFailure) {
    // The oldest held sound goes; the file keeps its place for it.
    size_t given_up = m_buffer.size() - kHeldOnFailure;
    given_up -= given_up % (size_t{m_channels} * 2);
    m_flushed += given_up;
    m_lost_bytes += given_up;
    m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(given_up));
  }
}

Status WavWriter::write_samples(std::span<const int16_t> samples) {
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(samples.data());
  size_t size = samples.size() * 2;
  while (size > 0) {
    // While the disk refuses sound the buffer holds more than a flush: the whole piece goes in, and
    // one write tries again.
    const size_t room = m_buffer.size() < m_flush_bytes ? m_flush_bytes - m_buffer.size() : size;
    const size_t take = std::min(room, size);
    m_buffer.insert(m_buffer.end(), bytes, bytes + take);
    bytes += take;
    size -= take;
    if (m_buffer.size() >= m_flush_bytes) flush_buffer();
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
    // Refused by a full disk: the stand-in silence stays, as for sound the disk refused.
    if (int err = mirel_platform::write_all_at(m_fd.get(), kWavHeaderSize + start, std::span(&piece, 1)); err != 0) {
      if (!m_trouble) m_trouble = "audio write: " + os_error_text(err);
    }
  }
  if (end > m_flushed) {
    const uint64_t from = std::max(start, m_flushed);
    std::memcpy(m_buffer.data() + (from - m_flushed), bytes + (from - start), static_cast<size_t>(end - from));
  }
  return {};
}

Status WavWriter::truncate(uint64_t frames) {
  if (frames >= m_frames) return {};
  const uint64_t bytes = frames * m_channels * 2;
  if (bytes >= m_flushed) {
    // The cut falls in what is still buffered.
    m_buffer.resize(static_cast<size_t>(bytes - m_flushed));
  } else {
    m_buffer.clear();
    if (::ftruncate(m_fd.get(), static_cast<off_t>(kWavHeaderSize + bytes)) != 0)
      return fail_text("audio write: " + os_error_text(errno));
    m_flushed = bytes;
    m_lost_bytes = std::min(m_lost_bytes, bytes);
  }
  m_frames = frames;
  return {};
}

Result<uint64_t> WavWriter::finish() && {
  flush_buffer();
  if (!m_buffer.empty()) {
    // The disk still refuses it: given up, as silence at its place.
    m_lost_bytes += m_buffer.size();
    m_flushed += m_buffer.size();
    m_buffer.clear();
  }
  uint64_t data = m_frames * m_channels * 2;
  // Sound given up at the end is silence too: the file is as long as its header says. Making it
  // longer takes no room on the disk.
  if (::ftruncate(m_fd.get(), static_cast<off_t>(kWavHeaderSize + data)) != 0 && !m_trouble)
    m_trouble = "audio write: " + os_error_text(errno);
  uint32_t data_size = data > 0xFFFF'FFFFu ? 0xFFFF'FFFFu : static_cast<uint32_t>(data);
  std::vector<uint8_t> header = wav_header(m_rate, m_channels, data_size);
  iovec piece{header.data(), header.size()};
  const int err = mirel_platform::write_all_at(m_fd.get(), 0, std::span(&piece, 1));
  m_fd.reset();
  // A header left as it was still reads as a WAV whose data is the rest of the file.
  if (err != 0 && !m_trouble) m_trouble = "audio header: " + os_error_text(err);
  return m_frames;
}

}  // namespace mirel_audio
