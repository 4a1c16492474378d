#include "take_track.h"

#include <algorithm>
#include <cmath>

namespace mirel_audio {

using mirel_platform::Status;

double SourceClock::median() const {
  std::vector<double> bases;
  bases.reserve(m_stamps.size());
  for (const Stamp& s : m_stamps) bases.push_back(s.base);
  const auto middle = bases.begin() + static_cast<std::ptrdiff_t>(bases.size() / 2);
  std::nth_element(bases.begin(), middle, bases.end());
  return *middle;
}

int64_t SourceClock::take_offset(double base) const {
  return static_cast<int64_t>(std::llround((base - *m_start) * m_rate));
}

std::optional<SourceClock::Placement> SourceClock::add(uint64_t frames, std::optional<double> stamp,
                                                       int64_t fallback_at) {
  const uint64_t frame = m_frames;
  m_frames += frames;
  if (stamp) {
    m_stamps.push_back({frame, *stamp - static_cast<double>(frame) / m_rate});
    const auto window = static_cast<uint64_t>(kWindowSeconds * m_rate);
    while (m_stamps.front().frame + window < frame) m_stamps.pop_front();
    if (!m_first_stamp) m_first_stamp = frame;
  }
  if (!m_start) return std::nullopt;
  Placement placed;
  if (!m_offset) {
    m_offset = m_stamps.empty() ? fallback_at - static_cast<int64_t>(frame) : take_offset(median());
    m_first_placed = frame;
  } else if (stamp) {
    placed.move = steer();
  }
  placed.at = static_cast<int64_t>(frame) + *m_offset;
  return placed;
}

std::optional<SourceClock::Move> SourceClock::steer() {
  const uint64_t frame = m_stamps.back().frame;
  const int64_t by = take_offset(median()) - *m_offset;
  const bool warming = frame - *m_first_stamp < static_cast<uint64_t>(kWindowSeconds * m_rate);
  if (warming) {
    // The first second: the stamps so far are all there is to go by, and what was placed moves with them.
    if (std::abs(by) * 1000 < int64_t{m_rate} * 2) return std::nullopt;
    *m_offset += by;
    return Move{m_first_placed, by};
  }
  if (by > static_cast<int64_t>(kStepSeconds * m_rate)) {
    *m_offset += by;
    return Move{step_start(by), by, true};
  }
  const auto drift = static_cast<int64_t>(kDriftSeconds * m_rate);
  if (std::abs(by) > drift && frame >= m_drifted_at + static_cast<uint64_t>(kDriftEverySeconds * m_rate)) {
    *m_offset += by > 0 ? 1 : -1;
    m_drifted_at = frame;
  }
  return std::nullopt;
}

// The first stamp of the step: the one after the last stamp that lies less than half the step late.
uint64_t SourceClock::step_start(int64_t by) const {
  uint64_t start = m_stamps.front().frame;
  for (const Stamp& s : m_stamps) {
    if (take_offset(s.base) - (*m_offset - by) < by / 2) start = s.frame + 1;
  }
  for (const Stamp& s : m_stamps) {
    if (s.frame >= start) return s.frame;
  }
  return m_stamps.back().frame;
}

Status TrackPlacer::write_at(uint64_t at, std::span<const int16_t> samples) {
  const uint16_t channels = m_writer.channels();
  const uint64_t written = m_writer.frames_written();
  if (at > written) {
    if (auto padded = m_writer.write_silence(at - written); !padded) return padded;
  }
  const uint64_t frames = samples.size() / channels;
  const uint64_t over = at < written ? std::min(frames, written - at) : 0;
  if (over > 0) {
    if (auto replaced = m_writer.overwrite_samples(at, samples.first(over * channels)); !replaced) return replaced;
  }
  if (over < frames) return m_writer.write_samples(samples.subspan(over * channels));
  return {};
}

Status TrackPlacer::clear(uint64_t from, uint64_t to) {
  to = std::min(to, m_writer.frames_written());
  const std::vector<int16_t> zeros(size_t{WavWriter::kSilenceChunkFrames} * m_writer.channels(), 0);
  for (uint64_t at = from; at < to; at += WavWriter::kSilenceChunkFrames) {
    const uint64_t n = std::min(to - at, WavWriter::kSilenceChunkFrames);
    if (auto cleared = m_writer.overwrite_samples(at, std::span(zeros).first(n * m_writer.channels())); !cleared)
      return cleared;
  }
  return {};
}

// Writes what of a packet lies in [0, end), after the sound placed so far.
Status TrackPlacer::write(int64_t at, std::span<const int16_t> samples, std::optional<uint64_t> end) {
  const uint16_t channels = m_writer.channels();
  int64_t frames = static_cast<int64_t>(samples.size() / channels);
  if (at < 0) {
    const int64_t before = std::min(frames, -at);
    samples = samples.subspan(static_cast<size_t>(before) * channels);
    frames -= before;
    at = 0;
  }
  if (end) frames = std::min(frames, static_cast<int64_t>(*end) - at);
  if (frames <= 0) return {};
  samples = samples.first(static_cast<size_t>(frames) * channels);
  const int64_t gap = at - static_cast<int64_t>(m_real_end);
  if (gap > 0 && gap <= kStretchFrames) {
    for (int64_t i = 0; i < gap; ++i) {
      if (auto repeated = write_at(m_real_end + static_cast<uint64_t>(i), samples.first(channels)); !repeated)
        return repeated;
    }
  }
  // A longer gap is silence already: the file past the sound placed holds nothing else.
  if (auto written = write_at(static_cast<uint64_t>(at), samples); !written) return written;
  m_real_end = static_cast<uint64_t>(at + frames);
  return {};
}

Status TrackPlacer::place(uint64_t frame, int64_t at, std::span<const int16_t> samples, std::optional<uint64_t> end) {
  if (auto written = write(at, samples, end); !written) return written;
  m_kept.push_back({frame, at, std::vector<int16_t>(samples.begin(), samples.end())});
  const auto kept = static_cast<uint64_t>(kKeptSeconds * m_writer.sample_rate());
  while (m_kept.front().frame + kept < frame) m_kept.pop_front();
  return {};
}

Status TrackPlacer::move(const SourceClock::Move& move, std::optional<uint64_t> end) {
  auto first = std::find_if(m_kept.begin(), m_kept.end(), [&](const Kept& k) { return k.frame >= move.from; });
  if (first == m_kept.end()) return {};
  const auto from = static_cast<uint64_t>(std::max<int64_t>(first->at, 0));
  if (from < m_real_end) {
    if (auto cleared = clear(from, m_real_end); !cleared) return cleared;
    m_real_end = from;
  }
  for (auto it = first; it != m_kept.end(); ++it) {
    it->at += move.by;
    if (auto written = write(it->at, it->samples, end); !written) return written;
  }
  return {};
}

Status TrackPlacer::keep_up(double seconds_since_start, uint32_t rate, std::optional<uint64_t> end) {
  double behind = (seconds_since_start - kStallSeconds) * rate;
  if (end) behind = std::min(behind, static_cast<double>(*end));
  if (!(behind > static_cast<double>(m_writer.frames_written()))) return {};
  return m_writer.write_silence(static_cast<uint64_t>(behind) - m_writer.frames_written());
}

Status TrackPlacer::end_at(uint64_t end) {
  const uint64_t written = m_writer.frames_written();
  m_real_end = std::min(m_real_end, end);
  if (written < end) return m_writer.write_silence(end - written);
  if (written > end) return m_writer.truncate(end);
  return {};
}

}  // namespace mirel_audio
