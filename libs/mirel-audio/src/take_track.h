#pragma once
// Where the sound of one source goes in a take's file, used only on the capture thread.

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

#include "mirel_audio/wav_writer.h"
#include "mirel_platform/result.h"

namespace mirel_audio {

// The clock of one source. Its frames follow each other without gaps, so a packet begins where the one
// before it ended; the packets' stamps (when their first frame entered the source) steer that only
// through their median over the last second. A stamp that is late because the computer was busy is
// outvoted and never followed; a slow drift between the source's clock and the take's is taken up a
// frame per packet; a lasting step of the stamps (sound lost on its way, or never delivered) becomes
// silence from where it began. Until a second of stamps has come in, the clock follows their median.
class SourceClock {
 public:
  // Frames placed from the stream frame `from` on belong `by` frames later (earlier when negative):
  // a lasting step (`lost`: sound the source lost before `from`), or the first second's stamps.
  struct Move {
    uint64_t from = 0;
    int64_t by = 0;
    bool lost = false;
  };
  struct Placement {
    int64_t at = 0;  // the take frame of the packet's first frame; negative before the take's start
    std::optional<Move> move;
  };

  static constexpr double kWindowSeconds = 1.0;
  // Drift is taken up beyond this, a frame at a time, at most one every kDriftEverySeconds (200 ppm
  // at 48 kHz; a device's clock runs apart by a tenth of that).
  static constexpr double kDriftSeconds = 0.01;
  static constexpr double kDriftEverySeconds = 0.1;
  static constexpr double kStepSeconds = 0.03;

  explicit SourceClock(uint32_t rate) : m_rate(rate) {}

  // Take frame 0 lies at `start` seconds; packets are placed from now on.
  void begin(double start) { m_start = start; }
  // Counts the next packet of `frames` frames, its first frame stamped at `stamp` seconds (none: the
  // source could not say). Answers where it goes once the take has begun; a packet with nothing to go
  // by (no stamp so far) goes at `fallback_at`.
  std::optional<Placement> add(uint64_t frames, std::optional<double> stamp, int64_t fallback_at);
  // Stream frames counted so far.
  uint64_t frames() const { return m_frames; }

 private:
  struct Stamp {
    uint64_t frame = 0;
    double base = 0;  // the time of stream frame 0 that this stamp says
  };
  double median() const;
  int64_t take_offset(double base) const;
  std::optional<Move> steer();
  uint64_t step_start(int64_t by) const;

  uint32_t m_rate;
  uint64_t m_frames = 0;
  std::deque<Stamp> m_stamps;
  std::optional<uint64_t> m_first_stamp;
  std::optional<double> m_start;
  // The take frame of stream frame 0, once anything was placed.
  std::optional<int64_t> m_offset;
  uint64_t m_first_placed = 0;
  uint64_t m_drifted_at = 0;
};

// The take's file: packets written where their clock puts them, over what stood there (silence kept
// up with, or sound a move shifts). The last seconds placed are kept, so a move can place them anew.
class TrackPlacer {
 public:
  explicit TrackPlacer(WavWriter& writer) : m_writer(writer) {}

  // The end of the sound placed so far; past it the file holds only silence that stands in for sound
  // not delivered yet.
  uint64_t real_end() const { return m_real_end; }

  // Writes a packet's samples (stream frame `frame` on) from take frame `at` on; frames before take
  // frame 0 and from `end` on are left out. A gap after the sound placed so far is silence, but for the
  // frame or two a drift step leaves, where the packet's first frame is repeated (silence would click).
  mirel_platform::Status place(uint64_t frame, int64_t at, std::span<const int16_t> samples,
                               std::optional<uint64_t> end);
  // Places the kept packets from stream frame `move.from` on anew, `move.by` frames away: silence fills
  // the room a later place leaves, and sound an earlier place leaves behind is cleared.
  mirel_platform::Status move(const SourceClock::Move& move, std::optional<uint64_t> end);

  // Keeps the file within kStallSeconds of the take's clock (and short of `end`) while the source
  // delivers nothing, so a program killed meanwhile still leaves the sound's length on the disk.
  mirel_platform::Status keep_up(double seconds_since_start, uint32_t rate, std::optional<uint64_t> end);
  // Makes the file exactly `end` frames long: silence for sound that never came, nothing past it.
  mirel_platform::Status end_at(uint64_t end);

 private:
  static constexpr double kStallSeconds = 0.25;
  static constexpr double kKeptSeconds = 2.0;
  static constexpr int64_t kStretchFrames = 2;
  struct Kept {
    uint64_t frame = 0;
    int64_t at = 0;
    std::vector<int16_t> samples;
  };
  mirel_platform::Status write(int64_t at, std::span<const int16_t> samples, std::optional<uint64_t> end);
  mirel_platform::Status write_at(uint64_t at, std::span<const int16_t> samples);
  mirel_platform::Status clear(uint64_t from, uint64_t to);

  WavWriter& m_writer;
  uint64_t m_real_end = 0;
  std::deque<Kept> m_kept;
};

}  // namespace mirel_audio
