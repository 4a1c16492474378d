// Places sound into a WAV file as a capture does, from steps made of the input, and checks the file
// against a plain copy of what was placed: appended samples, silence, samples written over frames
// already there (in the buffer or on the disk), and packets lined up on the take's clock. Each step
// is one byte of kind and two bytes of size (little-endian); samples to place take their values from
// the input that follows. Any crash, sanitizer report, a file that reads back otherwise than placed or an
// alignment that pads and drops at once is a fault.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "mirel_audio/audio_capture.h"
#include "mirel_audio/wav.h"
#include "mirel_audio/wav_writer.h"
#include "mirel_testing/fuzz_scratch.h"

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
  while (in.more(3) && ++steps < 64) {
    const uint8_t kind = in.byte() % 4;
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
      case 3: {
        // A packet stamped somewhere around the frames written: never padded and dropped at once, and
        // lined up within the tolerance once it is not the first.
        const std::optional<uint64_t> position =
            (in.byte() & 1) ? std::nullopt : std::optional<uint64_t>(in.u64() % (uint64_t(1) << 40));
        const double start = double(in.u16()) / 16;
        const bool first = (in.byte() & 1) != 0;
        const PacketAlignment a = align_packet(position, start, rate, written, first);
        if (a.pad_frames > 0 && a.drop_frames > 0) std::abort();
        if (!position && (a.pad_frames > 0 || a.drop_frames > 0)) std::abort();
        if (a.pad_frames > 0) {
          if (!writer->write_silence(a.pad_frames % 100'000)) std::abort();
          placed.resize(placed.size() + (a.pad_frames % 100'000) * channels, 0);
        }
        break;
      }
    }
    if (writer->frames_written() * channels != placed.size()) std::abort();
  }
  auto finished = std::move(*writer).finish();
  if (!finished || *finished * channels != placed.size()) std::abort();
  auto track = read_wav(path);
  if (!track || track->samples != placed) std::abort();
  return 0;
}
