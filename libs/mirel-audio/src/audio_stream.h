#pragma once
// A running capture stream of one source, used only on the capture thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "mirel_audio/audio_capture.h"
#include "mirel_audio/audio_endpoint.h"
#include "mirel_platform/result.h"

namespace mirel_audio {

struct StreamFormat {
  SampleKind kind = SampleKind::Int16;
  uint16_t channels = 0;
  uint32_t rate = 0;
};

struct StreamPacket {
  const uint8_t* data = nullptr;  // null for a hole: the frames are silence
  size_t bytes = 0;
  uint32_t frames = 0;
  bool silent = false;
  std::optional<uint64_t> position_hns;  // start of the packet; none when it could not be stamped
};

class AudioStream {
 public:
  virtual ~AudioStream() = default;
  virtual StreamFormat format() const = 0;
  // The next pending packet, none when nothing is pending, or an error when the stream ended.
  // A returned packet stays valid until release().
  virtual mirel_platform::Result<std::optional<StreamPacket>> next_packet() = 0;
  virtual void release() = 0;
  // Stops the stream; idempotent.
  virtual void stop() = 0;
};

// Opens and starts a stream for the endpoint; errors carry the capture's texts.
using StreamOpener = std::function<mirel_platform::Result<std::unique_ptr<AudioStream>>(const AudioEndpoint&)>;

// The sound-server backend.
mirel_platform::Result<std::unique_ptr<AudioStream>> open_pulse_stream(const AudioEndpoint& endpoint);

// The take's clock in the ticks of start_tick; none for a capture that never pads a stalled source.
using TakeClock = std::function<int64_t()>;

// start_audio_capture over any backend (tests use a scripted one); without a start tick, as
// open_audio_capture. With a clock, a source that delivers nothing for a while is kept up with by
// silence that its late sound is written over.
mirel_platform::Result<AudioCapture> start_audio_capture_with(StreamOpener opener, const AudioEndpoint& endpoint,
                                                              const std::optional<std::filesystem::path>& wav_path,
                                                              std::optional<int64_t> start_tick, int64_t frequency,
                                                              TakeClock clock = {});

}  // namespace mirel_audio
