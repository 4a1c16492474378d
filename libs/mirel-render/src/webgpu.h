// Declarations of the part of the WebGPU C API that the compositor calls, for the Dawn build shipped
// as libwebgpu_wrapper.so (x86-64 SysV). The library has no header of its own; the layouts below are
// the 2025 ABI (string views for labels, 64-bit flag words, callback infos passed by value) and are
// checked by the static_asserts at the end of this file.
#pragma once

#include <cstddef>
#include <cstdint>

struct WGPUChainedStruct;

// Every callback info with a mode shares this 40-byte layout; they are passed by value.
template <typename Callback>
struct WGPUCallbackInfo {
  WGPUChainedStruct* nextInChain;
  uint32_t mode;
  Callback callback;
  void* userdata1;
  void* userdata2;
};

extern "C" {

using WGPUBool = uint32_t;
using WGPUFlags = uint64_t;

#define MIREL_WGPU_HANDLE(Name) using WGPU##Name = struct WGPU##Name##Impl*
MIREL_WGPU_HANDLE(Instance);
MIREL_WGPU_HANDLE(Adapter);
MIREL_WGPU_HANDLE(Device);
MIREL_WGPU_HANDLE(Queue);
MIREL_WGPU_HANDLE(Buffer);
MIREL_WGPU_HANDLE(Texture);
MIREL_WGPU_HANDLE(TextureView);
MIREL_WGPU_HANDLE(Sampler);
MIREL_WGPU_HANDLE(ShaderModule);
MIREL_WGPU_HANDLE(BindGroupLayout);
MIREL_WGPU_HANDLE(BindGroup);
MIREL_WGPU_HANDLE(PipelineLayout);
MIREL_WGPU_HANDLE(RenderPipeline);
MIREL_WGPU_HANDLE(CommandEncoder);
MIREL_WGPU_HANDLE(CommandBuffer);
MIREL_WGPU_HANDLE(RenderPassEncoder);
#undef MIREL_WGPU_HANDLE

struct WGPUStringView {
  const char* data;
  size_t length;
};

struct WGPUChainedStruct {
  WGPUChainedStruct* next;
  uint32_t sType;
};

struct WGPUFuture {
  uint64_t id;
};

struct WGPUFutureWaitInfo {
  WGPUFuture future;
  WGPUBool completed;
};

using WGPURequestAdapterCallback = void (*)(uint32_t status, WGPUAdapter adapter, WGPUStringView message,
                                            void* userdata1, void* userdata2);
using WGPURequestDeviceCallback = void (*)(uint32_t status, WGPUDevice device, WGPUStringView message, void* userdata1,
                                           void* userdata2);
using WGPUBufferMapCallback = void (*)(uint32_t status, WGPUStringView message, void* userdata1, void* userdata2);
using WGPUDeviceLostCallback = void (*)(const WGPUDevice* device, uint32_t reason, WGPUStringView message,
                                        void* userdata1, void* userdata2);
using WGPUUncapturedErrorCallback = void (*)(const WGPUDevice* device, uint32_t type, WGPUStringView message,
                                             void* userdata1, void* userdata2);

using WGPURequestAdapterCallbackInfo = WGPUCallbackInfo<WGPURequestAdapterCallback>;
using WGPURequestDeviceCallbackInfo = WGPUCallbackInfo<WGPURequestDeviceCallback>;
using WGPUBufferMapCallbackInfo = WGPUCallbackInfo<WGPUBufferMapCallback>;
using WGPUDeviceLostCallbackInfo = WGPUCallbackInfo<WGPUDeviceLostCallback>;

struct WGPUUncapturedErrorCallbackInfo {
  WGPUChainedStruct* nextInChain;
  WGPUUncapturedErrorCallback callback;
  void* userdata1;
  void* userdata2;
};

struct WGPUInstanceCapabilities {
  WGPUChainedStruct* nextInChain;
  WGPUBool timedWaitAnyEnable;
  size_t timedWaitAnyMaxCount;
};

struct WGPUInstanceDescriptor {
  WGPUChainedStruct* nextInChain;
  WGPUInstanceCapabilities capabilities;
};

struct WGPURequestAdapterOptions {
  WGPUChainedStruct* nextInChain;
  uint32_t featureLevel;
  uint32_t powerPreference;
  WGPUBool forceFallbackAdapter;
  uint32_t backendType;
  void* compatibleSurface;
};

struct WGPUAdapterInfo {
  WGPUChainedStruct* nextInChain;
  WGPUStringView vendor;
  WGPUStringView architecture;
  WGPUStringView device;
  WGPUStringView description;
  uint32_t backendType;
  uint32_t adapterType;
  uint32_t vendorID;
  uint32_t deviceID;
  uint32_t subgroupMinSize;
  uint32_t subgroupMaxSize;
};

struct WGPUQueueDescriptor {
  WGPUChainedStruct* nextInChain;
  WGPUStringView label;
};

struct WGPUDeviceDescriptor {
  WGPUChainedStruct* nextInChain;
  WGPUStringView label;
  size_t requiredFeatureCount;
  const uint32_t* requiredFeatures;
  const void* requiredLimits;
  WGPUQueueDescriptor defaultQueue;
  WGPUDeviceLostCallbackInfo deviceLostCallbackInfo;
  WGPUUncapturedErrorCallbackInfo uncapturedErrorCallbackInfo;
};

struct WGPUExtent3D {
  uint32_t width;
  uint32_t height;
  uint32_t depthOrArrayLayers;
};

struct WGPUOrigin3D {
  uint32_t x;
  uint32_t y;
  uint32_t z;
};

struct WGPUBufferDescriptor {
  WGPUChainedStruct* nextInChain;
  WGPUStringView label;
  WGPUFlags usage;
  uint64_t size;
  WGPUBool mappedAtCreation;
};

struct WGPUTextureDescriptor {
  WGPUChainedStruct* nextInChain;
  WGPUStringView label;
  WGPUFlags usage;
  uint32_t dimension;
  WGPUExtent3D size;
  uint32_t format;
  uint32_t mipLevelCount;
  uint32_t sampleCount;
  size_t viewFormatCount;
  const uint32_t* viewFormats;
};

struct WGPUSamplerDescriptor {
  WGPUChainedStruct* nextInChain;
  WGPUStringView label;
  uint32_t addressModeU;
  uint32_t addressModeV;
  uint32_t addressModeW;
  uint32_t magFilter;
  uint32_t minFilter;
  uint32_t mipmapFilter;
  float lodMinClamp;
  float lodMaxClamp;
  uint32_t compare;
  uint16_t maxAnisotropy;
};

struct WGPUBufferBindingLayout {
  WGPUChainedStruct* nextInChain;
  uint32_t type;
  WGPUBool hasDynamicOffset;
  uint64_t minBindingSize;
};

struct WGPUSamplerBindingLayout {
  WGPUChainedStruct* nextInChain;
  uint32_t type;
};

struct WGPUTextureBindingLayout {
  WGPUChainedStruct* nextInChain;
  uint32_t sampleType;
  uint32_t viewDimension;
  WGPUBool multisampled;
};

struct WGPUStorageTextureBindingLayout {
  WGPUChainedStruct* nextInChain;
  uint32_t access;
  uint32_t format;
  uint32_t viewDimension;
};

struct WGPUBindGroupLayoutEntry {
  WGPUChainedStruct* nextInChain;
  uint32_t binding;
  WGPUFlags visibility;
  uint32_t bindingArraySize;
  WGPUBufferBindingLayout buffer;
  WGPUSamplerBindingLayout sampler;
  WGPUTextureBindingLayout texture;
  WGPUStorageTextureBindingLayout storageTexture;
};

struct WGPUBindGroupLayoutDescriptor {
  WGPUChainedStruct* nextInChain;
  WGPUStringView label;
  size_t entryCount;
  const WGPUBindGroupLayoutEntry* entries;
};

struct WGPUBindGroupEntry {
  WGPUChainedStruct* nextInChain;
  uint32_t binding;
  WGPUBuffer buffer;
  uint64_t offset;
  uint64_t size;
  WGPUSampler sampler;
  WGPUTextureView textureView;
};

struct WGPUBindGroupDescriptor {
  WGPUChainedStruct* nextInChain;
  WGPUStringView label;
  WGPUBindGroupLayout layout;
  size_t entryCount;
  const WGPUBindGroupEntry* entries;
};

struct WGPUPipelineLayoutDescriptor {
  WGPUChainedStruct* nextInChain;
  WGPUStringView label;
  size_t bindGroupLayoutCount;
  const WGPUBindGroupLayout* bindGroupLayouts;
  uint32_t immediateSize;
};

struct WGPUShaderModuleDescriptor {
  WGPUChainedStruct* nextInChain;
  WGPUStringView label;
};

struct WGPUShaderSourceWGSL {
  WGPUChainedStruct chain;
  WGPUStringView code;
};

struct WGPUConstantEntry {
  WGPUChainedStruct* nextInChain;
  WGPUStringView key;
  double value;
};

struct WGPUVertexAttribute {
  WGPUChainedStruct* nextInChain;
  uint32_t format;
  uint64_t offset;
  uint32_t shaderLocation;
};

struct WGPUVertexBufferLayout {
  WGPUChainedStruct* nextInChain;
  uint32_t stepMode;
  uint64_t arrayStride;
  size_t attributeCount;
  const WGPUVertexAttribute* attributes;
};

struct WGPUVertexState {
  WGPUChainedStruct* nextInChain;
  WGPUShaderModule module;
  WGPUStringView entryPoint;
  size_t constantCount;
  const void* constants;
  size_t bufferCount;
  const WGPUVertexBufferLayout* buffers;
};

struct WGPUPrimitiveState {
  WGPUChainedStruct* nextInChain;
  uint32_t topology;
  uint32_t stripIndexFormat;
  uint32_t frontFace;
  uint32_t cullMode;
  WGPUBool unclippedDepth;
};

struct WGPUMultisampleState {
  WGPUChainedStruct* nextInChain;
  uint32_t count;
  uint32_t mask;
  WGPUBool alphaToCoverageEnabled;
};

struct WGPUBlendComponent {
  uint32_t operation;
  uint32_t srcFactor;
  uint32_t dstFactor;
};

struct WGPUBlendState {
  WGPUBlendComponent color;
  WGPUBlendComponent alpha;
};

struct WGPUColorTargetState {
  WGPUChainedStruct* nextInChain;
  uint32_t format;
  const WGPUBlendState* blend;
  WGPUFlags writeMask;
};

struct WGPUFragmentState {
  WGPUChainedStruct* nextInChain;
  WGPUShaderModule module;
  WGPUStringView entryPoint;
  size_t constantCount;
  const void* constants;
  size_t targetCount;
  const WGPUColorTargetState* targets;
};

struct WGPURenderPipelineDescriptor {
  WGPUChainedStruct* nextInChain;
  WGPUStringView label;
  WGPUPipelineLayout layout;
  WGPUVertexState vertex;
  WGPUPrimitiveState primitive;
  const void* depthStencil;
  WGPUMultisampleState multisample;
  const WGPUFragmentState* fragment;
};

struct WGPUCommandEncoderDescriptor {
  WGPUChainedStruct* nextInChain;
  WGPUStringView label;
};
using WGPUCommandBufferDescriptor = WGPUCommandEncoderDescriptor;

struct WGPUColor {
  double r;
  double g;
  double b;
  double a;
};

struct WGPURenderPassColorAttachment {
  WGPUChainedStruct* nextInChain;
  WGPUTextureView view;
  uint32_t depthSlice;
  WGPUTextureView resolveTarget;
  uint32_t loadOp;
  uint32_t storeOp;
  WGPUColor clearValue;
};

struct WGPURenderPassDescriptor {
  WGPUChainedStruct* nextInChain;
  WGPUStringView label;
  size_t colorAttachmentCount;
  const WGPURenderPassColorAttachment* colorAttachments;
  const void* depthStencilAttachment;
  void* occlusionQuerySet;
  const void* timestampWrites;
};

struct WGPUTexelCopyBufferLayout {
  uint64_t offset;
  uint32_t bytesPerRow;
  uint32_t rowsPerImage;
};

struct WGPUTexelCopyBufferInfo {
  WGPUTexelCopyBufferLayout layout;
  WGPUBuffer buffer;
};

struct WGPUTexelCopyTextureInfo {
  WGPUTexture texture;
  uint32_t mipLevel;
  WGPUOrigin3D origin;
  uint32_t aspect;
};

WGPUInstance wgpuCreateInstance(const WGPUInstanceDescriptor* descriptor);
WGPUFuture wgpuInstanceRequestAdapter(WGPUInstance instance, const WGPURequestAdapterOptions* options,
                                      WGPURequestAdapterCallbackInfo callback_info);
uint32_t wgpuInstanceWaitAny(WGPUInstance instance, size_t future_count, WGPUFutureWaitInfo* futures,
                             uint64_t timeout_ns);
void wgpuInstanceRelease(WGPUInstance instance);

uint32_t wgpuAdapterGetInfo(WGPUAdapter adapter, WGPUAdapterInfo* info);
void wgpuAdapterInfoFreeMembers(WGPUAdapterInfo info);
WGPUFuture wgpuAdapterRequestDevice(WGPUAdapter adapter, const WGPUDeviceDescriptor* descriptor,
                                    WGPURequestDeviceCallbackInfo callback_info);
void wgpuAdapterRelease(WGPUAdapter adapter);

WGPUQueue wgpuDeviceGetQueue(WGPUDevice device);
WGPUBuffer wgpuDeviceCreateBuffer(WGPUDevice device, const WGPUBufferDescriptor* descriptor);
WGPUTexture wgpuDeviceCreateTexture(WGPUDevice device, const WGPUTextureDescriptor* descriptor);
WGPUSampler wgpuDeviceCreateSampler(WGPUDevice device, const WGPUSamplerDescriptor* descriptor);
WGPUShaderModule wgpuDeviceCreateShaderModule(WGPUDevice device, const WGPUShaderModuleDescriptor* descriptor);
WGPUBindGroupLayout wgpuDeviceCreateBindGroupLayout(WGPUDevice device, const WGPUBindGroupLayoutDescriptor* descriptor);
WGPUBindGroup wgpuDeviceCreateBindGroup(WGPUDevice device, const WGPUBindGroupDescriptor* descriptor);
WGPUPipelineLayout wgpuDeviceCreatePipelineLayout(WGPUDevice device, const WGPUPipelineLayoutDescriptor* descriptor);
WGPURenderPipeline wgpuDeviceCreateRenderPipeline(WGPUDevice device, const WGPURenderPipelineDescriptor* descriptor);
WGPUCommandEncoder wgpuDeviceCreateCommandEncoder(WGPUDevice device, const WGPUCommandEncoderDescriptor* descriptor);
void wgpuDeviceRelease(WGPUDevice device);

void wgpuQueueWriteTexture(WGPUQueue queue, const WGPUTexelCopyTextureInfo* destination, const void* data,
                           size_t data_size, const WGPUTexelCopyBufferLayout* data_layout,
                           const WGPUExtent3D* write_size);
void wgpuQueueWriteBuffer(WGPUQueue queue, WGPUBuffer buffer, uint64_t offset, const void* data, size_t size);
void wgpuQueueSubmit(WGPUQueue queue, size_t command_count, const WGPUCommandBuffer* commands);
void wgpuQueueRelease(WGPUQueue queue);

WGPUTextureView wgpuTextureCreateView(WGPUTexture texture, const void* descriptor);
void wgpuTextureRelease(WGPUTexture texture);
void wgpuTextureViewRelease(WGPUTextureView view);
void wgpuBufferRelease(WGPUBuffer buffer);
void wgpuSamplerRelease(WGPUSampler sampler);
void wgpuShaderModuleRelease(WGPUShaderModule module);
void wgpuBindGroupLayoutRelease(WGPUBindGroupLayout layout);
void wgpuBindGroupRelease(WGPUBindGroup group);
void wgpuPipelineLayoutRelease(WGPUPipelineLayout layout);
void wgpuRenderPipelineRelease(WGPURenderPipeline pipeline);

WGPURenderPassEncoder wgpuCommandEncoderBeginRenderPass(WGPUCommandEncoder encoder,
                                                        const WGPURenderPassDescriptor* descriptor);
void wgpuCommandEncoderCopyTextureToBuffer(WGPUCommandEncoder encoder, const WGPUTexelCopyTextureInfo* source,
                                           const WGPUTexelCopyBufferInfo* destination, const WGPUExtent3D* size);
WGPUCommandBuffer wgpuCommandEncoderFinish(WGPUCommandEncoder encoder, const WGPUCommandBufferDescriptor* descriptor);
void wgpuCommandEncoderRelease(WGPUCommandEncoder encoder);
void wgpuCommandBufferRelease(WGPUCommandBuffer buffer);

void wgpuRenderPassEncoderSetPipeline(WGPURenderPassEncoder pass, WGPURenderPipeline pipeline);
void wgpuRenderPassEncoderSetBindGroup(WGPURenderPassEncoder pass, uint32_t group_index, WGPUBindGroup group,
                                       size_t dynamic_offset_count, const uint32_t* dynamic_offsets);
void wgpuRenderPassEncoderSetVertexBuffer(WGPURenderPassEncoder pass, uint32_t slot, WGPUBuffer buffer, uint64_t offset,
                                          uint64_t size);
void wgpuRenderPassEncoderSetScissorRect(WGPURenderPassEncoder pass, uint32_t x, uint32_t y, uint32_t width,
                                         uint32_t height);
void wgpuRenderPassEncoderDraw(WGPURenderPassEncoder pass, uint32_t vertex_count, uint32_t instance_count,
                               uint32_t first_vertex, uint32_t first_instance);
void wgpuRenderPassEncoderEnd(WGPURenderPassEncoder pass);
void wgpuRenderPassEncoderRelease(WGPURenderPassEncoder pass);

WGPUFuture wgpuBufferMapAsync(WGPUBuffer buffer, WGPUFlags mode, size_t offset, size_t size,
                              WGPUBufferMapCallbackInfo callback_info);
const void* wgpuBufferGetConstMappedRange(WGPUBuffer buffer, size_t offset, size_t size);
void wgpuBufferUnmap(WGPUBuffer buffer);

}  // extern "C"

namespace mirel_render::wgpu {

inline constexpr size_t kStrlen = SIZE_MAX;
inline constexpr uint64_t kWholeSize = UINT64_MAX;
inline constexpr uint32_t kDepthSliceUndefined = UINT32_MAX;

inline constexpr uint32_t kSTypeShaderSourceWGSL = 2;
inline constexpr uint32_t kCallbackModeWaitAnyOnly = 1;
inline constexpr uint32_t kCallbackModeAllowSpontaneous = 3;
inline constexpr uint32_t kStatusSuccess = 1;
inline constexpr uint32_t kWaitStatusSuccess = 1;

inline constexpr uint32_t kBackendNull = 1;
inline constexpr uint32_t kBackendVulkan = 6;
inline constexpr uint32_t kBackendOpenGLES = 8;
inline constexpr uint32_t kFeatureLevelCompatibility = 1;
inline constexpr uint32_t kAdapterTypeCpu = 3;

inline constexpr uint32_t kFormatRGBA8Unorm = 18;
inline constexpr uint32_t kFormatBGRA8Unorm = 23;
inline constexpr uint32_t kTextureDimension2D = 2;
inline constexpr uint32_t kViewDimension2D = 2;

inline constexpr WGPUFlags kBufferMapRead = 0x1;
inline constexpr WGPUFlags kBufferCopyDst = 0x8;
inline constexpr WGPUFlags kBufferVertex = 0x20;
inline constexpr WGPUFlags kBufferUniform = 0x40;
inline constexpr WGPUFlags kTextureCopySrc = 0x1;
inline constexpr WGPUFlags kTextureCopyDst = 0x2;
inline constexpr WGPUFlags kTextureBinding = 0x4;
inline constexpr WGPUFlags kTextureRenderAttachment = 0x10;
inline constexpr WGPUFlags kStageVertex = 0x1;
inline constexpr WGPUFlags kStageFragment = 0x2;
inline constexpr WGPUFlags kMapRead = 0x1;
inline constexpr WGPUFlags kColorWriteAll = 0xF;

inline constexpr uint32_t kBufferBindingUniform = 2;
inline constexpr uint32_t kSamplerBindingFiltering = 2;
inline constexpr uint32_t kTextureSampleFloat = 2;

inline constexpr uint32_t kAddressClampToEdge = 1;
inline constexpr uint32_t kFilterNearest = 1;
inline constexpr uint32_t kFilterLinear = 2;

inline constexpr uint32_t kVertexFormatFloat32x2 = 29;
inline constexpr uint32_t kVertexFormatFloat32x4 = 31;
inline constexpr uint32_t kStepModeVertex = 1;
inline constexpr uint32_t kTopologyTriangleList = 4;
inline constexpr uint32_t kFrontFaceCcw = 1;
inline constexpr uint32_t kCullNone = 1;

inline constexpr uint32_t kBlendAdd = 1;
inline constexpr uint32_t kBlendOne = 2;
inline constexpr uint32_t kBlendSrcAlpha = 5;
inline constexpr uint32_t kBlendOneMinusSrcAlpha = 6;

inline constexpr uint32_t kLoadLoad = 1;
inline constexpr uint32_t kLoadClear = 2;
inline constexpr uint32_t kStoreStore = 1;
inline constexpr uint32_t kAspectAll = 1;

inline WGPUStringView label(const char* text) { return WGPUStringView{text, kStrlen}; }

}  // namespace mirel_render::wgpu

static_assert(sizeof(WGPUStringView) == 16);
static_assert(sizeof(WGPUChainedStruct) == 16);
static_assert(sizeof(WGPURequestAdapterCallbackInfo) == 40);
static_assert(sizeof(WGPUBufferMapCallbackInfo) == 40);
static_assert(sizeof(WGPUUncapturedErrorCallbackInfo) == 32);
static_assert(sizeof(WGPUInstanceDescriptor) == 32);
static_assert(sizeof(WGPURequestAdapterOptions) == 32);
static_assert(sizeof(WGPUAdapterInfo) == 96);
static_assert(offsetof(WGPUAdapterInfo, backendType) == 72);
static_assert(sizeof(WGPUDeviceDescriptor) == 144);
static_assert(sizeof(WGPUBufferDescriptor) == 48);
static_assert(sizeof(WGPUTextureDescriptor) == 80);
static_assert(sizeof(WGPUSamplerDescriptor) == 64);
static_assert(sizeof(WGPUBindGroupLayoutEntry) == 120);
static_assert(offsetof(WGPUBindGroupLayoutEntry, buffer) == 32);
static_assert(offsetof(WGPUBindGroupLayoutEntry, texture) == 72);
static_assert(sizeof(WGPUBindGroupEntry) == 56);
static_assert(sizeof(WGPUConstantEntry) == 32);
static_assert(sizeof(WGPUVertexAttribute) == 32);
static_assert(sizeof(WGPUVertexBufferLayout) == 40);
static_assert(sizeof(WGPUVertexState) == 64);
static_assert(sizeof(WGPURenderPipelineDescriptor) == 168);
static_assert(sizeof(WGPURenderPassColorAttachment) == 72);
static_assert(sizeof(WGPURenderPassDescriptor) == 64);
static_assert(sizeof(WGPUTexelCopyTextureInfo) == 32);
static_assert(sizeof(WGPUTexelCopyBufferInfo) == 24);
