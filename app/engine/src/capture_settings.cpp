#include "tarno_lib/engine/capture_settings.h"

#include <algorithm>
#include <limits>

#include <nlohmann/json.hpp>

#include "mirel_platform/json.h"

namespace tarno_lib::engine {

using mirel_platform::fail;
using mirel_platform::fail_text;
using mirel_platform::Result;

void set_capture_fps(EngineCore& core, uint32_t fps) {
  core.fps.store(std::clamp(fps, kMinFps, kMaxFps), std::memory_order_relaxed);
}

void set_capture_cursor(EngineCore& core, bool show, std::optional<bool> smooth) {
  core.capture_cursor.store(show, std::memory_order_relaxed);
  core.smooth_cursor.store(smooth.value_or(false), std::memory_order_relaxed);
}

void set_dnd_mode(EngineCore& core, bool on) { core.dnd.store(on, std::memory_order_relaxed); }

void set_zoom_amount(EngineCore& core, double amount) {
  core.zoom_amount.set(std::clamp(amount, kMinZoomAmount, kMaxZoomAmount));
}

void set_capture_audio(EngineCore& core, bool mic, std::optional<std::string> mic_device, bool system) {
  core.audio.set(AudioSettings{std::move(mic_device), mic, system});
}

void set_capture_camera(EngineCore& core, bool on, std::optional<std::string> device) {
  core.camera.set(CameraSettings{std::move(device), on});
}

void set_take_defaults(EngineCore& core, TakeDefaults defaults) { core.take_defaults.set(std::move(defaults)); }

Result<TakeDefaults> read_take_defaults(const nlohmann::json& value) {
  using mirel_platform::json::invalid_type;
  constexpr const char* kKeys[] = {"clicks", "keys", "frame", "denoise"};
  const nlohmann::json* fields[4] = {};
  if (value.is_object()) {
    for (int i = 0; i < 4; ++i) {
      auto it = value.find(kKeys[i]);
      if (it == value.end()) return fail("missing field `{}`", kKeys[i]);
      fields[i] = &*it;
    }
  } else if (value.is_array()) {
    if (value.size() < 4) return fail("invalid length {}, expected struct TakeDefaults with 4 elements", value.size());
    if (value.size() > 4) return fail("invalid length {}, expected fewer elements in array", value.size());
    for (int i = 0; i < 4; ++i) fields[i] = &value[size_t(i)];
  } else {
    return fail_text(invalid_type(value, "struct TakeDefaults"));
  }
  TakeDefaults read;
  bool* flags[4] = {&read.clicks, &read.keys, nullptr, &read.denoise};
  for (int i = 0; i < 4; ++i) {
    if (flags[i]) {
      if (!fields[i]->is_boolean()) return fail_text(invalid_type(*fields[i], "a boolean"));
      *flags[i] = fields[i]->get<bool>();
    } else {
      if (!fields[i]->is_string()) return fail_text(invalid_type(*fields[i], "a string"));
      read.frame = fields[i]->get<std::string>();
    }
  }
  return read;
}

Result<std::optional<CaptureRegion>> set_region(EngineCore& core, std::optional<RegionRequest> request) {
  std::optional<CaptureRegion> region;
  if (request) {
    const auto [x, y, w, h] = *request;
    if (w < kMinCaptureSide || h < kMinCaptureSide) return fail_text("capture region is empty");
    constexpr uint64_t kMax = std::numeric_limits<int32_t>::max();
    if (uint64_t(x) + w > kMax || uint64_t(y) + h > kMax) {
      return fail("capture region {}×{} at ({}, {}) is outside every display", w, h, x, y);
    }
    if (auto monitor = core.monitor.get(); monitor && monitor->w != 0 && monitor->h != 0) {
      const uint32_t visible_w = std::min(w, x > monitor->w ? 0u : monitor->w - x);
      const uint32_t visible_h = std::min(h, y > monitor->h ? 0u : monitor->h - y);
      if (visible_w < kMinCaptureSide || visible_h < kMinCaptureSide) {
        return fail("capture region {}×{} at ({}, {}) is outside the {}×{} monitor", w, h, x, y, monitor->w,
                    monitor->h);
      }
    }
    region = CaptureRegion{int32_t(x), int32_t(y), w, h};
  }
  core.region.set(region);
  return region;
}

void select_monitor(EngineCore& core, MonitorTarget display) {
  core.monitor.set(std::move(display));
  core.window.set(std::nullopt);
}

mirel_platform::Status select_window(EngineCore& core, WindowTarget window, MonitorTarget display) {
  if (window.w < kMinCaptureSide || window.h < kMinCaptureSide) return fail_text("capture window is too small");
  core.window.set(window);
  core.monitor.set(std::move(display));
  core.region.set(std::nullopt);
  return {};
}

bool captures_window(EngineCore& core, const std::function<bool(const std::optional<std::string>&)>& probe) {
  if (core.window.get()) return true;
  std::optional<std::string> name;
  if (auto monitor = core.monitor.get()) name = monitor->name;
  return probe(name);
}

}  // namespace tarno_lib::engine
