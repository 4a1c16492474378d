// One GPU device per test process, on the software adapter without any display.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "gpu_context.h"

namespace mirel_render::testing {

// One T (made by T::create) per test process; null, after saying why, when this machine offers no GPU.
template <class T>
T* shared_on_gpu() {
  static std::unique_ptr<T> made = [] {
    // The OpenGL ES path needs EGL without a display server.
    setenv("EGL_PLATFORM", "surfaceless", 1);
    auto created = T::create();
    if (!created) {
      std::fprintf(stderr, "GPU unavailable: %s\n", created.error().c_str());
      return std::unique_ptr<T>();
    }
    return std::move(*created);
  }();
  return made.get();
}

// The process's GPU context; the test is skipped when this machine offers none.
inline GpuContext* shared_gpu() { return shared_on_gpu<GpuContext>(); }

#define MIREL_REQUIRE_GPU()                          \
  auto* gpu = ::mirel_render::testing::shared_gpu(); \
  if (gpu == nullptr) GTEST_SKIP() << "no usable GPU adapter on this machine"

bool write_png(const std::string& path, const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height);
bool read_png(const std::string& path, std::vector<uint8_t>& rgba, uint32_t& width, uint32_t& height);

}  // namespace mirel_render::testing
