#include "mirel_captions/cpu.h"

#include <cpuid.h>

namespace mirel_captions::whisper {
namespace {

constexpr uint32_t kFma = 1u << 12, kOsxsave = 1u << 27, kAvx = 1u << 28, kF16c = 1u << 29;  // leaf 1 ECX
constexpr uint32_t kAvx2 = 1u << 5, kBmi2 = 1u << 8;                                         // leaf 7 EBX
constexpr uint64_t kXmmYmmState = 0x6;                                                       // XCR0 bits 1, 2

CpuFeatures query_features() {
  CpuFeatures features;
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(0, &eax, &ebx, &ecx, &edx)) return features;
  features.max_leaf = eax;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) features.leaf1_ecx = ecx;
  if (features.max_leaf >= 7 && __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) features.leaf7_ebx = ebx;
  if (features.leaf1_ecx & kOsxsave) {
    uint32_t low = 0, high = 0;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    features.xcr0 = (static_cast<uint64_t>(high) << 32) | low;
  }
  return features;
}

}  // namespace

bool cpu_supported(const CpuFeatures& f) {
  const bool avx_state = (f.leaf1_ecx & kOsxsave) && (f.leaf1_ecx & kAvx) && (f.xcr0 & kXmmYmmState) == kXmmYmmState;
  const bool avx2 = f.max_leaf >= 7 && (f.leaf7_ebx & kAvx2) && avx_state;
  const bool fma = (f.leaf1_ecx & kFma) && avx_state;
  const bool f16c = f.leaf1_ecx & kF16c;
  const bool bmi2 = f.max_leaf >= 7 && (f.leaf7_ebx & kBmi2);
  return avx2 && fma && f16c && bmi2;
}

bool cpu_supported() {
  static const bool supported = cpu_supported(query_features());
  return supported;
}

}  // namespace mirel_captions::whisper
