#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <random>

#include "tarno_lib/frame_store/frame_store_writer.h"
#include "tarno_lib/frame_store/test_frames.h"

namespace tarno_lib::frame_store {
namespace {

using mirel_capture::CapturedFrame;
using mirel_testing::TempDir;
using testing::noise_frame;
using testing::pattern_frame;
using testing::read_index;

std::vector<uint8_t> kinds_of(const std::vector<FrameIndexEntry>& entries) {
  std::vector<uint8_t> kinds;
  for (const auto& entry : entries) kinds.push_back(entry.kind);
  return kinds;
}

// Appends every frame, finishes, and checks that each decodes to what went in.
std::shared_ptr<FrameStore> store_and_check(const std::filesystem::path& dir,
                                            const std::vector<CapturedFrame>& frames) {
  auto writer = create(dir);
  EXPECT_TRUE(writer) << writer.error();
  for (const CapturedFrame& frame : frames) {
    auto appended = append_frame(*writer, frame);
    EXPECT_TRUE(appended) << appended.error();
  }
  auto store = finish(std::move(*writer));
  EXPECT_TRUE(store) << store.error();
  EXPECT_EQ((*store)->size(), frames.size());
  for (size_t i = 0; i < frames.size(); ++i) {
    auto decoded = (*store)->frame_at(i);
    EXPECT_TRUE(decoded) << i << ": " << decoded.error();
    if (!decoded) continue;
    EXPECT_EQ((*decoded)->pixels, frames[i].pixels) << i;
    EXPECT_EQ((*decoded)->timestamp, frames[i].timestamp);
    EXPECT_EQ((*decoded)->width, frames[i].width);
  }
  return *store;
}

TEST(FrameStoreWriter, StoresRawRepeatKeyAndDeltaAndReadsThemBack) {
  TempDir dir;
  CapturedFrame noisy = noise_frame(40, 200, 1, 60);
  CapturedFrame noisy_changed = noisy;
  noisy_changed.pixels[100] ^= 0xFF;
  noisy_changed.timestamp = 70;
  const std::vector<CapturedFrame> frames = {
      pattern_frame(40, 200, 0, 10),  // first frame: key
      pattern_frame(40, 200, 1, 20),
      pattern_frame(40, 200, 2, 30),
      pattern_frame(40, 200, 3, 40),
      pattern_frame(40, 200, 3, 50),  // identical: repeat
      noisy,                          // the delta does not pay: raw, with a reference
      noisy_changed,                  // again a delta, against the raw frame
      pattern_frame(64, 120, 5, 80),  // another size: key
  };
  store_and_check(dir.path(), frames);

  const auto entries = read_index(dir.path());
  EXPECT_EQ(kinds_of(entries), (std::vector<uint8_t>{4, 6, 6, 6, 1, 0, 6, 4}));
  EXPECT_EQ(entries[4].offset, entries[3].offset);
  EXPECT_EQ(entries[4].length, entries[3].length);
  EXPECT_EQ(entries[5].length, 40u * 200 * 4);
  // Payloads are back to back and repeats add nothing.
  uint64_t end = 0;
  for (const auto& entry : entries) {
    if (entry.kind == FrameKind::repeat) continue;
    EXPECT_EQ(entry.offset, end);
    end += entry.length;
  }
  EXPECT_EQ(std::filesystem::file_size(dir / "frames.raw"), end);
}

// A slot where nothing changed costs one index entry: a repeat of the picture before it, at the slot's
// own time. One that comes before any picture has nothing to repeat and stores nothing.
TEST(FrameStoreWriter, UnchangedSlotsAreRepeatsOfThePictureBeforeThem) {
  TempDir dir;
  auto writer = create(dir.path());
  ASSERT_TRUE(writer) << writer.error();
  const CapturedFrame first = pattern_frame(40, 200, 0, 10);
  const CapturedFrame second = pattern_frame(40, 200, 1, 40);
  for (const CapturedFrame& frame :
       {CapturedFrame::unchanged_at(5, 40, 200), first, CapturedFrame::unchanged_at(20, 40, 200),
        CapturedFrame::unchanged_at(30, 40, 200), second, CapturedFrame::unchanged_at(50, 40, 200)}) {
    ASSERT_TRUE(append_frame(*writer, frame));
  }
  auto store = finish(std::move(*writer));
  ASSERT_TRUE(store) << store.error();
  const auto entries = read_index(dir.path());
  EXPECT_EQ(kinds_of(entries), (std::vector<uint8_t>{4, 1, 1, 6, 1}));
  std::vector<int64_t> times;
  for (const auto& entry : entries) times.push_back(entry.timestamp);
  EXPECT_EQ(times, (std::vector<int64_t>{10, 20, 30, 40, 50}));
  EXPECT_EQ(std::filesystem::file_size(dir / "frames.raw"), entries[0].length + entries[3].length);
  for (const auto& [index, picture] : {std::pair{2, &first}, std::pair{4, &second}}) {
    auto decoded = (*store)->frame_at(index);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ((*decoded)->pixels, picture->pixels) << index;
    EXPECT_EQ((*decoded)->width, 40u);
  }
}

// A depth-24 display leaves the alpha bytes unset; the store keeps them as they came, so repeats and
// deltas see the same bytes, and reads every kind of entry back opaque with its colours intact.
TEST(FrameStoreWriter, PicturesWithoutAlphaReadBackOpaque) {
  TempDir dir;
  auto without_alpha = [](CapturedFrame frame) {
    for (size_t i = 3; i < frame.pixels.size(); i += 4) frame.pixels[i] = 0;
    return frame;
  };
  const std::vector<CapturedFrame> frames{
      without_alpha(pattern_frame(32, 100, 0, 0)), without_alpha(pattern_frame(32, 100, 1, 1)),
      without_alpha(pattern_frame(32, 100, 1, 2)), without_alpha(noise_frame(32, 100, 3, 3))};
  auto writer = create(dir.path());
  ASSERT_TRUE(writer) << writer.error();
  for (const CapturedFrame& frame : frames) ASSERT_TRUE(append_frame(*writer, frame));
  auto store = finish(std::move(*writer));
  ASSERT_TRUE(store) << store.error();
  EXPECT_EQ(kinds_of(read_index(dir.path())),
            (std::vector<uint8_t>{FrameKind::key, FrameKind::delta, FrameKind::repeat, FrameKind::raw}));
  for (size_t i = 0; i < frames.size(); ++i) {
    auto decoded = (*store)->frame_at(i);
    ASSERT_TRUE(decoded) << decoded.error();
    std::vector<uint8_t> expected(frames[i].pixels.begin(), frames[i].pixels.end());
    for (size_t b = 3; b < expected.size(); b += 4) expected[b] = 255;
    EXPECT_EQ((*decoded)->pixels, expected) << i;
  }
}
TEST(FrameStoreWriter, ASelfContainedFrameFollowsAtMostThirtyDeltas) {
  TempDir dir;
  std::vector<CapturedFrame> frames{pattern_frame(32, 100, 0, 0)};
  for (uint32_t i = 1; i <= 31; ++i) {
    frames.push_back(pattern_frame(32, 100, i, i));
    if (i == 10) frames.push_back(pattern_frame(32, 100, i, i));  // a repeat neither counts nor breaks the run
  }
  // A raw frame restarts the count: 30 more deltas follow it.
  CapturedFrame noisy = noise_frame(32, 100, 9, 100);
  frames.push_back(noisy);
  for (uint32_t i = 1; i <= 31; ++i) {
    CapturedFrame next = frames.back();
    next.pixels[i * 8] ^= 0x5A;
    next.timestamp += 1;
    frames.push_back(next);
  }
  store_and_check(dir.path(), frames);

  std::vector<uint8_t> expected{4};
  for (uint32_t i = 1; i <= 30; ++i) {
    expected.push_back(6);
    if (i == 10) expected.push_back(1);
  }
  expected.push_back(4);  // the 31st changed frame
  expected.push_back(0);  // noise against a reference does not pay
  expected.insert(expected.end(), 30, 6);
  expected.push_back(0);  // no reference after 30 deltas, and noise does not compress
  EXPECT_EQ(kinds_of(read_index(dir.path())), expected);
}

// After noise, a calm picture XORed with the noise is noise again; stored on its own it is small.
// The writer keeps the smaller form, and goes back to deltas once they pay again.
TEST(FrameStoreWriter, AFrameThatCompressesBetterOnItsOwnIsStoredAsAKey) {
  TempDir dir;
  std::vector<CapturedFrame> frames = {pattern_frame(32, 200, 0, 0), noise_frame(32, 200, 5, 1)};
  for (uint32_t i = 1; i <= kKeyStreakRecheck + 1; ++i) frames.push_back(pattern_frame(32, 200, i, i + 1));
  store_and_check(dir.path(), frames);
  const auto entries = read_index(dir.path());
  EXPECT_EQ(entries[1].kind, FrameKind::raw);
  EXPECT_EQ(entries[2].kind, FrameKind::key);
  EXPECT_LT(entries[2].length, 32u * 200 * 4 / 4);
  EXPECT_EQ(entries.back().kind, FrameKind::delta);
}

TEST(FrameStoreWriter, RandomAccessStartsFromAKeptPictureOrTheNearestSelfContainedEntry) {
  TempDir dir;
  std::vector<CapturedFrame> frames;
  for (uint32_t i = 0; i < 40; ++i) frames.push_back(pattern_frame(48, 200, i, i * 100));
  auto store = store_and_check(dir.path(), frames);
  ASSERT_EQ(read_index(dir.path())[31].kind, FrameKind::key);

  auto tenth = store->frame_at(10);
  ASSERT_TRUE(tenth);
  EXPECT_EQ(store->frame_at(10)->get(), tenth->get()) << "the kept frame is shared, not decoded again";

  // Spoil the first key's payload: frame 12 still decodes forward from the kept frame 10 and frame 8
  // backward from it (its deltas undone), while frame 2 is nearer that key and fails.
  const int fd = ::open((dir / "frames.raw").c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  const std::vector<uint8_t> garbage(64, 0xEE);
  ASSERT_EQ(::pwrite(fd, garbage.data(), garbage.size(), 1 + 4 * 2), 64);
  ::close(fd);

  for (const size_t i : {12u, 8u}) {
    auto decoded = store->frame_at(i);
    ASSERT_TRUE(decoded) << i << ": " << decoded.error();
    EXPECT_EQ((*decoded)->pixels, frames[i].pixels) << i;
  }
  EXPECT_FALSE(store->frame_at(2));
  auto twelfth = store->frame_at(12);
  EXPECT_EQ(store->frame_at(12)->get(), twelfth->get()) << "a failed decode leaves the kept frames as they were";
  // Past the second key nothing depends on the spoilt bytes.
  auto late = store->frame_at(35);
  ASSERT_TRUE(late) << late.error();
  EXPECT_EQ((*late)->pixels, frames[35].pixels);
}

// Every road to a picture gives the picture that went in: walks forward and back, jumps across keys,
// runs of repeats, a raw frame and a change of size, with decodes ahead that guess right and wrong.
TEST(FrameStoreWriter, EveryOrderOfReadsAndDecodesAheadGivesTheStoredPictures) {
  TempDir dir;
  std::vector<CapturedFrame> frames;
  for (uint32_t i = 0; i < 70; ++i) {
    frames.push_back(pattern_frame(48, 200, i, int64_t(frames.size()) * 10));
    if (i % 9 == 4) frames.push_back(pattern_frame(48, 200, i, int64_t(frames.size()) * 10));  // a repeat
  }
  frames.push_back(noise_frame(48, 200, 3, int64_t(frames.size()) * 10));
  for (uint32_t i = 0; i < 6; ++i) frames.push_back(pattern_frame(64, 120, i, int64_t(frames.size()) * 10));
  for (uint32_t i = 70; i < 80; ++i) frames.push_back(pattern_frame(64, 120, i, int64_t(frames.size()) * 10));
  auto store = store_and_check(dir.path(), frames);
  const auto kinds = kinds_of(read_index(dir.path()));
  ASSERT_GT(std::count(kinds.begin(), kinds.end(), FrameKind::repeat), 5);
  ASSERT_GT(std::count(kinds.begin(), kinds.end(), FrameKind::key), 2);

  std::mt19937 random(17);
  const size_t n = frames.size();
  std::vector<size_t> walk;
  for (size_t i = 20; i < 45; ++i) walk.push_back(i);      // forward across a key
  for (size_t i = 44; i > 25; --i) walk.push_back(i - 1);  // back across it
  for (int k = 0; k < 120; ++k) {
    const size_t at = random() % n;
    walk.push_back(at);
    if (k % 3 == 0) walk.push_back(std::min(n - 1, at + 1 + random() % 4));
    if (k % 5 == 0) walk.push_back(at > 2 ? at - 2 : at);
  }
  for (size_t step = 0; step < walk.size(); ++step) {
    const size_t i = walk[step];
    if (step % 2 == 0) store->decode_ahead(step + 1 < walk.size() ? walk[step + 1] : 0);
    if (step % 7 == 3) store->decode_ahead(random() % n);
    auto decoded = store->frame_at(i);
    ASSERT_TRUE(decoded) << i << ": " << decoded.error();
    ASSERT_EQ((*decoded)->pixels, frames[i].pixels) << "frame " << i << " at step " << step;
    EXPECT_EQ((*decoded)->timestamp, frames[i].timestamp);
    EXPECT_EQ((*decoded)->width, frames[i].width);
  }
}

TEST(FrameStoreWriter, CreateStartsEmptyFilesAndReportsItsErrors) {
  TempDir dir;
  const auto take = dir / "a" / "b";
  std::filesystem::create_directories(take);
  for (const char* name : {"project.json", "index.json", "frames.raw", "index.bin"}) {
    mirel_testing::write_file(take / name, "stale");
  }
  auto writer = create(take);
  ASSERT_TRUE(writer) << writer.error();
  EXPECT_FALSE(std::filesystem::exists(take / "project.json"));
  EXPECT_FALSE(std::filesystem::exists(take / "index.json"));
  EXPECT_EQ(std::filesystem::file_size(take / "frames.raw"), 0u);
  EXPECT_EQ(std::filesystem::file_size(take / "index.bin"), 0u);
  auto store = finish(std::move(*writer));
  ASSERT_TRUE(store);
  EXPECT_TRUE((*store)->empty());

  // A take folder made here is private, and so are its files.
  ASSERT_TRUE(create(dir / "new" / "take"));
  EXPECT_EQ(mirel_testing::file_mode(dir / "new"), 0700u);
  EXPECT_EQ(mirel_testing::file_mode(dir / "new" / "take"), 0700u);
  EXPECT_EQ(mirel_testing::file_mode(dir / "new" / "take" / "index.bin"), 0600u);

  mirel_testing::write_file(dir / "file", "x");
  auto under_file = create(dir / "file" / "take");
  ASSERT_FALSE(under_file);
  EXPECT_TRUE(under_file.error().starts_with("recovery dir: ")) << under_file.error();

  std::filesystem::create_directories(dir / "blocked" / "frames.raw");
  auto blocked = create(dir / "blocked");
  ASSERT_FALSE(blocked);
  EXPECT_TRUE(blocked.error().starts_with("frame file: ")) << blocked.error();
}

TEST(FrameStoreWriter, RefusesFramesItCannotStoreFaithfully) {
  TempDir dir;
  auto writer = create(dir.path());
  ASSERT_TRUE(writer);
  CapturedFrame short_frame = pattern_frame(16, 16, 0, 0);
  short_frame.pixels.pop_back();
  auto refused = append_frame(*writer, short_frame);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "frame write: a 16x16 picture holds 1023 bytes, not 1024");

  CapturedFrame wide{.pixels = {}, .timestamp = 0, .width = kMaxSide + 1, .height = 1};
  EXPECT_FALSE(append_frame(*writer, wide));
  EXPECT_EQ(std::filesystem::file_size(dir / "frames.raw"), 0u);
}

// The index's length field has 29 bits: an incompressible picture of 2^29 bytes cannot be recorded
// and must be refused before anything is written.
TEST(FrameStoreWriter, APayloadTooLongForTheIndexIsRefused) {
  TempDir dir;
  auto writer = create(dir.path());
  ASSERT_TRUE(writer);
  CapturedFrame huge{.pixels = {}, .timestamp = 0, .width = 16384, .height = 8192};
  huge.pixels.resize(size_t{16384} * 8192 * 4);
  uint64_t state = 0x9E3779B97F4A7C15ull;
  for (size_t i = 0; i < huge.pixels.size(); i += 8) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    std::memcpy(&huge.pixels[i], &state, 8);
  }
  auto refused = append_frame(*writer, std::move(huge));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "frame write: a payload of 536870912 bytes is too long for the frame index");
  auto store = finish(std::move(*writer));
  ASSERT_TRUE(store);
  EXPECT_TRUE((*store)->empty());
  EXPECT_EQ(std::filesystem::file_size(dir / "frames.raw"), 0u);
}

// Small payloads must not wait in the frames.raw buffer: every index flush pushes them out too, so a
// crash loses at most the last few frames whatever their size.
TEST(FrameStoreWriter, PayloadsReachTheFileWithEachIndexFlush) {
  TempDir dir;
  auto writer = create(dir.path());
  ASSERT_TRUE(writer);
  for (uint32_t i = 0; i < kEntriesPerFlush; ++i) ASSERT_TRUE(append_frame(*writer, pattern_frame(32, 32, i, i)));
  // The writer is still open, as at a crash.
  auto store = FrameStore::open(dir.path());
  ASSERT_TRUE(store);
  EXPECT_EQ((*store)->size(), kEntriesPerFlush);
  EXPECT_EQ(std::filesystem::file_size(dir / "frames.raw"), writer->stored_bytes());
  auto last = (*store)->frame_at(kEntriesPerFlush - 1);
  ASSERT_TRUE(last) << last.error();
  EXPECT_EQ((*last)->pixels, pattern_frame(32, 32, kEntriesPerFlush - 1, 0).pixels);
}

}  // namespace
}  // namespace tarno_lib::frame_store
