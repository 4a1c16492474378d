#include "mirel_captions_testing/test_model.h"

#include <ggml.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace mirel_captions_testing {
namespace {

using mirel_platform::fail;

constexpr int32_t kVocab = 51865;  // multilingual: text tokens, then the special ones
constexpr int32_t kTextTokens = 50257;
constexpr int32_t kAudioCtx = 1500;
constexpr int32_t kMels = 80;
constexpr int32_t kFft = 201;

class Writer {
 public:
  Writer(std::FILE* file, const TestModelShape& shape) : m_file(file), m_rng(shape.seed) {
    m_wtype = shape.weights == TestModelShape::Weights::q5_1 ? GGML_TYPE_Q5_1 : GGML_TYPE_F16;
  }

  void i32(int32_t value) { std::fwrite(&value, sizeof value, 1, m_file); }
  void bytes(const void* data, size_t size) { std::fwrite(data, 1, size, m_file); }

  std::vector<float> random(size_t n, float stddev) {
    std::normal_distribution<float> normal(0.0f, stddev);
    std::vector<float> values(n);
    for (float& v : values) v = normal(m_rng);
    return values;
  }

  // One tensor: ne in ggml order (fastest first); kind decides the stored type.
  enum class Kind { f32, conv, weight };
  void tensor(const std::string& name, std::vector<int32_t> ne, Kind kind, const std::vector<float>& values) {
    const ggml_type type = kind == Kind::f32 ? GGML_TYPE_F32 : kind == Kind::conv ? GGML_TYPE_F16 : m_wtype;
    i32(static_cast<int32_t>(ne.size()));
    i32(static_cast<int32_t>(name.size()));
    i32(static_cast<int32_t>(type));
    for (int32_t n : ne) i32(n);
    bytes(name.data(), name.size());
    const int64_t row = ne[0];
    const int64_t rows = static_cast<int64_t>(values.size()) / row;
    if (type == GGML_TYPE_F32) {
      bytes(values.data(), values.size() * sizeof(float));
    } else if (type == GGML_TYPE_F16) {
      std::vector<ggml_fp16_t> half(values.size());
      ggml_fp32_to_fp16_row(values.data(), half.data(), static_cast<int64_t>(values.size()));
      bytes(half.data(), half.size() * sizeof(ggml_fp16_t));
    } else {
      std::vector<char> packed(ggml_row_size(type, row) * rows);
      const size_t size = ggml_quantize_chunk(type, values.data(), packed.data(), 0, rows, row, nullptr);
      bytes(packed.data(), size);
    }
  }

  void filled(const std::string& name, std::vector<int32_t> ne, float value) {
    size_t n = 1;
    for (int32_t v : ne) n *= static_cast<size_t>(v);
    tensor(name, std::move(ne), Kind::f32, std::vector<float>(n, value));
  }

  void randn(const std::string& name, std::vector<int32_t> ne, Kind kind, float stddev) {
    size_t n = 1;
    for (int32_t v : ne) n *= static_cast<size_t>(v);
    tensor(name, std::move(ne), kind, random(n, stddev));
  }

 private:
  std::FILE* m_file;
  std::mt19937 m_rng;
  ggml_type m_wtype;
};

// A made-up word for a token id: syllables spelling the number, most with a leading space.
std::string token_text(int32_t id) {
  static const char* kSyllables[] = {"ba", "ko", "mi", "te", "ru", "sa", "lo", "ne", "di", "pu",
                                     "ga", "fe", "zo", "hi", "wa", "ju", "ye", "ci", "vo", "xa"};
  std::string word = id % 5 == 0 ? "" : " ";
  for (int32_t n = id; n > 0; n /= 20) word += kSyllables[n % 20];
  return word;
}

}  // namespace

TestModelShape base_shape() {
  TestModelShape shape;
  shape.n_state = 512;
  shape.n_head = 8;
  shape.n_audio_layer = 6;
  shape.n_text_layer = 6;
  shape.weights = TestModelShape::Weights::q5_1;
  return shape;
}

mirel_platform::Status write_test_model(const std::filesystem::path& path, const TestModelShape& shape) {
  std::unique_ptr<std::FILE, decltype(&std::fclose)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
  if (!file) return fail("create {}", path.string());
  Writer w(file.get(), shape);
  using K = Writer::Kind;
  const int32_t s = shape.n_state;
  const float weight_std = 1.0f / std::sqrt(static_cast<float>(s));

  w.i32(0x67676d6c);  // "ggml"
  for (int32_t v : {kVocab, kAudioCtx, s, shape.n_head, shape.n_audio_layer, shape.n_text_ctx, s, shape.n_head,
                    shape.n_text_layer, kMels, shape.weights == TestModelShape::Weights::q5_1 ? 9 : 1}) {
    w.i32(v);
  }
  w.i32(kMels);
  w.i32(kFft);
  const std::vector<float> filters = w.random(static_cast<size_t>(kMels) * kFft, 0.01f);
  std::vector<float> positive(filters.size());
  for (size_t i = 0; i < filters.size(); ++i) positive[i] = std::fabs(filters[i]);
  w.bytes(positive.data(), positive.size() * sizeof(float));

  w.i32(kTextTokens);
  for (int32_t id = 0; id < kTextTokens; ++id) {
    const std::string text = id < 256 ? std::string(1, static_cast<char>(id)) : token_text(id);
    w.i32(static_cast<int32_t>(text.size()));
    w.bytes(text.data(), text.size());
  }

  auto linear = [&](const std::string& name, int32_t in, int32_t out, bool bias) {
    w.randn(name + ".weight", {in, out}, K::weight, 1.0f / std::sqrt(static_cast<float>(in)));
    if (bias) w.randn(name + ".bias", {out}, K::f32, 0.02f);
  };
  auto norm = [&](const std::string& name) {
    w.filled(name + ".weight", {s}, 1.0f);
    w.filled(name + ".bias", {s}, 0.0f);
  };
  auto attention = [&](const std::string& name) {
    linear(name + ".query", s, s, true);
    linear(name + ".key", s, s, false);
    linear(name + ".value", s, s, true);
    linear(name + ".out", s, s, true);
  };
  auto mlp = [&](const std::string& name) {
    linear(name + ".0", s, 4 * s, true);
    linear(name + ".2", 4 * s, s, true);
  };

  w.randn("encoder.positional_embedding", {s, kAudioCtx}, K::f32, 0.1f);
  w.randn("encoder.conv1.weight", {3, kMels, s}, K::conv, 1.0f / std::sqrt(3.0f * kMels));
  w.randn("encoder.conv1.bias", {1, s}, K::f32, 0.02f);
  w.randn("encoder.conv2.weight", {3, s, s}, K::conv, 1.0f / std::sqrt(3.0f * s));
  w.randn("encoder.conv2.bias", {1, s}, K::f32, 0.02f);
  norm("encoder.ln_post");
  for (int32_t i = 0; i < shape.n_audio_layer; ++i) {
    const std::string b = "encoder.blocks." + std::to_string(i);
    norm(b + ".mlp_ln");
    mlp(b + ".mlp");
    norm(b + ".attn_ln");
    attention(b + ".attn");
  }
  w.randn("decoder.positional_embedding", {s, shape.n_text_ctx}, K::f32, 0.1f);
  // Wide token embeddings give peaked answers, so text tokens win over the timestamps now and then.
  w.randn("decoder.token_embedding.weight", {s, kVocab}, K::weight, 4.0f * weight_std);
  norm("decoder.ln");
  for (int32_t i = 0; i < shape.n_text_layer; ++i) {
    const std::string b = "decoder.blocks." + std::to_string(i);
    norm(b + ".mlp_ln");
    mlp(b + ".mlp");
    norm(b + ".attn_ln");
    attention(b + ".attn");
    norm(b + ".cross_attn_ln");
    attention(b + ".cross_attn");
  }
  if (std::ferror(file.get())) return fail("write {}", path.string());
  return {};
}

}  // namespace mirel_captions_testing
