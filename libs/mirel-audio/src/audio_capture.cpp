#include "mirel_audio/audio_capture.h"

#include <bit>
#include <chrono>
#include <condition_variable>
#include <future>
#include <limits>
#include <mutex>
#include <thread>

#include "audio_stream.h"
#include "mirel_audio/wav_writer.h"
#include "mirel_platform/log.h"
#include "mirel_platform/perf_counter.h"
#include "mirel_platform/thread.h"
#include "take_track.h"

namespace mirel_audio {

using mirel_platform::fail_text;
using mirel_platform::Result;

namespace {

constexpr const char* kLogTarget = "mirel_audio::capture::imp";
constexpr auto kPollInterval = std::chrono::milliseconds(10);
constexpr auto kStartTimeout = std::chrono::seconds(5);
constexpr auto kStopTimeout = std::chrono::seconds(5);
// After the stop, how long the sound up to the take's end is waited for.
constexpr auto kEndWait = std::chrono::seconds(1);

// Raises the cell to level; bit patterns of non-negative floats order like their values.
void raise_peak(std::atomic<uint32_t>& cell, float level) {
  uint32_t bits = std::bit_cast<uint32_t>(level);
  uint32_t current = cell.load(std::memory_order_relaxed);
  while (bits > current && !cell.compare_exchange_weak(current, bits, std::memory_order_relaxed)) {
  }
}

float packet_peak(const std::vector<int16_t>& samples) {
  uint32_t peak = 0;
  for (int16_t s : samples) peak = std::max<uint32_t>(peak, static_cast<uint32_t>(std::abs(int32_t{s})));
  return static_cast<float>(peak) / 32768.0f;
}

}  // namespace

// The start tick of a capture opened before its take begins.
constexpr int64_t kNotBegun = std::numeric_limits<int64_t>::min();

struct CaptureShared {
  std::atomic<bool> stop{false};
  // Frame 0 of the file on the performance counter; sound before a begin is dropped.
  std::atomic<int64_t> start_tick{kNotBegun};
  // The take's end on the performance counter: the file ends there.
  std::atomic<int64_t> end_tick{kNotBegun};
  bool heard = false;  // the source delivered a packet (under the mutex)
  std::shared_ptr<std::atomic<uint32_t>> peak = std::make_shared<std::atomic<uint32_t>>(0);
  std::mutex mutex;
  std::condition_variable changed;
  std::optional<Result<uint64_t>> result;  // set when the loop ends normally
  std::optional<std::string> trouble;      // what the disk refused, set with the result
  bool ended = false;                      // set when the thread ends, also by an escaping failure
  mirel_platform::Thread thread;
};

namespace {

struct LoopArgs {
  StreamOpener opener;
  AudioEndpoint endpoint;
  std::optional<std::filesystem::path> wav_path;
  int64_t frequency = 1;
  TakeClock clock;
};

Result<uint64_t> run_loop(const LoopArgs& args, CaptureShared& shared, std::promise<mirel_platform::Status>& report,
                          std::optional<std::string>& trouble) {
  auto opened = args.opener(args.endpoint);
  if (!opened) {
    report.set_value(fail_text(opened.error()));
    return fail_text(opened.error());
  }
  std::unique_ptr<AudioStream> stream = std::move(*opened);
  const StreamFormat format = stream->format();
  const uint16_t out_channels = args.endpoint.output_channels();
  std::optional<WavWriter> writer;
  if (args.wav_path) {
    auto created = WavWriter::create(*args.wav_path, format.rate, out_channels);
    if (!created) {
      stream->stop();
      report.set_value(fail_text(created.error()));
      return fail_text(created.error());
    }
    writer.emplace(std::move(*created));
  }
  report.set_value({});

  const double frequency = static_cast<double>(std::max<int64_t>(args.frequency, 1));
  std::optional<TrackPlacer> placer;
  if (writer) placer.emplace(*writer);
  SourceClock source_clock(format.rate);
  bool begun = false;
  uint64_t packets = 0;
  std::optional<std::string> loop_error;
  std::optional<std::chrono::steady_clock::time_point> stop_seen_at;
  // The take frame the file ends at, once the take's end is known.
  auto end_frame = [&]() -> std::optional<uint64_t> {
    const int64_t start_tick = shared.start_tick.load(), end_tick = shared.end_tick.load();
    if (start_tick == kNotBegun || end_tick == kNotBegun) return std::nullopt;
    return static_cast<uint64_t>(
        std::max<int64_t>(std::llround(static_cast<double>(end_tick - start_tick) / frequency * format.rate), 0));
  };
  // Done once the stop is seen and the sound up to the take's end is in (or was waited for long enough).
  auto done = [&] {
    if (!stop_seen_at) return false;
    const std::optional<uint64_t> end = end_frame();
    return !placer || !end || placer->real_end() >= *end || std::chrono::steady_clock::now() - *stop_seen_at > kEndWait;
  };
  bool running = true;
  while (running) {
    if (!stop_seen_at && shared.stop.load()) stop_seen_at = std::chrono::steady_clock::now();
    const bool stop_seen = stop_seen_at.has_value();
    std::this_thread::sleep_for(kPollInterval);
    while (true) {
      auto next = stream->next_packet();
      if (!next) {
        MLOG_WARN(kLogTarget, "audio capture ended: {}", next.error());
        running = false;
        break;
      }
      if (!*next) {
        if (stop_seen && done()) running = false;
        const int64_t start_tick = shared.start_tick.load();
        if (placer && args.clock && !stop_seen && start_tick != kNotBegun) {
          const double since_start = static_cast<double>(args.clock() - start_tick) / frequency;
          if (auto kept = placer->keep_up(since_start, format.rate, end_frame()); !kept) {
            loop_error = kept.error();
            running = false;
          }
        }
        break;
      }
      const StreamPacket& packet = **next;
      std::vector<int16_t> samples;
      if (packet.silent || packet.data == nullptr) {
        samples.assign(size_t{packet.frames} * out_channels, 0);
      } else {
        samples = convert_to_pcm16({packet.data, packet.bytes}, format.kind, format.channels, out_channels);
      }
      const std::optional<uint64_t> position = packet.position_hns;
      stream->release();
      ++packets;
      if (packets == 1) {
        std::lock_guard lock(shared.mutex);
        shared.heard = true;
        shared.changed.notify_all();
      }
      const int64_t start_tick = shared.start_tick.load();
      if (!begun && start_tick != kNotBegun) {
        source_clock.begin(static_cast<double>(start_tick) / frequency);
        begun = true;
      }
      const uint64_t frame = source_clock.frames();
      const std::optional<double> stamp =
          position ? std::optional<double>(static_cast<double>(*position) / 1e7) : std::nullopt;
      const auto placement =
          source_clock.add(samples.size() / out_channels, stamp, placer ? static_cast<int64_t>(placer->real_end()) : 0);
      if (!placement) continue;
      raise_peak(*shared.peak, packet_peak(samples));
      if (!placer) continue;
      const std::optional<uint64_t> end = end_frame();
      mirel_platform::Status placed;
      if (const auto& move = placement->move) {
        if (move->lost) {
          MLOG_WARN(kLogTarget, "{} ms of sound lost on its way, silence in their place",
                    move->by * 1000 / int64_t{format.rate});
        } else {
          MLOG_DEBUG(kLogTarget, "sound from stream frame {} on moves {} frames", move->from, move->by);
        }
        placed = placer->move(*move, end);
      }
      if (placed) placed = placer->place(frame, placement->at, samples, end);
      if (!placed) {
        loop_error = placed.error();
        running = false;
        break;
      }
    }
  }
  if (placer && !loop_error) {
    if (const std::optional<uint64_t> end = end_frame()) {
      if (auto ended = placer->end_at(*end); !ended) loop_error = ended.error();
    }
  }
  stream->stop();
  placer.reset();
  uint64_t frames = 0;
  if (writer) {
    auto finished = std::move(*writer).finish();
    if (writer->trouble()) {
      // The sound the disk took is kept; what it refused for good is silence in its place.
      const std::string what = fmt::format("{}; {:.1f} s of sound not written", *writer->trouble(),
                                           double(writer->frames_lost()) / double(std::max(format.rate, 1u)));
      MLOG_WARN(kLogTarget, "audio capture kept its sound past a refused write: {}", what);
      if (writer->frames_lost() > 0) trouble = what;
    }
    writer.reset();
    if (!finished) return fail_text(finished.error());
    frames = *finished;
  }
  MLOG_DEBUG(kLogTarget, "audio capture stopped after {} packets, {} frames", packets, frames);
  if (loop_error) return fail_text(*loop_error);
  return frames;
}

}  // namespace

struct CaptureStarter {
  static AudioCapture make(std::shared_ptr<CaptureShared> shared) { return AudioCapture(std::move(shared)); }
};

AudioCapture::AudioCapture(std::shared_ptr<CaptureShared> shared) : m_shared(std::move(shared)) {}
AudioCapture::AudioCapture(AudioCapture&&) noexcept = default;
AudioCapture& AudioCapture::operator=(AudioCapture&& other) noexcept {
  if (this != &other) {
    (void)stop();
    m_shared = std::move(other.m_shared);
    m_stopped = std::move(other.m_stopped);
  }
  return *this;
}
AudioCapture::~AudioCapture() { (void)stop(); }

float AudioCapture::read_level() {
  if (!m_shared) return 0.0f;
  return std::bit_cast<float>(m_shared->peak->exchange(0));
}

std::shared_ptr<std::atomic<uint32_t>> AudioCapture::level_cell() const { return m_shared ? m_shared->peak : nullptr; }

bool AudioCapture::wait_for_sound(std::chrono::milliseconds timeout) {
  if (!m_shared) return false;
  std::unique_lock lock(m_shared->mutex);
  return m_shared->changed.wait_for(lock, timeout, [&] { return m_shared->heard || m_shared->ended; }) &&
         m_shared->heard;
}

void AudioCapture::begin_at(int64_t start_tick) {
  if (m_shared) m_shared->start_tick.store(start_tick);
}

void AudioCapture::end_at(int64_t end_tick) {
  if (m_shared) m_shared->end_tick.store(end_tick);
}

Result<uint64_t> AudioCapture::stop() {
  if (m_stopped) return *m_stopped;
  if (!m_shared) return uint64_t{0};
  CaptureShared& shared = *m_shared;
  shared.stop.store(true);
  std::unique_lock lock(shared.mutex);
  const bool ended = shared.changed.wait_for(lock, kStopTimeout, [&] { return shared.ended; });
  Result<uint64_t> result = !ended          ? fail_text("audio device did not stop in time")
                            : shared.result ? *shared.result
                                            : fail_text("audio thread panicked");
  lock.unlock();
  if (ended)
    shared.thread.join();
  else
    shared.thread.detach();  // it still holds the shared state, so it ends without harm
  m_stopped = result;
  return result;
}

Result<uint64_t> stop_audio_capture(AudioCapture& capture) { return capture.stop(); }

std::optional<std::string> AudioCapture::write_trouble() const {
  if (!m_shared || !m_stopped) return std::nullopt;
  std::lock_guard lock(m_shared->mutex);
  return m_shared->trouble;
}

Result<AudioCapture> start_audio_capture_with(StreamOpener opener, const AudioEndpoint& endpoint,
                                              const std::optional<std::filesystem::path>& wav_path,
                                              std::optional<int64_t> start_tick, int64_t frequency, TakeClock clock) {
  auto shared = std::make_shared<CaptureShared>();
  if (start_tick) shared->start_tick.store(*start_tick);
  auto report = std::make_shared<std::promise<mirel_platform::Status>>();
  std::future<mirel_platform::Status> reported = report->get_future();
  LoopArgs args{std::move(opener), endpoint, wav_path, frequency, std::move(clock)};
  auto thread =
      mirel_platform::spawn_thread("mirel-audio", [args = std::move(args), shared, report = std::move(report)] {
        // Marks the end however the loop leaves, so a stop never waits for a thread that is gone.
        struct EndMark {
          CaptureShared& shared;
          ~EndMark() {
            std::lock_guard lock(shared.mutex);
            shared.ended = true;
            shared.changed.notify_all();
          }
        } mark{*shared};
        mirel_platform::favour_current_thread();
        std::optional<std::string> trouble;
        Result<uint64_t> result = run_loop(args, *shared, *report, trouble);
        std::lock_guard lock(shared->mutex);
        shared->result = std::move(result);
        shared->trouble = std::move(trouble);
      });
  if (!thread) {
    std::string cause = thread.error();
    if (cause.starts_with("failed to spawn thread: ")) cause.erase(0, 24);
    return fail_text("audio thread: " + cause);
  }
  if (reported.wait_for(kStartTimeout) != std::future_status::ready) {
    shared->stop.store(true);
    thread->detach();
    return fail_text("audio device did not start");
  }
  mirel_platform::Status status;
  try {
    status = reported.get();
  } catch (const std::future_error&) {
    // The thread ended without reporting.
    shared->stop.store(true);
    thread->detach();
    return fail_text("audio device did not start");
  }
  if (!status) {
    thread->join();
    return fail_text(status.error());
  }
  shared->thread = std::move(*thread);
  return CaptureStarter::make(std::move(shared));
}

Result<AudioCapture> start_audio_capture(const AudioEndpoint& endpoint,
                                         const std::optional<std::filesystem::path>& wav_path, int64_t start_tick,
                                         int64_t frequency) {
  return start_audio_capture_with(open_pulse_stream, endpoint, wav_path, start_tick, frequency,
                                  [] { return mirel_platform::perf_counter::now_ticks(); });
}

Result<AudioCapture> open_audio_capture(const AudioEndpoint& endpoint, const std::filesystem::path& wav_path,
                                        int64_t frequency) {
  return start_audio_capture_with(open_pulse_stream, endpoint, wav_path, std::nullopt, frequency,
                                  [] { return mirel_platform::perf_counter::now_ticks(); });
}

}  // namespace mirel_audio
