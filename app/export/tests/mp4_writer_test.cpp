#include "tarno_lib/export/mp4_writer.h"

#include <gtest/gtest.h>
#include <mirel_testing/support.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <random>

#include "media_probe.h"
#include "yuv_convert.h"

namespace tarno_lib::mp4 {
namespace {

using mirel_testing::TempDir;
using tarno_lib::testing::decoded_audio;
using tarno_lib::testing::decoded_video;
using tarno_lib::testing::probe;
using tarno_lib::testing::stream_of;

std::vector<uint8_t> solid(uint32_t w, uint32_t h, uint8_t r, uint8_t g, uint8_t b) {
  std::vector<uint8_t> px(size_t{w} * h * 4);
  for (size_t i = 0; i < px.size(); i += 4) {
    px[i] = r;
    px[i + 1] = g;
    px[i + 2] = b;
    px[i + 3] = 255;
  }
  return px;
}

TEST(Mp4Bitrate, FollowsTheRuleAndItsClamps) {
  struct Case {
    uint32_t w, h, fps;
    uint8_t q;
    std::optional<uint32_t> mbps;
    uint32_t expected;
  };
  for (const Case& c :
       {Case{1920, 1080, 30, 80, std::nullopt, 9'123'840}, Case{1920, 1080, 60, 80, std::nullopt, 18'247'680},
        Case{1280, 720, 30, 60, std::nullopt, 2'580'479}, Case{64, 64, 30, 80, std::nullopt, 1'000'000},
        Case{3840, 2160, 60, 100, std::nullopt, 50'000'000},
        Case{1920, 1080, 30, 0, std::nullopt, bitrate_for(1920, 1080, 30, 40, std::nullopt)},
        Case{1920, 1080, 30, 255, std::nullopt, bitrate_for(1920, 1080, 30, 100, std::nullopt)},
        Case{1920, 1080, 30, 80, 0, 1'000'000}, Case{1920, 1080, 30, 80, 8, 8'000'000},
        Case{1920, 1080, 30, 80, 500, 200'000'000}}) {
    EXPECT_EQ(bitrate_for(c.w, c.h, c.fps, c.q, c.mbps), c.expected)
        << c.w << "x" << c.h << "@" << c.fps << " q" << int{c.q};
  }
}

TEST(Mp4Timing, FrameAndChunkTimesTileWithoutDrift) {
  EXPECT_EQ(frame_duration_for(30), 333'333u);
  EXPECT_EQ(3 * frame_duration_for(30), 999'999u);
  EXPECT_EQ(frame_duration_for(0), 10'000'000u);
  EXPECT_EQ(frame_duration_for(20'000'000), 1u);

  const ChunkTime first = audio_chunk_time(48'000, 1'600);
  EXPECT_EQ(first.start, 10'000'000u);
  EXPECT_EQ(first.duration, 166'666u);
  const ChunkTime second = audio_chunk_time(48'800, 1'600);
  EXPECT_EQ(second.start, 10'166'666u);
  EXPECT_EQ(second.duration, 166'667u);
  // An hour of 800-frame chunks ends exactly at 3600 s.
  uint64_t end = 0;
  for (uint64_t frame = 0; frame < 3600 * 48'000; frame += 800) {
    const ChunkTime t = audio_chunk_time(frame, 1'600);
    ASSERT_EQ(t.start, end);
    end = t.start + t.duration;
  }
  EXPECT_EQ(end, 36'000'000'000u);
}

TEST(YuvConvert, Bt709LimitedRange) {
  struct Case {
    uint8_t r, g, b;
    Yuv expected;
  };
  for (const Case& c :
       {Case{0, 0, 0, {16, 128, 128}}, Case{255, 255, 255, {235, 128, 128}}, Case{255, 0, 0, {63, 102, 240}},
        Case{0, 255, 0, {173, 42, 26}}, Case{0, 0, 255, {32, 240, 118}}}) {
    const Yuv got = rgb_to_yuv(c.r, c.g, c.b);
    EXPECT_EQ(got.y, c.expected.y) << int{c.r} << "," << int{c.g} << "," << int{c.b};
    EXPECT_EQ(got.u, c.expected.u) << int{c.r} << "," << int{c.g} << "," << int{c.b};
    EXPECT_EQ(got.v, c.expected.v) << int{c.r} << "," << int{c.g} << "," << int{c.b};
  }
}

// The vector path converts sixteen pixels at a time; the rest of a row, odd sizes and row strides
// wider than the picture go through the plain code, and both give the same bytes.
TEST(YuvConvert, TheVectorPathGivesThePlainBytes) {
  std::mt19937 random(7);
  for (const auto& [w, h] : {std::pair{16u, 2u}, std::pair{33u, 5u}, std::pair{64u, 1u}, std::pair{50u, 9u},
                             std::pair{1920u, 4u}, std::pair{7u, 3u}}) {
    const uint32_t stride = w * 4 + 12;
    std::vector<uint8_t> rgba(size_t{stride} * h);
    for (uint8_t& byte : rgba) byte = static_cast<uint8_t>(random());
    const RgbaView view{rgba.data(), stride, w, h};
    const size_t luma = size_t{w} * h, chroma = size_t{(w + 1) / 2} * ((h + 1) / 2);
    const int cw = static_cast<int>((w + 1) / 2);
    std::vector<uint8_t> fast(luma + 2 * chroma, 0), plain = fast;
    rgba_to_i420(view, fast.data(), int(w), fast.data() + luma, cw, fast.data() + luma + chroma, cw, Simd::Auto);
    rgba_to_i420(view, plain.data(), int(w), plain.data() + luma, cw, plain.data() + luma + chroma, cw, Simd::Off);
    EXPECT_EQ(fast, plain) << "I420 " << w << "x" << h;
    std::vector<uint8_t> fast12(luma + 2 * chroma, 0), plain12 = fast12;
    rgba_to_nv12(view, fast12.data(), int(w), fast12.data() + luma, 2 * cw, Simd::Auto);
    rgba_to_nv12(view, plain12.data(), int(w), plain12.data() + luma, 2 * cw, Simd::Off);
    EXPECT_EQ(fast12, plain12) << "NV12 " << w << "x" << h;
  }
}

struct WriterTest : ::testing::Test {
  TempDir dir;
  std::filesystem::path file = dir / "out.mp4";

  WriterSettings settings(uint32_t w, uint32_t h, Codec codec, bool audio) {
    WriterSettings s;
    s.path = file;
    s.width = w;
    s.height = h;
    s.fps = 30;
    s.quality = 80;
    s.audio = audio;
    s.codec = codec;
    return s;
  }
};

TEST_F(WriterTest, WritesTaggedVideoAndAacThatAReaderSees) {
  for (const Codec codec : {Codec::H264, Codec::Hevc}) {
    auto writer = create_sink_writer(settings(96, 64, codec, true));
    ASSERT_TRUE(writer) << writer.error();
    EXPECT_TRUE(writer->has_audio());
    const auto red = solid(96, 64, 255, 0, 0);
    for (uint32_t i = 0; i < 30; ++i) {
      ASSERT_TRUE(writer->write_video_frame(i, red, 96, 64));
      // The audio of frame i: up to the end of the frame, 1600 frames a video frame at 30 fps.
      std::vector<int16_t> chunk(2 * 1600, static_cast<int16_t>(i % 2 ? 8000 : -8000));
      ASSERT_TRUE(writer->write_audio_chunk(uint64_t{i} * 1600, chunk));
    }
    ASSERT_TRUE(finalize_sink_writer(std::move(*writer)));

    const auto probed = probe(file);
    const auto* video = stream_of(probed, "video");
    const auto* audio = stream_of(probed, "audio");
    ASSERT_NE(video, nullptr) << probed.dump();
    ASSERT_NE(audio, nullptr) << probed.dump();
    EXPECT_EQ((*video)["codec_name"], codec_name(codec));
    EXPECT_EQ((*video)["width"], 96);
    EXPECT_EQ((*video)["height"], 64);
    EXPECT_EQ((*video)["pix_fmt"], "yuv420p");
    EXPECT_EQ((*video)["nb_read_frames"], "30");
    EXPECT_EQ((*video)["color_space"], "bt709");
    EXPECT_EQ((*video)["color_primaries"], "bt709");
    EXPECT_EQ((*video)["color_transfer"], "bt709");
    EXPECT_EQ((*video)["color_range"], "tv");
    EXPECT_NEAR(std::stod((*video)["duration"].get<std::string>()), 1.0, 0.001);
    EXPECT_EQ((*audio)["codec_name"], "aac");
    EXPECT_EQ((*audio)["sample_rate"], "48000");
    EXPECT_EQ((*audio)["channels"], 2);
    EXPECT_NEAR(std::stod((*audio)["duration"].get<std::string>()), 1.0, 0.03);

    // Red in BT.709 limited range is Y 63 (BT.601 would be 81).
    const std::string yuv = decoded_video(file, "yuv420p");
    ASSERT_EQ(yuv.size(), 30u * 96 * 64 * 3 / 2);
    EXPECT_NEAR(static_cast<uint8_t>(yuv[96 * 32 + 48]), 63, 2);
    // The alternating blocks of the chunks are there, in order.
    const auto samples = decoded_audio(file);
    ASSERT_GE(samples.size(), 2u * 46'000);
    EXPECT_LT(samples[2 * 800], -4000);
    EXPECT_GT(samples[2 * 2400], 4000);
  }
}

TEST_F(WriterTest, LargerFramesGiveTheirTopLeftAndSmallerOnesAreRefused) {
  auto writer = create_sink_writer(settings(64, 64, Codec::H264, false));
  ASSERT_TRUE(writer) << writer.error();
  EXPECT_FALSE(writer->has_audio());
  // 66 x 66: blue inside the encoder's 64 x 64, white in the two extra columns and rows.
  auto frame = solid(66, 66, 0, 0, 255);
  for (uint32_t y = 0; y < 66; ++y)
    for (uint32_t x = 0; x < 66; ++x)
      if (x >= 64 || y >= 64) std::fill_n(frame.begin() + (y * 66 + x) * 4, 3, 255);
  ASSERT_TRUE(writer->write_video_frame(0, frame, 66, 66));
  EXPECT_EQ(writer->write_video_frame(1, solid(62, 64, 0, 0, 0), 62, 64).error(), "frame smaller than encoder size");
  EXPECT_EQ(writer->write_video_frame(1, solid(64, 63, 0, 0, 0), 64, 63).error(), "frame smaller than encoder size");
  // A writer without audio takes audio chunks and ignores them.
  EXPECT_TRUE(writer->write_audio_chunk(0, std::vector<int16_t>(1600)));
  ASSERT_TRUE(finalize_sink_writer(std::move(*writer)));

  const auto probed = probe(file);
  EXPECT_EQ(stream_of(probed, "audio"), nullptr);
  const std::string rgb = decoded_video(file, "rgb24");
  ASSERT_EQ(rgb.size(), 64u * 64 * 3);
  // The right-most and bottom-most pixels are still blue.
  for (const size_t at : {size_t{63 * 3}, size_t{(63 * 64 + 63) * 3}}) {
    EXPECT_LT(static_cast<uint8_t>(rgb[at]), 40) << at;
    EXPECT_GT(static_cast<uint8_t>(rgb[at + 2]), 200) << at;
  }
}

// Frames converted ahead from padded rows (as the GPU hands them over) give the very file that
// whole RGBA frames give.
TEST_F(WriterTest, PreparedFramesGiveTheSameFile) {
  constexpr uint32_t kRowBytes = 66 * 4 + 8;
  const auto write = [&](const std::filesystem::path& path, bool prepared) {
    auto s = settings(64, 64, Codec::H264, false);
    s.path = path;
    auto writer = create_sink_writer(s);
    ASSERT_TRUE(writer) << writer.error();
    EXPECT_TRUE(writer->takes_prepared_frames());
    PreparedFrame frame;
    for (uint32_t i = 0; i < 5; ++i) {
      std::vector<uint8_t> padded(size_t{kRowBytes} * 65, 7);
      std::vector<uint8_t> tight(64 * 64 * 4);
      for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 64; ++x)
          for (uint32_t ch = 0; ch < 4; ++ch) {
            const auto v = static_cast<uint8_t>(ch == 3 ? 255 : (x * 4 + y * (ch + 1) + i * 9) % 256);
            padded[y * kRowBytes + x * 4 + ch] = v;
            tight[(y * 64 + x) * 4 + ch] = v;
          }
      if (prepared) {
        ASSERT_TRUE(writer->prepare_video_frame(padded, kRowBytes, 66, 65, frame));
        ASSERT_TRUE(writer->write_prepared_frame(i, frame));
      } else {
        ASSERT_TRUE(writer->write_video_frame(i, tight, 64, 64));
      }
    }
    EXPECT_EQ(writer->prepare_video_frame(std::vector<uint8_t>(64 * 4 * 63), 64 * 4, 64, 63, frame).error(),
              "frame smaller than encoder size");
    EXPECT_EQ(writer->prepare_video_frame(std::vector<uint8_t>(100), 64 * 4, 64, 64, frame).error(),
              "frame smaller than encoder size");
    ASSERT_TRUE(finalize_sink_writer(std::move(*writer)));
  };
  write(dir / "whole.mp4", false);
  write(dir / "prepared.mp4", true);
  const auto bytes = [](const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string whole = bytes(dir / "whole.mp4");
  EXPECT_FALSE(whole.empty());
  EXPECT_TRUE(whole == bytes(dir / "prepared.mp4"));
}

TEST_F(WriterTest, HardwareWithoutARenderNodeFailsWithTheCodecPrefix) {
  if (std::filesystem::exists("/dev/dri")) GTEST_SKIP() << "this machine has a render node";
  auto s = settings(64, 64, Codec::Hevc, false);
  s.encoders = Encoders::Hardware;
  auto writer = create_sink_writer(s);
  ASSERT_FALSE(writer);
  EXPECT_EQ(writer.error(), "hevc stream: no VAAPI render node");
}

TEST_F(WriterTest, AnUnwritablePlaceFailsToCreate) {
  auto s = settings(64, 64, Codec::H264, false);
  s.path = dir / "missing" / "out.mp4";
  auto writer = create_sink_writer(s);
  ASSERT_FALSE(writer);
  EXPECT_TRUE(writer.error().starts_with("create MP4 writer: ")) << writer.error();
}

}  // namespace
}  // namespace tarno_lib::mp4
