// Which texts a frame shows, with their sizes, fonts and colours, and the box behind the caption.
#pragma once

#include <mirel_platform/result.h>

#include <optional>
#include <vector>

#include "mirel_render/scene.h"
#include "text_renderer.h"

namespace mirel_render {

struct TextLayout {
  std::vector<TextBlock> blocks;  // texts, key labels, caption, translation
  std::optional<SceneShape> caption_box;
};

// The 8-bit channel of a float colour channel: x 255, clamped, truncated.
uint8_t color_byte(float channel);

mirel_platform::Result<TextLayout> layout_texts(const Scene& scene, TextRenderer& text);

}  // namespace mirel_render
