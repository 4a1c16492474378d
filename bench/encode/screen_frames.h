#pragma once
// Synthetic screen recordings: a desktop with a wallpaper gradient, an editor window whose text is
// typed, then scrolled, then dragged, a dock of icons and a moving pointer. Frame i is the same
// picture every time it is asked for.

#include <cstdint>
#include <vector>

#include "mirel_encode/rgba_frame.h"

namespace bench {

class ScreenFrames {
 public:
  ScreenFrames(uint32_t width, uint32_t height, uint32_t fps, uint32_t count);
  uint32_t count() const { return m_count; }
  // Renders frame i into `frame` (resized as needed).
  void render(uint32_t i, mirel_encode::RgbaFrame& frame) const;

 private:
  uint32_t m_width, m_height, m_fps, m_count;
  mirel_encode::RgbaFrame m_wallpaper;  // drawn once: the noise is slow
  mirel_encode::RgbaFrame m_picture;
};

}  // namespace bench
