#include "gpu_context.h"
#include "mirel_platform/try.h"

#include <EGL/egl.h>
#include <mirel_platform/log.h>
#include <mirel_platform/system.h>

#include <cstddef>
#include <string_view>
#include <type_traits>

namespace mirel_render {
namespace {

constexpr const char* kLogTarget = "mirel_render::gpu";

std::string text_of(WGPUStringView view) {
  if (view.data == nullptr) return {};
  if (view.length == wgpu::kStrlen) return std::string(view.data);
  return std::string(view.data, view.length);
}

const char* request_name(AdapterRequest request) {
  return request == AdapterRequest::VulkanDevice ? "Vulkan" : "OpenGL ES (compatibility)";
}

// What a request answers: its status, the handle it made (an adapter, a device; none for a map)
// and its message.
template <class Handle>
struct Reply {
  uint32_t status = 0;
  Handle handle = nullptr;
  std::string message;
};

// The callback of a request that answers once into `reply`, while the instance waits for it.
template <class Info, class Handle>
Info answer_into(Reply<Handle>& reply) {
  Info info{};
  info.mode = wgpu::kCallbackModeWaitAnyOnly;
  if constexpr (std::is_same_v<Handle, std::nullptr_t>) {
    info.callback = [](uint32_t status, WGPUStringView message, void* out, void*) {
      auto* r = static_cast<Reply<Handle>*>(out);
      r->status = status;
      r->message = text_of(message);
    };
  } else {
    info.callback = [](uint32_t status, Handle handle, WGPUStringView message, void* out, void*) {
      auto* r = static_cast<Reply<Handle>*>(out);
      r->status = status;
      r->handle = handle;
      r->message = text_of(message);
    };
  }
  info.userdata1 = &reply;
  return info;
}

// Lets go of the EGL context current on this thread, so another thread can make it current.
void release_current_context() {
  if (eglGetCurrentContext() == EGL_NO_CONTEXT) return;
  eglMakeCurrent(eglGetCurrentDisplay(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

}  // namespace

bool adapter_acceptable(AdapterRequest request, uint32_t backend_type, uint32_t adapter_type) {
  switch (request) {
    case AdapterRequest::VulkanDevice:
      return backend_type == wgpu::kBackendVulkan && adapter_type != wgpu::kAdapterTypeCpu;
    case AdapterRequest::GlesCompatibility:
      return backend_type == wgpu::kBackendOpenGLES;
  }
  return false;
}

mirel_platform::Result<std::unique_ptr<GpuContext>> GpuContext::create() {
  std::unique_ptr<GpuContext> context(new GpuContext());
  WGPUInstanceDescriptor instance_desc{};
  instance_desc.capabilities.timedWaitAnyEnable = 1;
  context->m_instance = wgpuCreateInstance(&instance_desc);
  if (context->m_instance == nullptr) return mirel_platform::fail_text("gpu: no WebGPU instance");

  std::string refused;
  for (AdapterRequest request : {AdapterRequest::VulkanDevice, AdapterRequest::GlesCompatibility}) {
    WGPURequestAdapterOptions options{};
    if (request == AdapterRequest::VulkanDevice) {
      options.backendType = wgpu::kBackendVulkan;
    } else {
      options.backendType = wgpu::kBackendOpenGLES;
      options.featureLevel = wgpu::kFeatureLevelCompatibility;
    }
    Reply<WGPUAdapter> reply;
    // The library prints why it passes over a device (a software Vulkan driver, say) to the error
    // stream; that belongs in the log, not on the user's console.
    mirel_platform::StderrCapture library_says;
    auto waited = context->wait(
        wgpuInstanceRequestAdapter(context->m_instance, &options, answer_into<WGPURequestAdapterCallbackInfo>(reply)));
    if (std::string said = library_says.finish(); !said.empty()) {
      std::string one_line;
      for (char c : said) one_line += c == '\n' ? ' ' : c;
      while (!one_line.empty() && one_line.back() == ' ') one_line.pop_back();
      MLOG_DEBUG(kLogTarget, "{} adapter request: {}", request_name(request), one_line);
    }
    TRY(waited);
    if (reply.status != wgpu::kStatusSuccess || reply.handle == nullptr) {
      refused += fmt::format("{}: {}; ", request_name(request), reply.message.empty() ? "none" : reply.message);
      continue;
    }
    WGPUAdapterInfo info{};
    wgpuAdapterGetInfo(reply.handle, &info);
    std::string name = text_of(info.device);
    std::string description = text_of(info.description);
    uint32_t backend = info.backendType;
    uint32_t type = info.adapterType;
    wgpuAdapterInfoFreeMembers(info);
    if (!adapter_acceptable(request, backend, type)) {
      refused += fmt::format("{}: refused '{}' (backend {}, type {}); ", request_name(request), name, backend, type);
      wgpuAdapterRelease(reply.handle);
      continue;
    }
    context->m_adapter = reply.handle;
    context->m_backend_type = backend;
    context->m_adapter_name = description.empty() ? name : fmt::format("{} ({})", name, description);
    MLOG_INFO(kLogTarget, "GPU adapter: {} via {}", context->m_adapter_name, request_name(request));
    break;
  }
  if (context->m_adapter == nullptr) return mirel_platform::fail("gpu: no usable adapter ({})", refused);

  WGPUDeviceDescriptor device_desc{};
  device_desc.label = wgpu::label("mirel-device");
  device_desc.deviceLostCallbackInfo.mode = wgpu::kCallbackModeAllowSpontaneous;
  device_desc.deviceLostCallbackInfo.callback = &GpuContext::on_device_lost;
  device_desc.deviceLostCallbackInfo.userdata1 = context.get();
  device_desc.uncapturedErrorCallbackInfo.callback = &GpuContext::on_uncaptured_error;
  device_desc.uncapturedErrorCallbackInfo.userdata1 = context.get();
  Reply<WGPUDevice> reply;
  TRY(context->wait(
      wgpuAdapterRequestDevice(context->m_adapter, &device_desc, answer_into<WGPURequestDeviceCallbackInfo>(reply))));
  if (reply.status != wgpu::kStatusSuccess || reply.handle == nullptr)
    return mirel_platform::fail("gpu: no device: {}", reply.message);
  context->m_device = reply.handle;
  context->m_queue = wgpuDeviceGetQueue(context->m_device);
  return context;
}

GpuContext::~GpuContext() {
  if (m_queue != nullptr) wgpuQueueRelease(m_queue);
  if (m_device != nullptr) wgpuDeviceRelease(m_device);
  if (m_adapter != nullptr) wgpuAdapterRelease(m_adapter);
  if (m_instance != nullptr) wgpuInstanceRelease(m_instance);
  if (m_backend_type == wgpu::kBackendOpenGLES) release_current_context();
}

mirel_platform::Status GpuContext::wait(WGPUFuture future) {
  WGPUFutureWaitInfo info{future, 0};
  uint32_t status = wgpuInstanceWaitAny(m_instance, 1, &info, UINT64_MAX);
  if (status != wgpu::kWaitStatusSuccess || info.completed == 0)
    return mirel_platform::fail("gpu: wait failed (status {})", status);
  return {};
}

mirel_platform::Status GpuContext::map_read(WGPUBuffer buffer, uint64_t size) {
  Reply<std::nullptr_t> reply;
  auto waited = wait(wgpuBufferMapAsync(buffer, wgpu::kMapRead, 0, static_cast<size_t>(size),
                                        answer_into<WGPUBufferMapCallbackInfo>(reply)));
  if (!waited) return waited;
  if (reply.status != wgpu::kStatusSuccess)
    return mirel_platform::fail("gpu: read-back map failed (status {}): {}", reply.status, reply.message);
  return {};
}

GpuContext::Use::Use(GpuContext& gpu) : m_lock(gpu.m_use_lock), m_gles(gpu.backend_type() == wgpu::kBackendOpenGLES) {}

GpuContext::Use::~Use() {
  if (m_gles) release_current_context();
}

mirel_platform::Status GpuContext::take_errors() {
  std::lock_guard lock(m_errors_lock);
  if (m_errors.empty()) return {};
  std::string errors = std::move(m_errors);
  m_errors.clear();
  return mirel_platform::fail("gpu: {}", errors);
}

void GpuContext::note_error(std::string text) {
  MLOG_ERROR(kLogTarget, "{}", text);
  std::lock_guard lock(m_errors_lock);
  if (!m_errors.empty()) m_errors += "; ";
  m_errors += text;
}

void GpuContext::on_uncaptured_error(const WGPUDevice*, uint32_t type, WGPUStringView message, void* self, void*) {
  static_cast<GpuContext*>(self)->note_error(fmt::format("error {}: {}", type, text_of(message)));
}

void GpuContext::on_device_lost(const WGPUDevice*, uint32_t reason, WGPUStringView message, void* self, void*) {
  // Reasons 2 and 3 are the device being released on purpose.
  if (reason == 2 || reason == 3) return;
  static_cast<GpuContext*>(self)->note_error(fmt::format("device lost ({}): {}", reason, text_of(message)));
}

}  // namespace mirel_render
