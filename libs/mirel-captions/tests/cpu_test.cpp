#include "mirel_captions/cpu.h"

#include <gtest/gtest.h>

namespace mirel_captions::whisper {
namespace {

constexpr uint32_t kFma = 1u << 12, kOsxsave = 1u << 27, kAvx = 1u << 28, kF16c = 1u << 29;
constexpr uint32_t kAvx2 = 1u << 5, kBmi2 = 1u << 8;
constexpr uint32_t kAllLeaf1 = kFma | kOsxsave | kAvx | kF16c;
constexpr uint32_t kAllLeaf7 = kAvx2 | kBmi2;

TEST(CpuSupported, NeedsEveryExtensionAndTheSavedAvxState) {
  const std::pair<CpuFeatures, bool> cases[] = {
      {{kAllLeaf1, kAllLeaf7, 0x7, 13}, true},
      {{kAllLeaf1, kAvx2, 0x7, 13}, false},               // no BMI2
      {{kAllLeaf1 & ~kF16c, kAllLeaf7, 0x7, 13}, false},  // no F16C
      {{kAllLeaf1 & ~kFma, kAllLeaf7, 0x7, 13}, false},   // no FMA
      {{kAllLeaf1, kBmi2, 0x7, 13}, false},               // no AVX2
      {{kAllLeaf1, kAllLeaf7, 0x3, 13}, false},           // the system does not save the YMM registers
      {{kAllLeaf1 & ~kOsxsave, kAllLeaf7, 0x7, 13}, false},
      {{kAllLeaf1, kAllLeaf7, 0x7, 6}, false},  // leaf 7 not there: its bits mean nothing
  };
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cpu_supported(cases[i].first), cases[i].second) << i;
  cpu_supported();  // the real query answers without faulting
}

}  // namespace
}  // namespace mirel_captions::whisper
