// The capture backend on the sound server: the default source, the monitor of the default sink, or
// a source by name. Packets are stamped on the performance counter by the data queued behind them
// (the server's latency figure for a monitor includes the sink's playback buffer, which the
// recording must not be shifted by).

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>

#include "audio_stream.h"
#include "mirel_platform/perf_counter.h"
#include "pulse_connection.h"

namespace mirel_audio {

using mirel_platform::fail_text;
using mirel_platform::Result;

namespace {

constexpr auto kConnectTimeout = std::chrono::milliseconds(3000);
constexpr int64_t kJitterNs = 20'000'000;

// Our sample kinds; any other server format is recorded as float and converted by the server.
std::optional<SampleKind> kind_of(pa_sample_format_t format) {
  switch (format) {
    case PA_SAMPLE_S16LE:
      return SampleKind::Int16;
    case PA_SAMPLE_S24LE:
      return SampleKind::Int24;
    case PA_SAMPLE_S32LE:
      return SampleKind::Int32;
    case PA_SAMPLE_FLOAT32LE:
      return SampleKind::Float32;
    default:
      return std::nullopt;
  }
}

class PulseStream final : public AudioStream {
 public:
  PulseStream(PulseConnection connection, StreamFormat format)
      : m_connection(std::move(connection)), m_format(format) {}
  ~PulseStream() override { stop(); }

  Result<void> start(const std::string& source) {
    pa_sample_spec sample_spec{};
    sample_spec.rate = m_format.rate;
    sample_spec.channels = static_cast<uint8_t>(m_format.channels);
    switch (m_format.kind) {
      case SampleKind::Int16:
        sample_spec.format = PA_SAMPLE_S16LE;
        break;
      case SampleKind::Int24:
        sample_spec.format = PA_SAMPLE_S24LE;
        break;
      case SampleKind::Int32:
        sample_spec.format = PA_SAMPLE_S32LE;
        break;
      case SampleKind::Float32:
        sample_spec.format = PA_SAMPLE_FLOAT32LE;
        break;
    }
    // The downmix takes channel 2 as the centre: ask for the wave-extensible order (FL, FR, FC, ...).
    pa_channel_map map;
    pa_channel_map_init_extend(&map, sample_spec.channels, PA_CHANNEL_MAP_WAVEEX);
    m_stream = pa_stream_new(m_connection.context(), "tarno recording", &sample_spec, &map);
    if (!m_stream) return fail_text("audio init: " + m_connection.last_error());
    const uint32_t bytes_per_second = static_cast<uint32_t>(pa_bytes_per_second(&sample_spec));
    pa_buffer_attr attr{};
    attr.maxlength = bytes_per_second;  // one second of slack
    attr.fragsize = static_cast<uint32_t>(pa_usec_to_bytes(10'000, &sample_spec));
    attr.tlength = attr.prebuf = attr.minreq = static_cast<uint32_t>(-1);
    auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
    if (pa_stream_connect_record(m_stream, source.c_str(), &attr, flags) < 0) {
      return fail_text("audio start: " + m_connection.last_error());
    }
    bool ready = m_connection.run_until(
        [&] {
          pa_stream_state_t s = pa_stream_get_state(m_stream);
          return s == PA_STREAM_READY || s == PA_STREAM_FAILED || s == PA_STREAM_TERMINATED;
        },
        kConnectTimeout);
    if (!ready || pa_stream_get_state(m_stream) != PA_STREAM_READY) {
      return fail_text("audio start: " + m_connection.last_error());
    }
    return {};
  }

  StreamFormat format() const override { return m_format; }

  Result<std::optional<StreamPacket>> next_packet() override {
    m_connection.pump();
    if (pa_context_get_state(m_connection.context()) != PA_CONTEXT_READY) {
      return fail_text("the sound server connection ended (" + m_connection.last_error() + ")");
    }
    if (pa_stream_get_state(m_stream) != PA_STREAM_READY) {
      return fail_text("the source went away (" + m_connection.last_error() + ")");
    }
    // Every unread byte up to the newest one, which arrived about now: this packet began that long ago.
    const size_t readable = pa_stream_readable_size(m_stream);
    const int64_t now = mirel_platform::perf_counter::now_ticks();
    const void* data = nullptr;
    size_t bytes = 0;
    if (pa_stream_peek(m_stream, &data, &bytes) < 0) return fail_text(m_connection.last_error());
    if (bytes == 0) return std::optional<StreamPacket>{};
    m_peeked = true;
    StreamPacket packet;
    packet.data = static_cast<const uint8_t*>(data);
    packet.bytes = bytes;
    packet.silent = data == nullptr;  // a hole in the stream
    const size_t frame_bytes = m_format.channels * bytes_per_sample(m_format.kind);
    packet.frames = static_cast<uint32_t>(bytes / frame_bytes);
    if (readable != static_cast<size_t>(-1)) {
      const uint64_t queued_frames = std::max(readable, bytes) / frame_bytes;
      const int64_t estimate = now - frames_to_ns(queued_frames);
      const int64_t start = stamp(estimate);
      m_next_start = start + frames_to_ns(packet.frames);
      if (start > 0) {
        packet.position_hns = static_cast<uint64_t>(
            mirel_platform::perf_counter::ticks_to_100ns(start, mirel_platform::perf_counter::frequency()));
      }
    }
    return std::optional<StreamPacket>(packet);
  }

  int64_t frames_to_ns(uint64_t frames) const {
    return static_cast<int64_t>(frames * 1'000'000'000ull / m_format.rate);
  }

  // Delivery jitter moves the estimate by a few milliseconds; packets then follow each other
  // without a gap. A larger difference (a pause of the source, or a device clock that runs apart)
  // takes the estimate, never going back before the previous packet, so stamps stay monotonic.
  int64_t stamp(int64_t estimate) {
    if (!m_last_start) {
      m_last_start = estimate;
      return estimate;
    }
    int64_t start = m_next_start;
    if (estimate > m_next_start + kJitterNs || estimate < m_next_start - kJitterNs) {
      start = std::max(estimate, *m_last_start);
    }
    m_last_start = start;
    return start;
  }

  void release() override {
    if (m_peeked) pa_stream_drop(m_stream);
    m_peeked = false;
  }

  void stop() override {
    if (!m_stream) return;
    release();
    pa_stream_disconnect(m_stream);
    pa_stream_unref(m_stream);
    m_stream = nullptr;
  }

 private:
  PulseConnection m_connection;
  StreamFormat m_format;
  pa_stream* m_stream = nullptr;
  bool m_peeked = false;
  std::optional<int64_t> m_last_start;  // ns on the performance counter
  int64_t m_next_start = 0;
};

}  // namespace

Result<std::unique_ptr<AudioStream>> open_pulse_stream(const AudioEndpoint& endpoint) {
  auto connection = PulseConnection::connect("tarno");
  if (!connection) return fail_text("audio devices: " + connection.error());
  const bool system = endpoint.kind == AudioEndpoint::Kind::SystemAudio;
  auto unavailable = [&](const std::string& cause) {
    return fail_text(system ? "#no output device for system audio (" + cause + ")"
                            : "microphone unavailable (" + cause + ")");
  };
  auto server = connection->server_info();
  if (!server) return unavailable(server.error());
  auto sources = connection->sources();
  if (!sources) return unavailable(sources.error());

  std::string source_name;
  if (system) {
    if (server->default_sink.empty()) return unavailable("no default output");
    auto monitor = connection->monitor_of_sink(server->default_sink);
    if (!monitor) return unavailable(monitor.error());
    if (!*monitor) return unavailable("no such output: " + server->default_sink);
    source_name = **monitor;
  } else if (endpoint.kind == AudioEndpoint::Kind::DefaultMicrophone) {
    if (server->default_source.empty()) return unavailable("no default microphone");
    source_name = server->default_source;
  } else {
    // The id is only ever matched against the listed microphones, never used as anything else.
    for (const PulseSource& s : *sources) {
      if (!s.is_monitor && s.name == endpoint.id) source_name = s.name;
    }
    if (source_name.empty()) return unavailable("no such device");
  }
  const PulseSource* found = nullptr;
  for (const PulseSource& s : *sources) {
    if (s.name == source_name) found = &s;
  }
  if (!found) return unavailable("no such device: " + source_name);
  // A server without microphones may name an output's monitor as its default source.
  if (endpoint.kind == AudioEndpoint::Kind::DefaultMicrophone && found->is_monitor) {
    return unavailable("no default microphone");
  }

  StreamFormat format;
  format.kind = kind_of(found->sample_spec.format).value_or(SampleKind::Float32);
  format.channels = found->sample_spec.channels;
  format.rate = found->sample_spec.rate;
  if (format.channels == 0 || format.rate == 0) return fail_text("invalid audio format");

  auto stream = std::make_unique<PulseStream>(std::move(*connection), format);
  if (auto started = stream->start(source_name); !started) return fail_text(started.error());
  return std::unique_ptr<AudioStream>(std::move(stream));
}

}  // namespace mirel_audio
