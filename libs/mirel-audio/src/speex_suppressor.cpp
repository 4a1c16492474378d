#include <speex/speex_preprocess.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "mirel_audio/noise_suppressor.h"

namespace mirel_audio {

namespace {

constexpr int kRate = 48'000;

// libspeexdsp's preprocessor with only its denoiser on. Its overlap-add analysis answers each frame
// one frame late, which is the latency the clean-up framing expects.
class SpeexSuppressor final : public NoiseSuppressor {
 public:
  SpeexSuppressor() : m_state(speex_preprocess_state_init(static_cast<int>(kSuppressorFrame), kRate)) {
    int on = 1;
    int off = 0;
    speex_preprocess_ctl(m_state, SPEEX_PREPROCESS_SET_DENOISE, &on);
    speex_preprocess_ctl(m_state, SPEEX_PREPROCESS_SET_AGC, &off);
    speex_preprocess_ctl(m_state, SPEEX_PREPROCESS_SET_DEREVERB, &off);
  }
  ~SpeexSuppressor() override { speex_preprocess_state_destroy(m_state); }
  SpeexSuppressor(const SpeexSuppressor&) = delete;
  SpeexSuppressor& operator=(const SpeexSuppressor&) = delete;

  void process(std::span<const float, kSuppressorFrame> in, std::span<float, kSuppressorFrame> out) override {
    for (size_t i = 0; i < kSuppressorFrame; ++i) {
      float v = std::round(std::clamp(in[i], -32768.0f, 32767.0f));
      m_frame[i] = static_cast<spx_int16_t>(v);
    }
    speex_preprocess_run(m_state, m_frame.data());
    for (size_t i = 0; i < kSuppressorFrame; ++i) out[i] = m_frame[i];
  }

 private:
  SpeexPreprocessState* m_state;
  std::array<spx_int16_t, kSuppressorFrame> m_frame{};
};

}  // namespace

std::unique_ptr<NoiseSuppressor> make_noise_suppressor() { return std::make_unique<SpeexSuppressor>(); }

}  // namespace mirel_audio
