#pragma once
// The thin frame drawn just outside the capture rectangle while a region is recorded: four
// override-redirect strips that take no input (clicks pass through to what lies below).

#include <array>
#include <cstdint>
#include <memory>

#include "mirel_platform/geometry.h"
#include "mirel_platform/result.h"

namespace tarno_lib::session {

using BorderRect = mirel_platform::Rect<int32_t>;

inline constexpr int32_t kBorderThickness = 3;
inline constexpr uint32_t kBorderRgb = 0xE5484D;  // 229, 72, 77
inline constexpr uint8_t kBorderAlpha = 190;

// Top, bottom, left, right strips for a capture rectangle.
std::array<BorderRect, 4> border_strips(const BorderRect& region);

struct RegionBorderShared;

// A running border thread. stop() ends its event loop, destroys the strips and waits for it; it is
// idempotent and also run by the destructor.
class RegionBorder {
 public:
  RegionBorder() = default;
  RegionBorder(RegionBorder&&) noexcept;
  RegionBorder& operator=(RegionBorder&&) noexcept;
  ~RegionBorder();
  void stop();
  // The border thread's id, as the start replied it.
  unsigned long thread_id() const;

 private:
  friend mirel_platform::Result<RegionBorder> start_region_border(const BorderRect& region);
  std::shared_ptr<RegionBorderShared> m_shared;
};

// Starts the border thread and waits for its reply: the thread's id or why the strips could not be made
// (then nothing is left on screen).
mirel_platform::Result<RegionBorder> start_region_border(const BorderRect& region);

}  // namespace tarno_lib::session
