// Frame store figures: append time and stored bytes per frame for still, scrolling and full-motion
// content with 2 encoder threads, frame_at sequential and worst case, and the open time of a
// one-hour index. Stored bytes are set against one LZ4 block over the same frame bytes.

#include <benchmark/benchmark.h>
#include <lz4.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <vector>

#include "mirel_testing/support.h"
#include "tarno_lib/frame_store/band_codec.h"
#include "tarno_lib/frame_store/frame_store.h"
#include "tarno_lib/frame_store/frame_store_writer.h"

namespace {

using mirel_capture::CapturedFrame;
using namespace tarno_lib::frame_store;

enum Content { still = 0, scrolling = 1, full_motion = 2 };

// A desktop-like picture: flat panels, a grid of text-like glyph rows, a few gradients.
std::vector<uint8_t> desktop_picture(uint32_t w, uint32_t h, uint32_t scroll) {
  std::vector<uint8_t> picture(size_t{w} * h * 4);
  for (uint32_t y = 0; y < h; ++y) {
    const uint32_t doc_y = y + scroll;
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* p = &picture[(size_t{y} * w + x) * 4];
      uint8_t v = 240;
      if (x < w / 6) {
        v = 60;  // side panel, does not scroll
      } else if (doc_y % 24 < 14) {
        // Text rows: glyph-like on/off runs.
        const uint32_t glyph = (x / 9 + doc_y / 24 * 7) * 2654435761u;
        if ((glyph >> 7) % 5 != 0 && ((x % 9) * 3 + doc_y % 24 + (glyph >> 3)) % 4 == 0) v = 20;
      }
      p[0] = v;
      p[1] = static_cast<uint8_t>(v - (x < w / 6 ? 10 : 0));
      p[2] = v;
      p[3] = 255;
    }
  }
  return picture;
}

// Every pixel changes: a moving plasma with a little grain, as video content is.
std::vector<uint8_t> motion_picture(uint32_t w, uint32_t h, uint32_t t) {
  std::vector<uint8_t> picture(size_t{w} * h * 4);
  uint32_t grain = 0x12345678u + t * 7919u;
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      grain = grain * 1664525u + 1013904223u;
      const double v = std::sin(x * 0.013 + t * 0.2) + std::sin(y * 0.017 - t * 0.15) + std::sin((x + y) * 0.007);
      const uint8_t base = static_cast<uint8_t>(128 + 40 * v);
      uint8_t* p = &picture[(size_t{y} * w + x) * 4];
      p[0] = static_cast<uint8_t>(base + (grain >> 29));
      p[1] = static_cast<uint8_t>(base / 2 + (grain >> 30));
      p[2] = static_cast<uint8_t>(255 - base);
      p[3] = 255;
    }
  }
  return picture;
}

std::vector<std::vector<uint8_t>> make_frames(Content content, uint32_t w, uint32_t h) {
  std::vector<std::vector<uint8_t>> frames;
  const int count = content == still ? 1 : 8;
  for (int i = 0; i < count; ++i) {
    frames.push_back(content == full_motion ? motion_picture(w, h, i) : desktop_picture(w, h, i * 12));
  }
  return frames;
}

size_t lz4_alone(const std::vector<uint8_t>& picture) {
  std::vector<char> out(LZ4_compressBound(static_cast<int>(picture.size())));
  return static_cast<size_t>(LZ4_compress_default(reinterpret_cast<const char*>(picture.data()), out.data(),
                                                  static_cast<int>(picture.size()), static_cast<int>(out.size())));
}

void BM_Append(benchmark::State& state) {
  const Content content = static_cast<Content>(state.range(0));
  const uint32_t w = static_cast<uint32_t>(state.range(1));
  const uint32_t h = static_cast<uint32_t>(state.range(2));
  const auto frames = make_frames(content, w, h);
  double lz4_bytes = 0;
  for (const auto& frame : frames) lz4_bytes += static_cast<double>(lz4_alone(frame));
  lz4_bytes /= static_cast<double>(frames.size());

  mirel_testing::TempDir dir;
  auto writer = create(dir.path());
  if (!writer) {
    state.SkipWithError(writer.error().c_str());
    return;
  }
  size_t i = 0;
  int64_t t = 0;
  for (auto _ : state) {
    state.PauseTiming();
    CapturedFrame frame{frames[i++ % frames.size()], ++t, w, h};
    state.ResumeTiming();
    if (!append_frame(*writer, std::move(frame))) state.SkipWithError("append failed");
  }
  const double appended = static_cast<double>(writer->frames_appended());
  state.counters["stored_B_per_frame"] = static_cast<double>(writer->stored_bytes()) / appended;
  state.counters["lz4_alone_B_per_frame"] = lz4_bytes;
  state.counters["raw_MB_per_s"] =
      benchmark::Counter(static_cast<double>(w) * h * 4 / 1e6, benchmark::Counter::kIsIterationInvariantRate);
  (void)finish(std::move(*writer));
}

// A 1080p store of 62 changed frames: two chains of a key and 30 deltas (a still desktop on which a
// box moves, as when typing or dragging).
struct DecodeStore {
  mirel_testing::TempDir dir;
  std::shared_ptr<FrameStore> store;
  DecodeStore() {
    auto writer = create(dir.path());
    const std::vector<uint8_t> desktop = desktop_picture(1920, 1080, 0);
    for (uint32_t i = 0; i < 62; ++i) {
      std::vector<uint8_t> picture = desktop;
      for (uint32_t y = 300; y < 400; ++y) {
        for (uint32_t x = 400 + i * 20; x < 700 + i * 20; ++x) picture[(size_t{y} * 1920 + x) * 4] = 200;
      }
      (void)append_frame(*writer, CapturedFrame{std::move(picture), i, 1920, 1080});
    }
    store = *finish(std::move(*writer));
    const auto& entries = store->entries();
    chains_as_expected = entries.size() == 62 && entries[0].kind == FrameKind::key &&
                         entries[30].kind == FrameKind::delta && entries[31].kind == FrameKind::key &&
                         entries[61].kind == FrameKind::delta;
  }
  bool chains_as_expected = false;
};

DecodeStore& decode_store() {
  static DecodeStore instance;
  return instance;
}

void BM_FrameAtSequential(benchmark::State& state) {
  auto& store = *decode_store().store;
  size_t i = 0;
  for (auto _ : state) {
    auto frame = store.frame_at(i);
    if (!frame) state.SkipWithError(frame.error().c_str());
    benchmark::DoNotOptimize(frame);
    i = (i + 1) % store.size();
  }
}

void BM_FrameAtKeyPlus30Deltas(benchmark::State& state) {
  if (!decode_store().chains_as_expected) state.SkipWithError("the store is not two chains of key + 30 deltas");
  auto& store = *decode_store().store;
  // Frames 30 and 61 each end a chain of a key and 30 deltas; alternating defeats the cache.
  bool first = true;
  for (auto _ : state) {
    auto frame = store.frame_at(first ? 30 : 61);
    if (!frame) state.SkipWithError(frame.error().c_str());
    benchmark::DoNotOptimize(frame);
    first = !first;
  }
}

void BM_OpenOneHourIndex(benchmark::State& state) {
  mirel_testing::TempDir dir;
  constexpr size_t kEntries = 60 * 60 * 60;
  std::string index;
  index.reserve(kEntries * kEntrySize);
  for (size_t i = 0; i < kEntries; ++i) {
    const FrameIndexEntry entry{.timestamp = static_cast<int64_t>(i) * 16'666'667,
                                .width = 1920,
                                .height = 1080,
                                .offset = i * 1000,
                                .length = 1000,
                                .kind = i % 31 == 0 ? FrameKind::key : FrameKind::delta};
    const EntryBytes bytes = encode_entry(entry);
    index.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  mirel_testing::write_file(dir / "index.bin", index);
  { std::ofstream(dir / "frames.raw", std::ios::binary).seekp(kEntries * 1000 - 1).put('\0'); }
  for (auto _ : state) {
    auto store = FrameStore::open(dir.path());
    if (!store || (*store)->size() != kEntries) state.SkipWithError("open failed");
    benchmark::DoNotOptimize(store);
  }
}

void append_args(benchmark::internal::Benchmark* b) {
  for (int content : {still, scrolling, full_motion}) {
    b->Args({content, 1920, 1080});
    b->Args({content, 3840, 2160});
  }
  b->ArgNames({"content", "w", "h"});
}

BENCHMARK(BM_Append)->Apply(append_args)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_FrameAtSequential)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FrameAtKeyPlus30Deltas)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenOneHourIndex)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  tarno_lib::frame_store::set_frame_encoder_threads(2);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
