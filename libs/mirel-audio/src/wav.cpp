#include "mirel_audio/wav.h"

#include <bit>
#include <cstring>
#include "mirel_platform/file_io.h"
#include "mirel_platform/little_endian.h"

namespace mirel_audio {

using mirel_platform::fail_text;
using mirel_platform::Result;
namespace le = mirel_platform::le;

namespace {

void put_tag(std::vector<uint8_t>& out, const char (&tag)[5]) { out.insert(out.end(), tag, tag + 4); }

}  // namespace

static_assert(std::endian::native == std::endian::little, "samples are copied as little-endian");

std::vector<uint8_t> wav_header(uint32_t sample_rate, uint16_t channels, uint32_t data_size) {
  std::vector<uint8_t> h;
  h.reserve(kWavHeaderSize);
  uint32_t riff = data_size > 0xFFFF'FFFFu - 36 ? 0xFFFF'FFFFu : data_size + 36;
  put_tag(h, "RIFF");
  le::append<uint32_t>(h, riff);
  put_tag(h, "WAVE");
  put_tag(h, "fmt ");
  le::append<uint32_t>(h, 16);
  le::append<uint16_t>(h, 1);
  le::append<uint16_t>(h, channels);
  le::append<uint32_t>(h, sample_rate);
  le::append<uint32_t>(h, static_cast<uint32_t>(uint64_t{sample_rate} * channels * 2));
  le::append<uint16_t>(h, static_cast<uint16_t>(channels * 2));
  le::append<uint16_t>(h, 16);
  put_tag(h, "data");
  le::append<uint32_t>(h, data_size);
  return h;
}

Result<PcmTrack> parse_wav(std::span<const uint8_t> bytes) {
  const size_t n = bytes.size();
  const uint8_t* d = bytes.data();
  if (n < 12 || std::memcmp(d, "RIFF", 4) != 0 || std::memcmp(d + 8, "WAVE", 4) != 0) {
    return fail_text("not a WAV file");
  }
  bool have_format = false;
  uint16_t channels = 0;
  uint32_t rate = 0;
  size_t pos = 12;
  while (true) {
    // A chunk head that does not fit, or a body starting past the end, means no data was found.
    if (pos > n || n - pos < 8) return fail_text("WAV has no audio data");
    const uint8_t* head = d + pos;
    uint32_t size = le::get<uint32_t>(head + 4);
    size_t body = pos + 8;
    size_t remaining = n - body;
    if (std::memcmp(head, "fmt ", 4) == 0) {
      if (size < 16 || remaining < 16) return fail_text("truncated WAV format");
      const uint8_t* f = d + body;
      uint16_t format = le::get<uint16_t>(f);
      uint16_t bits = le::get<uint16_t>(f + 14);
      if ((format != 1 && format != 0xFFFE) || bits != 16) {
        return fail_text("unsupported WAV encoding (16-bit PCM expected)");
      }
      channels = le::get<uint16_t>(f + 2);
      rate = le::get<uint32_t>(f + 4);
      have_format = true;
    } else if (std::memcmp(head, "data", 4) == 0) {
      if (!have_format) return fail_text("WAV data before format");
      if (rate == 0 || channels == 0) return fail_text("invalid WAV format");
      size_t length = (size != 0 && size <= remaining) ? size : remaining;
      size_t frame_bytes = size_t{channels} * 2;
      length -= length % frame_bytes;
      PcmTrack track;
      track.sample_rate = rate;
      track.channels = channels;
      track.samples.resize(length / 2);
      // A file of no sound yet (a header alone) copies nothing: an empty track has no storage.
      if (length > 0) std::memcpy(track.samples.data(), d + body, length);
      return track;
    }
    uint64_t next = uint64_t{body} + size + (size & 1u);
    if (next > n) return fail_text("WAV has no audio data");
    pos = static_cast<size_t>(next);
  }
}

Result<PcmTrack> read_wav(const std::filesystem::path& path) {
  // Sound that was never written (a hole at the file's end) is not sound of the track.
  auto bytes = mirel_platform::read_held_bytes(path, kLargestWavFile);
  if (!bytes) return fail_text("audio file: " + bytes.error());
  return parse_wav(*bytes);
}

std::vector<uint8_t> wav_bytes(const PcmTrack& track) {
  uint32_t data_size =
      track.samples.size() < (size_t{1} << 31) ? static_cast<uint32_t>(track.samples.size() * 2) : 0xFFFF'FFFFu;
  std::vector<uint8_t> out = wav_header(track.sample_rate, track.channels, data_size);
  size_t bytes = track.samples.size() * 2;
  out.resize(kWavHeaderSize + bytes);
  if (bytes > 0) std::memcpy(out.data() + kWavHeaderSize, track.samples.data(), bytes);
  return out;
}

}  // namespace mirel_audio
