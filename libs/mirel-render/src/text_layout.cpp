#include "text_layout.h"
#include "mirel_platform/try.h"

#include <algorithm>

namespace mirel_render {

uint8_t color_byte(float channel) { return static_cast<uint8_t>(std::clamp(channel * 255.0F, 0.0F, 255.0F)); }

mirel_platform::Result<TextLayout> layout_texts(const Scene& scene, TextRenderer& text) {
  TextLayout out;
  for (const auto* list : {&scene.texts, &scene.key_labels}) {
    for (const auto& t : *list) {
      TextBlock b;
      b.text = t.text;
      b.family = t.font;
      b.weight = t.bold ? 700 : 400;
      b.italic = t.italic;
      b.size = static_cast<float>(t.size);
      b.line_height = static_cast<float>(1.25 * t.size);
      b.left = static_cast<float>(t.pos.x);
      b.top = static_cast<float>(t.pos.y);
      b.color[0] = color_byte(t.color.r);
      b.color[1] = color_byte(t.color.g);
      b.color[2] = color_byte(t.color.b);
      b.color[3] = color_byte(t.color.a);
      out.blocks.push_back(std::move(b));
    }
  }
  if (!scene.caption) return out;
  const SceneCaption& c = *scene.caption;
  const double fs = c.size;
  const double a = 0.25 * fs;
  TextBlock caption;
  caption.text = c.text;
  caption.weight = 600;
  caption.size = static_cast<float>(fs);
  caption.line_height = static_cast<float>(1.25 * fs);
  caption.max_width = static_cast<float>(std::max(c.max_width, 0.0));
  caption.centered = true;
  auto widths = TRY(text.line_widths(caption));
  const double n = static_cast<double>(std::max<size_t>(widths.size(), 1));
  const double wl = widths.empty() ? 0.0 : *std::max_element(widths.begin(), widths.end());
  const double y = 1.25 * fs * n;
  std::optional<TextBlock> translation;
  double tr = 0.0;
  if (c.translation) {
    TextBlock t;
    t.text = *c.translation;
    t.size = static_cast<float>(0.75 * fs);
    t.line_height = static_cast<float>(0.9375 * fs);
    t.max_width = caption.max_width;
    t.centered = true;
    t.color[0] = 214;
    t.color[1] = 214;
    t.color[2] = 218;
    translation = std::move(t);
    tr = 0.9375 * fs;
  }
  double caption_top = 0.0;
  double translation_top = 0.0;
  double block_top = 0.0;
  if (c.at_top) {
    caption_top = c.anchor_y + a;
    translation_top = caption_top + y;
    block_top = caption_top;
  } else {
    block_top = c.anchor_y - a - y - tr;
    translation_top = block_top;
    caption_top = block_top + tr;
  }
  const float left = static_cast<float>(c.center_x - c.max_width / 2);
  caption.left = left;
  caption.top = static_cast<float>(caption_top);
  out.blocks.push_back(std::move(caption));
  if (translation) {
    translation->left = left;
    translation->top = static_cast<float>(translation_top);
    out.blocks.push_back(std::move(*translation));
  }
  out.caption_box = SceneShape{{0.04F, 0.04F, 0.05F, 0.75F},
                               {c.center_x - (wl + fs) / 2, block_top - a, wl + fs, y + tr + 2 * a},
                               0,
                               true,
                               false};
  return out;
}

}  // namespace mirel_render
