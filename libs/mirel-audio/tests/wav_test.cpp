#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

#include <cstring>
#include <vector>

#include "mirel_audio/wav.h"
#include "mirel_audio/wav_writer.h"
#include "mirel_testing/support.h"

namespace mirel_audio {
namespace {

using Bytes = std::vector<uint8_t>;

void put32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void put16(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void tag(Bytes& b, const char* t) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(t[i]));
}

Bytes fmt_chunk(uint16_t format, uint16_t channels, uint32_t rate, uint16_t bits) {
  Bytes b;
  tag(b, "fmt ");
  put32(b, 16);
  put16(b, format);
  put16(b, channels);
  put32(b, rate);
  put32(b, rate * channels * bits / 8);
  put16(b, static_cast<uint16_t>(channels * bits / 8));
  put16(b, bits);
  return b;
}

Bytes riff(std::initializer_list<Bytes> chunks) {
  Bytes b;
  tag(b, "RIFF");
  put32(b, 0);
  tag(b, "WAVE");
  for (const Bytes& c : chunks) b.insert(b.end(), c.begin(), c.end());
  return b;
}

Bytes data_chunk(uint32_t size_field, Bytes body) {
  Bytes b;
  tag(b, "data");
  put32(b, size_field);
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

uint32_t field32(const Bytes& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

TEST(Wav, BytesRoundTripAndHeaderFields) {
  PcmTrack track{{1, -2, 32767, -32768, 5, 6}, 44'100, 2};
  Bytes image = wav_bytes(track);
  ASSERT_EQ(image.size(), 44u + 12u);
  EXPECT_EQ(std::string(image.begin(), image.begin() + 4), "RIFF");
  EXPECT_EQ(field32(image, 4), 12u + 36u);
  EXPECT_EQ(field32(image, 24), 44'100u);
  EXPECT_EQ(field32(image, 28), 44'100u * 4);
  EXPECT_EQ(field32(image, 40), 12u);
  auto back = parse_wav(image);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(back->samples, track.samples);
  EXPECT_EQ(back->sample_rate, 44'100u);
  EXPECT_EQ(back->channels, 2);

  Bytes empty = wav_bytes(PcmTrack{{}, 48'000, 1});
  ASSERT_EQ(empty.size(), 44u);
  EXPECT_EQ(field32(empty, 4), 36u);
  EXPECT_EQ(field32(empty, 40), 0u);
}

TEST(Wav, SkipsOddChunksAndCutsDataToWholeFrames) {
  Bytes list;
  tag(list, "LIST");
  put32(list, 5);
  list.insert(list.end(), {'a', 'b', 'c', 'd', 'e', 0});  // pad byte
  // Size field beyond the file: cut to the end, then to whole stereo frames (7 bytes -> 4).
  Bytes file = riff({list, fmt_chunk(1, 2, 48'000, 16), data_chunk(1000, {1, 0, 2, 0, 3, 0, 4})});
  auto track = parse_wav(file);
  ASSERT_TRUE(track) << track.error();
  EXPECT_EQ(track->samples, (std::vector<int16_t>{1, 2}));

  // An extensible 16-bit file is accepted; an exact size field stops before trailing chunks.
  Bytes tail;
  tag(tail, "junk");
  put32(tail, 2);
  tail.insert(tail.end(), {9, 9});
  auto ext = parse_wav(riff({fmt_chunk(0xFFFE, 1, 16'000, 16), data_chunk(2, {7, 0}), tail}));
  ASSERT_TRUE(ext) << ext.error();
  EXPECT_EQ(ext->samples, (std::vector<int16_t>{7}));
}

TEST(Wav, DamagedFilesGiveClearErrors) {
  Bytes short_fmt;
  tag(short_fmt, "fmt ");
  put32(short_fmt, 8);
  short_fmt.resize(16, 0);
  Bytes huge_skip;
  tag(huge_skip, "LIST");
  put32(huge_skip, 0xFFFF'FFF0u);
  struct Case {
    const char* name;
    Bytes bytes;
    const char* error;
  };
  std::vector<Case> cases = {
      {"too short", {'R', 'I', 'F', 'F'}, "not a WAV file"},
      {"wrong magic", riff({}), nullptr},
      {"no chunks", riff({}), "WAV has no audio data"},
      {"chunk past end", riff({huge_skip}), "WAV has no audio data"},
      {"short fmt", riff({short_fmt}), "truncated WAV format"},
      {"24-bit", riff({fmt_chunk(1, 1, 48'000, 24), data_chunk(0, {})}),
       "unsupported WAV encoding (16-bit PCM expected)"},
      {"float", riff({fmt_chunk(3, 1, 48'000, 32), data_chunk(0, {})}),
       "unsupported WAV encoding (16-bit PCM expected)"},
      {"8-bit", riff({fmt_chunk(1, 1, 48'000, 8), data_chunk(0, {})}),
       "unsupported WAV encoding (16-bit PCM expected)"},
      {"data first", riff({data_chunk(0, {}), fmt_chunk(1, 1, 48'000, 16)}), "WAV data before format"},
      {"zero rate", riff({fmt_chunk(1, 1, 0, 16), data_chunk(0, {})}), "invalid WAV format"},
      {"zero channels", riff({fmt_chunk(1, 0, 48'000, 16), data_chunk(0, {})}), "invalid WAV format"},
  };
  cases[1].bytes[8] = 'X';
  cases[1].error = "not a WAV file";
  for (const Case& c : cases) {
    auto r = parse_wav(c.bytes);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error(), c.error) << c.name;
  }
  auto missing = read_wav("/nonexistent/folder/mic.wav");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().starts_with("audio file: ")) << missing.error();
}

TEST(WavWriter, FinishPatchesHeaderAndSilenceIsChunked) {
  mirel_testing::TempDir dir;
  auto writer = WavWriter::create(dir / "a.wav", 48'000, 2);
  ASSERT_TRUE(writer) << writer.error();
  std::vector<int16_t> tone(2 * 100, 1234);
  ASSERT_TRUE(writer->write_samples(tone));
  ASSERT_TRUE(writer->write_silence(10'000));
  ASSERT_TRUE(writer->write_samples(std::vector<int16_t>{1}));  // half a frame does not count
  EXPECT_EQ(writer->frames_written(), 10'100u);
  auto frames = std::move(*writer).finish();
  ASSERT_TRUE(frames) << frames.error();
  EXPECT_EQ(*frames, 10'100u);
  EXPECT_EQ(mirel_testing::file_mode(dir / "a.wav"), 0600u);
  Bytes file = [&] {
    std::string s = mirel_testing::read_file(dir / "a.wav");
    return Bytes(s.begin(), s.end());
  }();
  EXPECT_EQ(field32(file, 40), 10'100u * 4);
  EXPECT_EQ(field32(file, 4), 10'100u * 4 + 36);
  auto track = read_wav(dir / "a.wav");
  ASSERT_TRUE(track) << track.error();
  EXPECT_EQ(track->frames(), 10'100u);
  EXPECT_EQ(track->samples[199], 1234);
  EXPECT_EQ(track->samples[200], 0);
  EXPECT_EQ(track->samples.back(), 0);
}

TEST(WavWriter, DroppedWriterLeavesAReadableFile) {
  mirel_testing::TempDir dir;
  {
    auto writer = WavWriter::create(dir / "m.wav", 48'000, 1);
    ASSERT_TRUE(writer);
    ASSERT_TRUE(writer->write_samples(std::vector<int16_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    // Large enough to need several buffer flushes.
    ASSERT_TRUE(writer->write_silence(300'000));
  }
  std::string s = mirel_testing::read_file(dir / "m.wav");
  Bytes file(s.begin(), s.end());
  EXPECT_EQ(field32(file, 40), 0u);
  EXPECT_EQ(field32(file, 4), 36u);
  auto track = read_wav(dir / "m.wav");
  ASSERT_TRUE(track) << track.error();
  EXPECT_EQ(track->frames(), 300'010u);
  EXPECT_EQ(track->samples[9], 10);
}

// A program killed while it records keeps all but the last tenth of a second of its sound.
TEST(WavWriter, SoundReachesTheFileWithinATenthOfASecond) {
  mirel_testing::TempDir dir;
  for (uint16_t channels : {1, 2}) {
    SCOPED_TRACE(channels);
    auto writer = WavWriter::create(dir / "live.wav", 48'000, channels);
    ASSERT_TRUE(writer);
    // A second of sound in pieces of 10 ms, as the capture hands it over.
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(writer->write_samples(std::vector<int16_t>(480 * channels, 7)));
    auto track = read_wav(dir / "live.wav");
    ASSERT_TRUE(track) << track.error();
    EXPECT_GE(track->frames(), 48'000u - 4'800u);
    EXPECT_EQ(track->samples.back(), 7);
  }
}

// The file is a WAV file from its creation on, and frames can be written over wherever they are:
// on the disk or still in the buffer.
TEST(WavWriter, HeaderIsOnTheDiskAtOnceAndWrittenFramesCanBeReplaced) {
  mirel_testing::TempDir dir;
  auto writer = WavWriter::create(dir / "s.wav", 48'000, 2);
  ASSERT_TRUE(writer);
  EXPECT_EQ(mirel_testing::read_file(dir / "s.wav").size(), kWavHeaderSize);
  EXPECT_EQ(read_wav(dir / "s.wav")->frames(), 0u);

  ASSERT_TRUE(writer->write_silence(6'000));  // 4,800 frames a flush: the rest stays buffered
  ASSERT_TRUE(writer->overwrite_samples(4'790, std::vector<int16_t>(2 * 20, 9)));
  ASSERT_TRUE(writer->overwrite_samples(5'990, std::vector<int16_t>(2 * 20, 8)));  // the last 10 frames only
  EXPECT_EQ(writer->frames_written(), 6'000u);
  ASSERT_TRUE(std::move(*writer).finish());
  auto track = read_wav(dir / "s.wav");
  ASSERT_TRUE(track) << track.error();
  ASSERT_EQ(track->frames(), 6'000u);
  for (size_t frame : {4'789u, 4'810u, 5'989u}) EXPECT_EQ(track->samples[frame * 2], 0) << frame;
  for (size_t frame : {4'790u, 4'799u, 4'800u, 4'809u}) EXPECT_EQ(track->samples[frame * 2 + 1], 9) << frame;
  EXPECT_EQ(track->samples.back(), 8);
}

// A disk that refuses the sound for a while (here: no file may grow past a limit) costs only what
// it refused beyond the sound held for it: the rest is written once the disk takes it again, at
// its own time, the part given up is silence, and the file is finished.
TEST(WavWriter, SoundTheDiskRefusesIsHeldAndWrittenOnceItTakesItAgain) {
  mirel_testing::TempDir dir;
  constexpr uint32_t kRate = 48'000;
  auto writer = WavWriter::create(dir / "mic.wav", kRate, 1);
  ASSERT_TRUE(writer);
  auto write_for = [&](double seconds, int16_t value) {
    for (int i = 0; i < int(seconds * 100); ++i) ASSERT_TRUE(writer->write_samples(std::vector<int16_t>(480, value)));
  };
  write_for(0.3, 1);
  rlimit old_limit{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit full = old_limit;
  full.rlim_cur = kWavHeaderSize + 28'800;  // the 0.3 s written
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &full), 0);
  write_for(50, 2);
  setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);
  write_for(0.2, 3);
  ASSERT_TRUE(writer->trouble());
  EXPECT_TRUE(writer->trouble()->starts_with("audio write: File too large")) << *writer->trouble();
  const uint64_t lost = writer->frames_lost();
  const uint64_t held = WavWriter::kHeldOnFailure / 2;
  EXPECT_GE(lost, 50 * kRate - held - 4'800);
  EXPECT_LE(lost, 50 * kRate - held + 4'800);
  auto frames = std::move(*writer).finish();
  ASSERT_TRUE(frames) << frames.error();
  EXPECT_EQ(*frames, 50'500u * 48);

  auto track = read_wav(dir / "mic.wav");
  ASSERT_TRUE(track) << track.error();
  ASSERT_EQ(track->frames(), 50'500u * 48);
  const auto& s = track->samples;
  const size_t given_up_end = 14'400 + size_t(lost);
  EXPECT_EQ(s[14'399], 1);
  EXPECT_EQ(s[14'400], 0);
  EXPECT_EQ(s[given_up_end - 1], 0);
  EXPECT_EQ(s[given_up_end], 2);
  EXPECT_EQ(s[s.size() - 9'601], 2);
  EXPECT_EQ(s[s.size() - 9'600], 3);
}

TEST(WavWriter, RefusesBadFormatAndUnwritablePath) {
  mirel_testing::TempDir dir;
  EXPECT_EQ(WavWriter::create(dir / "x.wav", 0, 1).error(), "invalid audio format");
  EXPECT_EQ(WavWriter::create(dir / "x.wav", 48'000, 0).error(), "invalid audio format");
  auto bad = WavWriter::create(dir / "missing" / "x.wav", 48'000, 1);
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().starts_with("audio file: ")) << bad.error();
}

}  // namespace
}  // namespace mirel_audio
