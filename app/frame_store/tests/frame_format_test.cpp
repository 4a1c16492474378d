#include <gtest/gtest.h>

#include <lz4.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <set>
#include <string>
#include <thread>

#include "tarno_lib/frame_store/band_codec.h"
#include "tarno_lib/frame_store/frame_format.h"

namespace tarno_lib::frame_store {
namespace {

TEST(BandSplit, CountsAndRowsFollowTheHeight) {
  struct Case {
    uint32_t height;
    uint32_t count;
    std::vector<uint32_t> first_rows;  // empty: not checked
  };
  const Case cases[] = {
      {1, 1, {0}},
      {95, 1, {0}},
      {96, 1, {0}},
      {191, 1, {0}},
      {192, 2, {0, 96}},
      {1080, 11, {0, 98, 196, 294, 392, 490, 589, 687, 785, 883, 981}},
      {1535, 15, {}},
      {1536, 16, {}},
      {1600, 16, {0, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100, 1200, 1300, 1400, 1500}},
      {2160, 16, {0, 135, 270, 405, 540, 675, 810, 945, 1080, 1215, 1350, 1485, 1620, 1755, 1890, 2025}},
  };
  const uint32_t width = 7;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    const BandSplit split = split_bands(width, c.height);
    ASSERT_EQ(split.count, c.count);
    // Contiguous and covering the picture exactly.
    size_t position = 0;
    for (uint32_t i = 0; i < split.count; ++i) {
      EXPECT_EQ(split.bands[i].begin, position);
      position = split.bands[i].end;
      if (!c.first_rows.empty()) {
        EXPECT_EQ(split.bands[i].begin, size_t{c.first_rows[i]} * width * 4);
      }
    }
    EXPECT_EQ(position, size_t{c.height} * width * 4);
  }
}

TEST(FrameIndexEntry, RoundTripsEveryFieldLittleEndian) {
  const FrameIndexEntry entry{.timestamp = -1234567890123,
                              .width = 3840,
                              .height = 2160,
                              .offset = 0x0102030405060708ull,
                              .length = kPayloadLimit - 1,
                              .kind = FrameKind::delta};
  const EntryBytes bytes = encode_entry(entry);
  EXPECT_EQ(bytes[16], 0x08);
  EXPECT_EQ(bytes[23], 0x01);
  EXPECT_EQ(bytes[27] >> 5, FrameKind::delta);
  const FrameIndexEntry back = decode_entry(bytes);
  EXPECT_EQ(back.timestamp, entry.timestamp);
  EXPECT_EQ(back.width, entry.width);
  EXPECT_EQ(back.height, entry.height);
  EXPECT_EQ(back.offset, entry.offset);
  EXPECT_EQ(back.length, entry.length);
  EXPECT_EQ(back.kind, entry.kind);
}

TEST(FrameIndexEntry, PayloadEndNeverWraps) {
  FrameIndexEntry entry{.offset = UINT64_MAX - 2, .length = 10};
  EXPECT_FALSE(entry.payload_ends_within(UINT64_MAX));
  entry = {.offset = 90, .length = 10};
  EXPECT_TRUE(entry.payload_ends_within(100));
  EXPECT_FALSE(entry.payload_ends_within(99));
}

TEST(PictureBytes, RefusesEmptyAndOversizedSides) {
  EXPECT_EQ(picture_bytes(1920, 1080), size_t{1920} * 1080 * 4);
  EXPECT_EQ(picture_bytes(kMaxSide, kMaxSide), size_t{kMaxSide} * kMaxSide * 4);
  EXPECT_FALSE(picture_bytes(0, 10));
  EXPECT_FALSE(picture_bytes(10, 0));
  EXPECT_FALSE(picture_bytes(kMaxSide + 1, 1));
  // 2^31 × 2^31 × 4 would wrap 64 bits to 0.
  EXPECT_FALSE(picture_bytes(1u << 31, 1u << 31));
}

TEST(FrameEncoderPool, ThreadCountIsHalfTheProcessorsWithinTwoToSix) {
  const std::pair<unsigned, unsigned> cases[] = {{0, 2}, {1, 2}, {5, 2}, {6, 3}, {7, 3}, {11, 5}, {12, 6}, {64, 6}};
  for (auto [cpus, threads] : cases) EXPECT_EQ(frame_encoder_thread_count(cpus), threads) << cpus;
}

std::set<std::string> thread_names() {
  std::set<std::string> names;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    names.insert(name);
  }
  return names;
}

TEST(FrameEncoderPool, WorkersAreNamedByTheirIndex) {
  const uint32_t w = 2048, h = 2048;  // 16 bands
  std::vector<uint8_t> picture(size_t{w} * h * 4);
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
  EncodedBands bands;
  const unsigned workers = frame_encoder_thread_count(std::thread::hardware_concurrency());
  const auto named_workers = [&] {
    size_t named = 0;
    for (const std::string& name : thread_names()) {
      if (!name.starts_with("mirel-encode-")) continue;
      ++named;
      EXPECT_LT(std::stoul(name.substr(13)), workers) << name;
    }
    return named;
  };
  // On a busy machine the caller may finish every band before a worker joins: encode until one has.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  size_t named = 0;
  while (named == 0 && std::chrono::steady_clock::now() < until) {
    encode_bands_parallel(picture, split_bands(w, h), {}, bands);
    named = named_workers();
  }
  EXPECT_GE(named, 1u);
}

// A picture with some structure, so blocks compress but are not trivial.
std::vector<uint8_t> test_picture(uint32_t width, uint32_t height, uint8_t seed) {
  std::vector<uint8_t> picture(size_t{width} * height * 4);
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>((i / 4 % width) * seed + i / 1000);
  return picture;
}

std::vector<uint8_t> encoded_payload(std::span<const uint8_t> picture, const BandSplit& split,
                                     std::span<const uint8_t> reference) {
  EncodedBands bands;
  encode_bands_parallel(picture, split, reference, bands);
  return bands.payload();
}

TEST(BandCodec, KeyAndDeltaRoundTripWithTrailingBytes) {
  const uint32_t w = 33, h = 300;
  const BandSplit split = split_bands(w, h);
  const std::vector<uint8_t> first = test_picture(w, h, 3);
  const std::vector<uint8_t> second = test_picture(w, h, 5);

  std::vector<uint8_t> key = encoded_payload(first, split, {});
  key.push_back(0xAB);  // bytes after the last block are allowed
  std::vector<uint8_t> decoded(first.size());
  ASSERT_TRUE(decode_payload(key, w, h, decoded, BandMode::key));
  EXPECT_EQ(decoded, first);

  const std::vector<uint8_t> delta = encoded_payload(second, split, first);
  ASSERT_TRUE(decode_payload(delta, w, h, decoded, BandMode::delta));
  EXPECT_EQ(decoded, second);
}

TEST(BandCodec, DamagedPayloadsGiveTheirErrors) {
  const uint32_t w = 16, h = 1080;  // 11 bands
  const BandSplit split = split_bands(w, h);
  const std::vector<uint8_t> picture = test_picture(w, h, 7);
  const std::vector<uint8_t> good = encoded_payload(picture, split, {});

  // A band block one byte short of its band: the last pixel byte is left out before compressing.
  auto short_band = [&] {
    EncodedBands bands;
    encode_bands_parallel(picture, split, {}, bands);
    const ByteRange last = split.bands[split.count - 1];
    std::vector<uint8_t>& block = bands.blocks[split.count - 1];
    block.assign(LZ4_compressBound(static_cast<int>(last.size())), 0);
    bands.sizes[split.count - 1] = LZ4_compress_default(
        reinterpret_cast<const char*>(picture.data() + last.begin), reinterpret_cast<char*>(block.data()),
        static_cast<int>(last.size() - 1), static_cast<int>(block.size()));
    return bands.payload();
  };
  auto with_first_byte = [&](uint8_t n) {
    std::vector<uint8_t> p = good;
    p[0] = n;
    return p;
  };
  auto with_huge_length = [&] {
    std::vector<uint8_t> p = good;
    p[1 + 4 * 3 + 3] = 0xFF;  // band 3 claims ~4 GB
    return p;
  };
  auto with_garbage_block = [&] {
    std::vector<uint8_t> p = good;
    std::fill(p.begin() + 1 + 4 * 11, p.begin() + 1 + 4 * 11 + 8, 0xFF);
    return p;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> payload;
    BandMode mode;
    std::string error;
  };
  const Case cases[] = {
      {"empty", {}, BandMode::key, "empty frame payload"},
      {"wrong band count", with_first_byte(3), BandMode::key, "corrupt frame payload"},
      {"only the size table", std::vector<uint8_t>(good.begin(), good.begin() + 1 + 4 * 11 - 1), BandMode::key,
       "corrupt frame payload"},
      {"cut inside a block", std::vector<uint8_t>(good.begin(), good.end() - 1), BandMode::key,
       "truncated frame payload"},
      {"length past the end", with_huge_length(), BandMode::key, "truncated frame payload"},
      {"short key band", short_band(), BandMode::key, "frame decode: short strip"},
      {"short delta band", short_band(), BandMode::delta, "frame decode: short delta"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> out(picture.size());
    auto status = decode_payload(c.payload, w, h, out, c.mode);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error(), c.error);
  }
  std::vector<uint8_t> out(picture.size());
  auto garbage = decode_payload(with_garbage_block(), w, h, out, BandMode::key);
  ASSERT_FALSE(garbage);
  EXPECT_TRUE(garbage.error().starts_with("frame decode: ")) << garbage.error();
}

TEST(BandCodec, OutputOfTheWrongSizeIsRefused) {
  std::vector<uint8_t> out(10);
  const std::vector<uint8_t> payload{1, 0, 0, 0, 0, 0};
  EXPECT_FALSE(decode_payload(payload, 4, 4, out, BandMode::key));
  EXPECT_FALSE(decode_payload(payload, 1u << 31, 1u << 31, out, BandMode::key));
}

}  // namespace
}  // namespace tarno_lib::frame_store
