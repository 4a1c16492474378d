#pragma once
// Whether this processor can run the speech recogniser.

#include <cstdint>

namespace mirel_captions::whisper {

// The processor's answers that decide it: CPUID leaf 1 (ECX), leaf 7 sub-leaf 0 (EBX) and, when
// the operating system saves the AVX registers (OSXSAVE), the XCR0 register.
struct CpuFeatures {
  uint32_t leaf1_ecx = 0;
  uint32_t leaf7_ebx = 0;
  uint64_t xcr0 = 0;
  uint32_t max_leaf = 0;
};

// AVX2, FMA, F16C and BMI2 present, with the AVX register state enabled by the system.
bool cpu_supported(const CpuFeatures& features);
// This processor's answer, asked once per process.
bool cpu_supported();

}  // namespace mirel_captions::whisper
