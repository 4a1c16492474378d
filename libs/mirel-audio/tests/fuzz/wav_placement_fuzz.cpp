// Places sound into a WAV file as a capture does, from steps made of the input, and checks the file
// against a plain copy of what was placed: appended samples, silence, samples written over frames
// already there (in the buffer or on the disk). Each step is one byte of kind and two bytes of size
// (little-endian); samples to place take their values from the input that follows. The rest of the
// input is packets with stamps placed on the take's clock into a second file, as a capture places them:
// it must end exactly at the take's end. Any crash, sanitizer report or a file that reads back
// otherwise than placed or ended is a fault.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "mirel_audio/wav.h"
#include "mirel_audio/wav_writer.h"
#include "mirel_testing/fuzz_scratch.h"
#include "take_track.h"

namespace {

struct Input {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  bool more(size_t n) const { return at + n <= size; }
  uint8_t byte() { return more(1) ? data[at++] : 0; }
  uint16_t u16() { return uint16_t(byte() | byte() << 8); }
  uint64_t u64() {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= uint64_t(byte()) << (8 * i);
    return v;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace mirel_audio;
  static const mirel_testing::FuzzScratch scratch("tarno-wav-placement-fuzz");
  Input in{data, size};
  const uint16_t channels = uint16_t(1 + in.byte() % 2);
  const uint32_t rate = (in.byte() & 1) ? 48'000 : 44'100;
  const auto path = scratch.dir() / "placed.wav";
  auto writer = WavWriter::create(path, rate, channels);
  if (!writer) std::abort();
  std::vector<int16_t> placed;  // what the file must hold
  uint64_t steps = 0;
  const uint64_t model_steps = 1 + in.byte() % 64;
  while (in.more(3) && ++steps <= model_steps) {
    const uint8_t kind = in.byte() % 3;
    const size_t frames = in.u16() % 20'000;
    std::vector<int16_t> samples;
    if (kind == 0 || kind == 2) {
      samples.resize(frames * channels);
      for (int16_t& s : samples) s = int16_t(in.byte() | in.byte() << 8);
    }
    const uint64_t written = writer->frames_written();
    switch (kind) {
      case 0:
        if (!writer->write_samples(samples)) std::abort();
        placed.insert(placed.end(), samples.begin(), samples.end());
        break;
      case 1:
        if (!writer->write_silence(frames)) std::abort();
        placed.resize(placed.size() + frames * channels, 0);
        break;
      case 2: {
        const uint64_t first = written == 0 ? 0 : in.u16() % (written + 8);
        if (!writer->overwrite_samples(first, samples)) std::abort();
        const uint64_t end = std::min<uint64_t>(written, first + frames);
        for (uint64_t f = first; f < end; ++f)
          for (uint16_t c = 0; c < channels; ++c) placed[f * channels + c] = samples[(f - first) * channels + c];
        break;
      }
    }
    if (writer->frames_written() * channels != placed.size()) std::abort();
  }
  auto finished = std::move(*writer).finish();
  if (!finished || *finished * channels != placed.size()) std::abort();
  auto track = read_wav(path);
  if (!track || track->samples != placed) std::abort();

  // Packets stamped around where their frames would be, late, early or without a stamp, placed on the
  // take's clock; the take ends at a known frame or after the last packet.
  const auto clocked_path = scratch.dir() / "clocked.wav";
  auto clocked = WavWriter::create(clocked_path, rate, channels);
  if (!clocked) std::abort();
  SourceClock clock(rate);
  clock.begin(0.0);
  TrackPlacer placer(*clocked);
  const std::optional<uint64_t> end = (in.byte() & 1) ? std::optional<uint64_t>(uint64_t{in.u16()} * 16) : std::nullopt;
  std::vector<int16_t> packet;
  for (uint64_t n = 0; in.more(4) && n < 256; ++n) {
    const uint64_t frames = 1 + in.u16() % 4'800;
    const int16_t skew_ms = int16_t(in.u16());
    const uint64_t frame = clock.frames();
    const std::optional<double> stamp =
        (in.byte() & 3) == 0 ? std::nullopt
                             : std::optional<double>(double(frame) / rate + double(skew_ms % 4'000) / 1'000);
    packet.assign(frames * channels, int16_t(n + 1));
    const auto placement = clock.add(frames, stamp, static_cast<int64_t>(placer.real_end()));
    if (!placement) continue;
    if (placement->move && !placer.move(*placement->move, end)) std::abort();
    if (!placer.place(frame, placement->at, packet, end)) std::abort();
  }
  const uint64_t take_end = end.value_or(placer.real_end());
  if (!placer.end_at(take_end)) std::abort();
  auto ended = std::move(*clocked).finish();
  if (!ended || *ended != take_end) std::abort();
  auto clocked_track = read_wav(clocked_path);
  if (!clocked_track || clocked_track->samples.size() != take_end * channels) std::abort();
  return 0;
}
