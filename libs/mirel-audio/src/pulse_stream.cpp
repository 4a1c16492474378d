// The capture backend on the sound server: the default source, the monitor of the default sink, or
// a source by name. A packet is stamped with the time its first frame entered the source, by the
// server's timing of the stream: the source's own latency, the data on its way and in our queue,
// and for a monitor the sink's playback buffer (a monitor's sound is heard that much after it is
// delivered). The stamp is never later than the data queued behind the packet allows.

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
// How often the server is asked for the stream's timing; it interpolates in between.
constexpr int64_t kTimingEveryNs = 100'000'000;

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
    pa_buffer_attr attr{};
    // The largest buffer the server keeps for us: it drops sound only when we fall seconds behind.
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.fragsize = static_cast<uint32_t>(pa_usec_to_bytes(10'000, &sample_spec));
    attr.tlength = attr.prebuf = attr.minreq = static_cast<uint32_t>(-1);
    auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE |
                                                PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_INTERPOLATE_TIMING);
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
    ask_for_timing();
    // Every unread byte up to the newest one, which arrived by now: this packet began that long ago at
    // the latest.
    const size_t readable = pa_stream_readable_size(m_stream);
    pa_usec_t latency = 0;
    int negative = 0;
    const bool timed = m_timing_known && pa_stream_get_latency(m_stream, &latency, &negative) == 0;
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
    // Until the server has told the stream's timing once, its figures are those of the set-up.
    if (timed && readable != static_cast<size_t>(-1)) {
      const int64_t latency_ns = static_cast<int64_t>(latency) * 1000;
      const int64_t queued = now - frames_to_ns(std::max(readable, bytes) / frame_bytes);
      const int64_t start = std::min(negative ? now + latency_ns : now - latency_ns, queued);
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

  // One timing request at a time, every kTimingEveryNs.
  void ask_for_timing() {
    const int64_t now = mirel_platform::perf_counter::now_ticks();
    if (m_timing_op) {
      if (pa_operation_get_state(m_timing_op) == PA_OPERATION_RUNNING) return;
      pa_operation_unref(m_timing_op);
      m_timing_op = nullptr;
    }
    if (now - m_timing_at < kTimingEveryNs) return;
    m_timing_op = pa_stream_update_timing_info(m_stream, &PulseStream::timing_told, this);
    m_timing_at = now;
  }

  static void timing_told(pa_stream*, int success, void* self) {
    if (success) static_cast<PulseStream*>(self)->m_timing_known = true;
  }

  void release() override {
    if (m_peeked) pa_stream_drop(m_stream);
    m_peeked = false;
  }

  void stop() override {
    if (!m_stream) return;
    release();
    // A timing answer still on its way must not reach this object.
    if (m_timing_op) {
      pa_operation_cancel(m_timing_op);
      pa_operation_unref(m_timing_op);
      m_timing_op = nullptr;
    }
    pa_stream_disconnect(m_stream);
    pa_stream_unref(m_stream);
    m_stream = nullptr;
  }

 private:
  PulseConnection m_connection;
  StreamFormat m_format;
  pa_stream* m_stream = nullptr;
  bool m_peeked = false;
  pa_operation* m_timing_op = nullptr;  // the timing request on its way
  bool m_timing_known = false;
  int64_t m_timing_at = 0;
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
