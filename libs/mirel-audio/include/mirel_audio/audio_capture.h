#pragma once
// Records one audio source of a take into a 16-bit WAV file whose frame 0 lies at the take's start
// tick, on its own thread "mirel-audio", and keeps a running peak level for the level meter.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "mirel_audio/audio_endpoint.h"
#include "mirel_platform/result.h"

namespace mirel_audio {

enum class SampleKind { Float32, Int16, Int24, Int32 };

size_t bytes_per_sample(SampleKind kind);

// Whole frames of device samples as interleaved 16-bit samples with output_channels channels:
// mono is the mean of the channels; stereo duplicates a single channel, or takes
// left = ch0 + 0.707·ch2, right = ch1 + 0.707·ch2 (ch2 only with three or more channels).
std::vector<int16_t> convert_to_pcm16(std::span<const uint8_t> bytes, SampleKind kind, uint16_t device_channels,
                                      uint16_t output_channels);

struct CaptureShared;

class AudioCapture {
 public:
  AudioCapture(AudioCapture&&) noexcept;
  AudioCapture& operator=(AudioCapture&&) noexcept;
  AudioCapture(const AudioCapture&) = delete;
  AudioCapture& operator=(const AudioCapture&) = delete;
  // Stops as stop_audio_capture does, discarding the result.
  ~AudioCapture();

  // The highest peak (0..1) since the previous read; the cell is reset to 0.
  float read_level();
  // The peak cell, for readers that outlive nothing but share the level.
  std::shared_ptr<std::atomic<uint32_t>> level_cell() const;

  // Waits at most `timeout` until the source has delivered its first packet; true when it has.
  bool wait_for_sound(std::chrono::milliseconds timeout);
  // Frame 0 of the file of a capture opened before its take: sound from this tick on is recorded,
  // and sound before it (or before this call) is dropped.
  void begin_at(int64_t start_tick);
  // The take's end: the file ends at this tick, silence standing for sound that did not come and
  // nothing after it. Set before the stop, which then waits (at most a second) for the sound up to it.
  void end_at(int64_t end_tick);

  // After the stop: the first write the disk refused and how much sound that cost ("audio write:
  // …; 2.0 s of sound not written"), none when no sound was lost. A refused write does not end the
  // capture: the sound is held and goes to the file once the disk takes it again, what could not be
  // held is silence at its place, and the stop answers the frames as usual.
  std::optional<std::string> write_trouble() const;

 private:
  friend struct CaptureStarter;
  friend mirel_platform::Result<uint64_t> stop_audio_capture(AudioCapture& capture);
  explicit AudioCapture(std::shared_ptr<CaptureShared> shared);
  mirel_platform::Result<uint64_t> stop();

  std::shared_ptr<CaptureShared> m_shared;
  std::optional<mirel_platform::Result<uint64_t>> m_stopped;
};

// Starts the capture and waits (at most 5 s) until the source runs and the WAV file exists.
mirel_platform::Result<AudioCapture> start_audio_capture(const AudioEndpoint& endpoint,
                                                         const std::optional<std::filesystem::path>& wav_path,
                                                         int64_t start_tick, int64_t frequency);

// Opens the source and runs it without recording until begin_at: a sound server gives a new
// stream its first sound only a moment after it connects, and sound from before that cannot be
// had, so a take opens its sources first and begins once they deliver. Waits as start does.
mirel_platform::Result<AudioCapture> open_audio_capture(const AudioEndpoint& endpoint,
                                                        const std::filesystem::path& wav_path, int64_t frequency);

// Stops the capture, waits (at most 5 s) for the file to be finished and answers the frames written.
// Errors: the loop's, "audio thread panicked", "audio device did not stop in time". A second call
// answers the same without waiting.
mirel_platform::Result<uint64_t> stop_audio_capture(AudioCapture& capture);

}  // namespace mirel_audio
