// One GPU device per test process, on the software adapter without any display.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gpu_context.h"

namespace mirel_render::testing {

// The process's GPU context; the test is skipped when this machine offers none.
GpuContext* shared_gpu();

#define MIREL_REQUIRE_GPU()                          \
  auto* gpu = ::mirel_render::testing::shared_gpu(); \
  if (gpu == nullptr) GTEST_SKIP() << "no usable GPU adapter on this machine"

bool write_png(const std::string& path, const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height);
bool read_png(const std::string& path, std::vector<uint8_t>& rgba, uint32_t& width, uint32_t& height);

}  // namespace mirel_render::testing
