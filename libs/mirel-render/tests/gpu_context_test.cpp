#include <gtest/gtest.h>

#include <mirel_testing/support.h>

#include "gpu_context.h"
#include "gpu_test_support.h"
#include "offscreen_target.h"

namespace mirel_render {
namespace {

TEST(AdapterChoice, NullBackendAndCpuVulkanAreRefused) {
  struct Case {
    AdapterRequest request;
    uint32_t backend;
    uint32_t type;
    bool accepted;
  };
  const Case cases[] = {
      {AdapterRequest::VulkanDevice, wgpu::kBackendVulkan, 1, true},
      {AdapterRequest::VulkanDevice, wgpu::kBackendVulkan, wgpu::kAdapterTypeCpu, false},
      {AdapterRequest::VulkanDevice, wgpu::kBackendNull, 4, false},
      {AdapterRequest::GlesCompatibility, wgpu::kBackendOpenGLES, 4, true},
      {AdapterRequest::GlesCompatibility, wgpu::kBackendNull, 4, false},
      {AdapterRequest::GlesCompatibility, wgpu::kBackendVulkan, 1, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(adapter_acceptable(c.request, c.backend, c.type), c.accepted)
        << "backend " << c.backend << " type " << c.type;
}

TEST(ReadBack, RowsArePaddedTo256AndStripped) {
  EXPECT_EQ(padded_row_bytes(100), 512u);
  EXPECT_EQ(padded_row_bytes(64), 256u);
  EXPECT_EQ(padded_row_bytes(65), 512u);
  EXPECT_EQ(padded_row_bytes(1), 256u);
  std::vector<uint8_t> padded(512 * 2, 0xEE);
  for (int i = 0; i < 8; ++i) {
    padded[i] = static_cast<uint8_t>(i);
    padded[512 + i] = static_cast<uint8_t>(10 + i);
  }
  auto out = strip_row_padding(padded, 2, 2, 512);
  EXPECT_EQ(out, (std::vector<uint8_t>{0, 1, 2, 3, 4, 5, 6, 7, 10, 11, 12, 13, 14, 15, 16, 17}));
}

TEST(GpuContext, ClearedTargetReadsBackExactly) {
  MIREL_REQUIRE_GPU();
  EXPECT_NE(gpu->backend_type(), wgpu::kBackendNull);
  // 100 wide: each row is padded from 400 to 512 bytes on the way back.
  auto target = OffscreenTarget::create(*gpu, 100, 37);
  ASSERT_TRUE(target) << target.error();
  CommandEncoder encoder(wgpuDeviceCreateCommandEncoder(gpu->device(), nullptr));
  WGPURenderPassColorAttachment color{};
  color.view = target->view();
  color.depthSlice = wgpu::kDepthSliceUndefined;
  color.loadOp = wgpu::kLoadClear;
  color.storeOp = wgpu::kStoreStore;
  color.clearValue = {1.0, 0.5, 0.0, 1.0};
  WGPURenderPassDescriptor pass_desc{};
  pass_desc.colorAttachmentCount = 1;
  pass_desc.colorAttachments = &color;
  RenderPass pass(wgpuCommandEncoderBeginRenderPass(encoder.get(), &pass_desc));
  wgpuRenderPassEncoderEnd(pass.get());
  CommandBuffer commands(wgpuCommandEncoderFinish(encoder.get(), nullptr));
  WGPUCommandBuffer list = commands.get();
  wgpuQueueSubmit(gpu->queue(), 1, &list);

  auto pixels = target->read_back(*gpu);
  ASSERT_TRUE(pixels) << pixels.error();
  ASSERT_EQ(pixels->size(), 100u * 37 * 4);
  for (size_t i = 0; i < pixels->size(); i += 4) {
    ASSERT_EQ((*pixels)[i + 0], 255) << i;
    ASSERT_NEAR((*pixels)[i + 1], 128, 1) << i;
    ASSERT_EQ((*pixels)[i + 2], 0) << i;
    ASSERT_EQ((*pixels)[i + 3], 255) << i;
  }
}

TEST(GpuContext, NoUsableAdapterIsAnErrorNotACrash) {
  // Neither a Vulkan driver nor an EGL display: the only adapter left would be the Null backend.
  mirel_testing::ScopedEnv icd("VK_ICD_FILENAMES", "/nonexistent.json");
  mirel_testing::ScopedEnv egl("EGL_PLATFORM", "x11");
  mirel_testing::ScopedEnv display("DISPLAY", std::nullopt);
  auto context = GpuContext::create();
  ASSERT_FALSE(context);
  EXPECT_EQ(context.error().rfind("gpu: no usable adapter (", 0), 0u) << context.error();
}

TEST(GpuContext, OversizedTargetIsAClearError) {
  MIREL_REQUIRE_GPU();
  auto target = OffscreenTarget::create(*gpu, 9000, 100);
  ASSERT_FALSE(target);
  EXPECT_EQ(target.error(), "output size 9000x100 is outside 1..8192 per side");
}

}  // namespace
}  // namespace mirel_render
