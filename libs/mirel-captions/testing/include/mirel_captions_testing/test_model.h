#pragma once
// Speech-model files in whisper.cpp's ggml format with random weights, for tests and benchmarks.
// The vocabulary has the real multilingual size, so the special tokens (start, languages,
// timestamps) sit at their usual ids; its text tokens are made-up syllables.

#include <cstdint>
#include <filesystem>

#include "mirel_platform/result.h"

namespace mirel_captions_testing {

struct TestModelShape {
  int32_t n_state = 64;  // audio and text width
  int32_t n_head = 2;
  int32_t n_audio_layer = 1;
  int32_t n_text_layer = 1;
  int32_t n_text_ctx = 64;  // a short decoder context keeps the work per window small
  enum class Weights { f16, q5_1 } weights = Weights::f16;
  uint32_t seed = 1;
};

// The shape of the "base" model (6 + 6 layers of width 512), quantised like the catalogue's file,
// with the short decoder context: random weights never end a window on their own, so a full
// context would decode its 220-token limit six times over (every temperature) in each window.
TestModelShape base_shape();

mirel_platform::Status write_test_model(const std::filesystem::path& path, const TestModelShape& shape);

}  // namespace mirel_captions_testing
