#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "tarno_lib/frame_store/frame_store.h"
#include "tarno_lib/frame_store/frame_store_writer.h"
#include "tarno_lib/frame_store/test_frames.h"

namespace tarno_lib::frame_store {
namespace {

using mirel_capture::CapturedFrame;
using mirel_testing::TempDir;
using testing::noise_frame;
using testing::pattern_frame;
using testing::read_index;

// A hand-made store: raw 2×2 pictures (16 bytes each) unless an entry says otherwise.
struct CraftedStore {
  TempDir dir;
  std::string frames;
  std::string index;

  void add_raw(int64_t t, uint8_t fill) {
    add_entry({.timestamp = t, .width = 2, .height = 2, .offset = frames.size(), .length = 16, .kind = FrameKind::raw});
    frames.append(16, static_cast<char>(fill));
  }
  void add_entry(const FrameIndexEntry& entry) {
    const EntryBytes bytes = encode_entry(entry);
    index.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  std::shared_ptr<FrameStore> open() {
    mirel_testing::write_file(dir / "frames.raw", frames);
    mirel_testing::write_file(dir / "index.bin", index);
    auto store = FrameStore::open(dir.path());
    EXPECT_TRUE(store) << store.error();
    return store ? *store : nullptr;
  }
};

// A crafted raw payload of one byte value, as the store hands it out: its alpha bytes opaque.
std::vector<uint8_t> opaque_fill(size_t size, uint8_t value) {
  std::vector<uint8_t> bytes(size, value);
  for (size_t i = 3; i < size; i += 4) bytes[i] = 255;
  return bytes;
}

TEST(FrameStoreOpen, KeepsOnlyWholeRecordsWhosePayloadsAreOnDisk) {
  struct Case {
    const char* name;
    size_t index_bytes;  // the index cut to this length
    size_t frames_cut;   // bytes removed from the end of frames.raw
    size_t entries;
  };
  // Four raw entries of 16 bytes.
  const Case cases[] = {
      {"empty index", 0, 0, 0},
      {"a partial record", 27, 0, 0},
      {"one and a half", 55, 0, 1},
      {"two and a bit", 59, 0, 2},
      {"all", 112, 0, 4},
      {"last payload one byte short", 112, 1, 3},
      {"third one byte past", 112, 17, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CraftedStore crafted;
    for (int i = 0; i < 4; ++i) crafted.add_raw(i, static_cast<uint8_t>(i));
    crafted.index.resize(c.index_bytes);
    crafted.frames.resize(crafted.frames.size() - c.frames_cut);
    auto store = crafted.open();
    ASSERT_TRUE(store);
    EXPECT_EQ(store->size(), c.entries);
  }
}

// An index made far longer than it was written (a hole to its end) is walked for the records it
// holds: the open costs no memory for the rest and keeps every entry before it, the last ones too.
TEST(FrameStoreOpen, AnIndexThatClaimsMoreThanItHoldsIsReadForWhatItHolds) {
  CraftedStore crafted;
  for (int i = 0; i < 5; ++i) crafted.add_raw(i + 1, static_cast<uint8_t>(i));
  mirel_testing::write_file(crafted.dir / "frames.raw", crafted.frames);
  mirel_testing::write_file(crafted.dir / "index.bin", crafted.index);
  std::filesystem::resize_file(crafted.dir / "index.bin", 500ull << 20);
  // Measured in a child of its own, whose peak is this open's alone.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    rusage before{};
    ::getrusage(RUSAGE_SELF, &before);
    auto store = FrameStore::open(crafted.dir.path());
    rusage after{};
    ::getrusage(RUSAGE_SELF, &after);
    const long grown_kb = after.ru_maxrss - before.ru_maxrss;
    ::_exit(!store ? 2 : (*store)->size() != 5 ? 3 : grown_kb > 64 * 1024 ? 4 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "2: no store, 3: entries lost, 4: more than 64 MB for the open";
}

TEST(FrameStoreOpen, APayloadPastTheEndInTheMiddleCostsOnlyThatFrame) {
  CraftedStore crafted;
  crafted.add_raw(0, 1);
  crafted.add_raw(1, 2);
  crafted.add_entry({.timestamp = 2, .width = 2, .height = 2, .offset = 1000, .length = 16});
  crafted.add_entry({.timestamp = 3, .width = 2, .height = 2, .offset = 0, .length = 16});
  auto store = crafted.open();
  ASSERT_EQ(store->size(), 3u);
  EXPECT_EQ(store->entries()[2].timestamp, 3);
}

TEST(FrameStoreOpen, FramesBeforeTheFirstSelfContainedOneAreDropped) {
  for (uint8_t kind : {FrameKind::delta, FrameKind::repeat}) {
    CraftedStore crafted;
    crafted.frames.assign(16, '\0');
    crafted.add_entry({.width = 2, .height = 2, .offset = 0, .length = 16, .kind = kind});
    crafted.add_raw(1, 7);
    auto store = crafted.open();
    ASSERT_EQ(store->size(), 1u) << int{kind};
    EXPECT_EQ((*store->frame_at(0))->pixels, opaque_fill(16, 7));
  }
}

// Sizes in the index are checked before anything is allocated from them: an entry with a size out
// of range, a raw payload that is not width × height × 4 bytes or a time out of order is dropped,
// and the frames after it stay.
TEST(FrameStoreOpen, ADamagedEntryIsDroppedAndTheFramesAfterItStay) {
  struct Case {
    const char* name;
    FrameIndexEntry entry;
  };
  const Case cases[] = {
      {"zero width", {.timestamp = 1, .width = 0, .height = 2, .offset = 0, .length = 16, .kind = FrameKind::raw}},
      {"wrapping size",
       {.timestamp = 1, .width = 1u << 31, .height = 1u << 31, .offset = 0, .length = 16, .kind = FrameKind::key}},
      {"huge delta",
       {.timestamp = 1,
        .width = 0xFFFFFFFF,
        .height = 0xFFFFFFFF,
        .offset = 0,
        .length = 16,
        .kind = FrameKind::delta}},
      {"short raw", {.timestamp = 1, .width = 2, .height = 2, .offset = 0, .length = 15, .kind = FrameKind::raw}},
      {"long raw", {.timestamp = 1, .width = 1, .height = 2, .offset = 0, .length = 16, .kind = FrameKind::raw}},
      {"time goes back", {.timestamp = -5, .width = 2, .height = 2, .offset = 0, .length = 16, .kind = FrameKind::raw}},
      {"time jumps ahead",
       {.timestamp = 1 << 30, .width = 2, .height = 2, .offset = 0, .length = 16, .kind = FrameKind::raw}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CraftedStore crafted;
    crafted.add_raw(0, 1);
    crafted.add_entry(c.entry);
    crafted.add_raw(2, 3);
    crafted.add_raw(3, 4);
    auto store = crafted.open();
    ASSERT_EQ(store->size(), 3u);
    const uint8_t fills[] = {1, 3, 4};
    for (size_t i = 0; i < 3; ++i) {
      auto frame = store->frame_at(i);
      ASSERT_TRUE(frame) << frame.error();
      EXPECT_EQ((*frame)->pixels, opaque_fill(16, fills[i]));
    }
  }
}

// A damaged key costs the deltas that depend on it, up to the next key; a damaged repeat costs
// only itself. Checked on a real store whose index is damaged in place.
TEST(FrameStoreOpen, ADamagedPictureCostsTheFramesThatDependOnItUpToTheNextKey) {
  TempDir dir;
  auto writer = create(dir.path());
  ASSERT_TRUE(writer) << writer.error();
  std::vector<CapturedFrame> frames;
  for (uint32_t i = 0; i < 70; ++i) frames.push_back(pattern_frame(64, 48, i / 2, i));
  for (const CapturedFrame& frame : frames) ASSERT_TRUE(append_frame(*writer, frame));
  ASSERT_TRUE(finish(std::move(*writer)));
  const std::vector<FrameIndexEntry> written = read_index(dir.path());
  ASSERT_EQ(written.size(), 70u);

  auto self_contained_after = [&](size_t from) {
    for (size_t i = from; i < written.size(); ++i)
      if (FrameKind::is_self_contained(written[i].kind)) return i;
    return written.size();
  };
  auto first_of_kind = [&](uint8_t kind, size_t from) {
    for (size_t i = from; i < written.size(); ++i)
      if (written[i].kind == kind) return i;
    return written.size();
  };
  // A key in the middle (the writer keys at least every 31 frames), and a repeat after the first.
  const size_t key = self_contained_after(1);
  const size_t repeat = first_of_kind(FrameKind::repeat, 1);
  ASSERT_LT(key, 70u);
  ASSERT_LT(repeat, 70u);
  ASSERT_GT(self_contained_after(key + 1) - key, 2u) << "the key has frames that depend on it";

  for (size_t damaged : {key, repeat}) {
    SCOPED_TRACE(damaged);
    std::string index = mirel_testing::read_file(dir / "index.bin");
    std::string saved = index;
    index[damaged * kEntrySize + 8] = '\0';  // width 0 (low byte of a small width)
    index[damaged * kEntrySize + 9] = '\0';
    mirel_testing::write_file(dir / "index.bin", index);
    auto store = FrameStore::open(dir.path());
    ASSERT_TRUE(store) << store.error();
    const size_t lost_until =
        written[damaged].kind == FrameKind::repeat ? damaged + 1 : self_contained_after(damaged + 1);
    EXPECT_EQ((*store)->size(), 70 - (lost_until - damaged));
    // Every frame kept decodes to exactly the picture recorded at its time.
    for (size_t i = 0; i < (*store)->size(); ++i) {
      auto frame = (*store)->frame_at(i);
      ASSERT_TRUE(frame) << frame.error();
      const int64_t t = (*frame)->timestamp;
      EXPECT_TRUE(t < int64_t(damaged) || t >= int64_t(lost_until)) << t;
      EXPECT_EQ((*frame)->pixels, frames[size_t(t)].pixels) << t;
    }
    mirel_testing::write_file(dir / "index.bin", saved);
  }
}

TEST(FrameStoreOpen, MissingFilesGiveTheirErrors) {
  TempDir dir;
  auto no_index = FrameStore::open(dir.path());
  ASSERT_FALSE(no_index);
  EXPECT_TRUE(no_index.error().starts_with("frame index: ")) << no_index.error();
  mirel_testing::write_file(dir / "index.bin", "");
  auto no_frames = FrameStore::open(dir.path());
  ASSERT_FALSE(no_frames);
  EXPECT_TRUE(no_frames.error().starts_with("frame file: ")) << no_frames.error();
}

TEST(FrameStoreFrameAt, RefusesIndexesPastTheEndAndMismatchedSizes) {
  CraftedStore crafted;
  crafted.add_raw(0, 7);
  // A delta of another size than the picture it would apply to, and a repeat of another size.
  crafted.add_entry({.timestamp = 1, .width = 3, .height = 3, .offset = 0, .length = 16, .kind = FrameKind::delta});
  crafted.add_entry({.timestamp = 2, .width = 4, .height = 4, .offset = 0, .length = 16, .kind = FrameKind::repeat});
  auto store = crafted.open();
  ASSERT_EQ(store->size(), 3u);
  EXPECT_EQ(store->frame_at(3).error(), "no such frame");
  EXPECT_EQ(store->frame_at(1).error(), "frame delta dimension mismatch");
  EXPECT_EQ(store->frame_at(2).error(), "frame delta dimension mismatch");
  EXPECT_TRUE(store->frame_at(0));
}

// The repeat bit is read before the delta bit: an entry with both repeats the picture before it,
// whether that picture is decoded from the key or taken from the pictures the store keeps.
TEST(FrameStoreFrameAt, AnEntryWithTheRepeatAndTheDeltaBitIsARepeat) {
  TempDir source;
  const CapturedFrame first = pattern_frame(48, 200, 1, 0);
  const CapturedFrame second = pattern_frame(48, 200, 2, 1);
  {
    auto writer = create(source.path());
    ASSERT_TRUE(writer);
    ASSERT_TRUE(append_frame(*writer, first));
    ASSERT_TRUE(append_frame(*writer, second));
    ASSERT_TRUE(finish(std::move(*writer)));
  }
  const std::vector<FrameIndexEntry> written = read_index(source.path());
  ASSERT_EQ(written.size(), 2u);
  ASSERT_EQ(written[1].kind, FrameKind::delta);
  for (const uint8_t kind : {uint8_t{3}, uint8_t{7}}) {
    CraftedStore crafted;
    crafted.frames = mirel_testing::read_file(source / "frames.raw");
    for (const FrameIndexEntry& entry : written) crafted.add_entry(entry);
    FrameIndexEntry both = written[1];
    both.timestamp = 2;
    both.kind = kind;
    crafted.add_entry(both);
    auto store = crafted.open();
    ASSERT_EQ(store->size(), 3u);
    auto from_key = store->frame_at(2);
    ASSERT_TRUE(from_key) << from_key.error();
    EXPECT_EQ((*from_key)->pixels, second.pixels) << "kind " << int{kind} << " from the key";

    auto fresh = crafted.open();
    ASSERT_TRUE(fresh->frame_at(1));
    auto from_kept = fresh->frame_at(2);
    ASSERT_TRUE(from_kept) << from_kept.error();
    EXPECT_EQ((*from_kept)->pixels, second.pixels) << "kind " << int{kind} << " from the kept picture";
  }
}

// A picture shows from its own time until the next one, never before it: up to 199 the first, even
// right before the second.
TEST(FrameStoreIndexAt, PicksTheLatestEntryAtOrBeforeTheTime) {
  CraftedStore crafted;
  for (int64_t t : {100, 200, 300}) crafted.add_raw(t, 0);
  auto store = crafted.open();
  const std::pair<double, size_t> cases[] = {{-5, 0},  {99.9, 0}, {100, 0}, {150, 0}, {199.9, 0},
                                             {200, 1}, {299, 1},  {300, 2}, {1e18, 2}};
  for (auto [t, index] : cases) EXPECT_EQ(store->index_at(t), index) << t;
}

// A crash can cut either file anywhere. Every cut inside the last records must open with exactly
// the frames whose entry and payload are complete, each decoding to what was stored.
TEST(FrameStoreCrashSalvage, ACutAtEveryOffsetOfTheLastRecordsKeepsEveryCompleteFrame) {
  TempDir source;
  std::vector<CapturedFrame> frames;
  for (uint32_t i = 0; i < 8; ++i) frames.push_back(pattern_frame(48, 200, i, i));
  frames.push_back(pattern_frame(48, 200, 7, 8));  // repeat
  CapturedFrame noisy = noise_frame(8, 4, 3, 9);   // another size, raw
  frames.push_back(noisy);
  noisy.pixels[5] ^= 1;
  noisy.timestamp = 10;
  frames.push_back(noisy);  // delta
  frames.push_back(noisy);  // repeat
  frames.back().timestamp = 11;
  frames.push_back(pattern_frame(48, 200, 9, 12));   // key
  frames.push_back(pattern_frame(48, 200, 10, 13));  // delta
  {
    auto writer = create(source.path());
    ASSERT_TRUE(writer);
    for (const auto& frame : frames) ASSERT_TRUE(append_frame(*writer, frame));
    ASSERT_TRUE(finish(std::move(*writer)));
  }
  const std::vector<FrameIndexEntry> entries = read_index(source.path());
  const std::string all_frames = mirel_testing::read_file(source / "frames.raw");
  const std::string all_index = mirel_testing::read_file(source / "index.bin");
  ASSERT_EQ(entries.size(), frames.size());
  const size_t first_swept = 6;  // the sweep covers the last 8 records
  std::set<uint8_t> swept_kinds;
  for (size_t i = first_swept; i < entries.size(); ++i) swept_kinds.insert(entries[i].kind);
  ASSERT_EQ(swept_kinds, (std::set<uint8_t>{0, 1, 4, 6}));

  TempDir cut;
  auto check = [&](size_t expected_count, const std::string& what) {
    auto store = FrameStore::open(cut.path());
    ASSERT_TRUE(store) << what;
    ASSERT_EQ((*store)->size(), expected_count) << what;
    for (size_t i = first_swept == 0 ? 0 : first_swept - 1; i < expected_count; ++i) {
      auto decoded = (*store)->frame_at(i);
      ASSERT_TRUE(decoded) << what << " frame " << i << ": " << decoded.error();
      ASSERT_EQ((*decoded)->pixels, frames[i].pixels) << what << " frame " << i;
    }
  };

  // frames.raw cut short, index whole.
  mirel_testing::write_file(cut / "index.bin", all_index);
  for (size_t size = entries[first_swept].offset; size <= all_frames.size(); ++size) {
    mirel_testing::write_file(cut / "frames.raw", all_frames.substr(0, size));
    size_t complete = 0;
    while (complete < entries.size() && entries[complete].offset + entries[complete].length <= size) ++complete;
    check(complete, "frames.raw of " + std::to_string(size));
  }
  // index.bin cut short, frames.raw whole.
  mirel_testing::write_file(cut / "frames.raw", all_frames);
  for (size_t size = first_swept * kEntrySize; size <= all_index.size(); ++size) {
    mirel_testing::write_file(cut / "index.bin", all_index.substr(0, size));
    check(size / kEntrySize, "index.bin of " + std::to_string(size));
  }
}

}  // namespace
}  // namespace tarno_lib::frame_store
