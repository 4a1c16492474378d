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

namespace mirel_audio {

using mirel_platform::fail_text;
using mirel_platform::Result;

namespace {

constexpr const char* kLogTarget = "mirel_audio::capture::imp";
constexpr auto kPollInterval = std::chrono::milliseconds(10);
constexpr auto kStartTimeout = std::chrono::seconds(5);
constexpr auto kStopTimeout = std::chrono::seconds(5);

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

// Where packets go in the file. Up to `real_end` the file holds delivered sound and the silence of
// gaps between it; frames after it, up to the frames written, stand in for sound a late source has
// not delivered yet, and are written over when it arrives.
class TrackPlacer {
 public:
  explicit TrackPlacer(WavWriter& writer) : m_writer(writer) {}

  uint64_t real_end() const { return m_real_end; }

  // Writes the packet's samples from frame `at` on.
  mirel_platform::Status place(uint64_t at, std::span<const int16_t> samples) {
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
    if (over < frames) {
      if (auto appended = m_writer.write_samples(samples.subspan(over * channels)); !appended) return appended;
    }
    m_real_end = at + frames;
    return {};
  }

  // Keeps the file within kStallSeconds of the take's clock while the source delivers nothing, so a
  // program killed meanwhile still leaves the sound's length on the disk.
  mirel_platform::Status keep_up(double seconds_since_start, uint32_t rate) {
    const double behind = (seconds_since_start - kStallSeconds) * rate;
    if (!(behind > static_cast<double>(m_writer.frames_written()))) return {};
    return m_writer.write_silence(static_cast<uint64_t>(behind) - m_writer.frames_written());
  }

 private:
  static constexpr double kStallSeconds = 0.25;
  WavWriter& m_writer;
  uint64_t m_real_end = 0;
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
  bool first_packet = true;
  uint64_t packets = 0;
  std::optional<std::string> loop_error;
  bool running = true;
  while (running) {
    const bool stop_seen = shared.stop.load();
    std::this_thread::sleep_for(kPollInterval);
    while (true) {
      auto next = stream->next_packet();
      if (!next) {
        MLOG_WARN(kLogTarget, "audio capture ended: {}", next.error());
        running = false;
        break;
      }
      if (!*next) {
        if (stop_seen) running = false;
        const int64_t start_tick = shared.start_tick.load();
        if (placer && args.clock && !stop_seen && start_tick != kNotBegun) {
          const double since_start = static_cast<double>(args.clock() - start_tick) / frequency;
          if (auto kept = placer->keep_up(since_start, format.rate); !kept) {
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
      if (start_tick == kNotBegun) continue;
      raise_peak(*shared.peak, packet_peak(samples));
      if (!placer) continue;

      const double start_seconds = static_cast<double>(start_tick) / frequency;
      const uint64_t real_end = placer->real_end();
      PacketAlignment a = align_packet(position, start_seconds, format.rate, real_end, first_packet);
      uint64_t drop = std::min<uint64_t>(a.drop_frames * out_channels, samples.size());
      const auto kept = std::span<const int16_t>(samples).subspan(static_cast<size_t>(drop));
      if (a.pad_frames > 0 || !kept.empty()) {
        if (auto placed = placer->place(real_end + a.pad_frames, kept); !placed) {
          loop_error = placed.error();
          running = false;
          break;
        }
      }
      if (!kept.empty()) first_packet = false;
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
