// The WebGPU device the compositor draws with: adapter choice, device, queue, error capture and the
// blocking waits on the API's futures.
#pragma once

#include <mirel_platform/result.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "webgpu.h"

namespace mirel_render {

// Which adapter a request asks for, in the order they are tried.
enum class AdapterRequest { VulkanDevice, GlesCompatibility };

// True when an adapter reported by a request may be used: the Null backend (what Dawn hands out when
// nothing real qualifies) is refused, and so is a Vulkan adapter that is a CPU device.
bool adapter_acceptable(AdapterRequest request, uint32_t backend_type, uint32_t adapter_type);

class GpuContext {
 public:
  // Tries a Vulkan adapter on a real device, then OpenGL ES in compatibility mode (llvmpipe through
  // EGL); fails when neither gives a usable device.
  static mirel_platform::Result<std::unique_ptr<GpuContext>> create();
  ~GpuContext();
  GpuContext(const GpuContext&) = delete;
  GpuContext& operator=(const GpuContext&) = delete;

  WGPUDevice device() const { return m_device; }
  WGPUQueue queue() const { return m_queue; }
  const std::string& adapter_name() const { return m_adapter_name; }
  uint32_t backend_type() const { return m_backend_type; }
  // The largest 2-D texture side of the device (the default limits are requested).
  uint32_t max_texture_side() const { return 8192; }

  // Blocks until the future has completed.
  mirel_platform::Status wait(WGPUFuture future);
  // Maps the whole buffer for reading and blocks until the map has finished; the map status is checked.
  mirel_platform::Status map_read(WGPUBuffer buffer, uint64_t size);
  // The validation errors and device loss reported since the last call, or nothing.
  mirel_platform::Status take_errors();

  // One thread's use of the device at a time. Dawn's OpenGL ES backend makes its context current on
  // the calling thread and leaves it there, where no other thread can take it; the use lets it go.
  class Use {
   public:
    explicit Use(GpuContext& gpu);
    ~Use();
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;

   private:
    std::unique_lock<std::mutex> m_lock;
    bool m_gles;
  };

 private:
  GpuContext() = default;
  static void on_uncaptured_error(const WGPUDevice*, uint32_t type, WGPUStringView message, void* self, void*);
  static void on_device_lost(const WGPUDevice*, uint32_t reason, WGPUStringView message, void* self, void*);
  void note_error(std::string text);

  WGPUInstance m_instance = nullptr;
  WGPUAdapter m_adapter = nullptr;
  WGPUDevice m_device = nullptr;
  WGPUQueue m_queue = nullptr;
  std::string m_adapter_name;
  uint32_t m_backend_type = 0;
  std::mutex m_use_lock;
  std::mutex m_errors_lock;
  std::string m_errors;
};

}  // namespace mirel_render
