#include <cstring>

#include <gtest/gtest.h>
#include <whisper.h>

extern "C" {
// The two entry points of the WebGPU C interface this check needs.
struct WGPUInstanceImpl;
WGPUInstanceImpl* wgpuCreateInstance(const void* descriptor);
void wgpuInstanceRelease(WGPUInstanceImpl* instance);
}

TEST(Dependencies, WhisperIsTheCpuOnlyBuild) {
  const char* info = whisper_print_system_info();
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(std::strstr(info, "CUDA = 1"), nullptr) << info;
  EXPECT_STREQ(whisper_version(), "1.9.1");
}

TEST(Dependencies, DawnCreatesAnInstance) {
  WGPUInstanceImpl* instance = wgpuCreateInstance(nullptr);
  ASSERT_NE(instance, nullptr);
  wgpuInstanceRelease(instance);
}
