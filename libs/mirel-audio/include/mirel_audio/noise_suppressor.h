#pragma once
// A noise suppressor on 480-sample frames at 48 kHz. Samples are floats in 16-bit units
// (-32768..32767, not normalised). One instance serves one clean-up, on one thread.

#include <memory>
#include <span>

namespace mirel_audio {

inline constexpr size_t kSuppressorFrame = 480;

class NoiseSuppressor {
 public:
  virtual ~NoiseSuppressor() = default;
  // Runs one frame; the output may lag the input by up to one frame, which the framing of
  // denoise_track expects (its first output frame is discarded).
  virtual void process(std::span<const float, kSuppressorFrame> in, std::span<float, kSuppressorFrame> out) = 0;
};

// The spectral denoiser of libspeexdsp (one frame of latency).
std::unique_ptr<NoiseSuppressor> make_noise_suppressor();

}  // namespace mirel_audio
