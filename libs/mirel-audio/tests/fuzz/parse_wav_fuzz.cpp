// Any bytes: parse_wav answers a track or an error and never reads past the input.

#include <cstddef>
#include <cstdint>
#include <span>

#include "mirel_audio/wav.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto track = mirel_audio::parse_wav(std::span<const uint8_t>(data, size));
  if (track && track->channels != 0 && track->samples.size() % track->channels != 0) __builtin_trap();
  return 0;
}
