// Text shaping (HarfBuzz), font choice (fontconfig), glyph rasterising (FreeType) and the glyph atlas
// the text pipeline samples. Kept apart from the GPU: it yields quads over an RGBA coverage atlas.
#pragma once

#include <mirel_platform/result.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace mirel_render {

// One laid-out text: its attributes and where its block sits on the output.
struct TextBlock {
  std::string text;
  std::string family;  // empty = the default sans-serif family
  int weight = 400;
  bool italic = false;
  float size = 0.0F;
  float line_height = 0.0F;
  float max_width = 0.0F;  // lines wrap at it when above 0
  bool centered = false;   // every line centred within max_width
  float left = 0.0F;
  float top = 0.0F;
  uint8_t color[4] = {255, 255, 255, 255};
};

struct TextVertex {
  float pos[2];
  float uv[2];
  float color[4];
};
static_assert(sizeof(TextVertex) == 32);

class TextRenderer {
 public:
  static mirel_platform::Result<std::unique_ptr<TextRenderer>> create(uint32_t atlas_side);
  ~TextRenderer();
  TextRenderer(const TextRenderer&) = delete;
  TextRenderer& operator=(const TextRenderer&) = delete;

  // The widths of the lines the block breaks into (at line feeds and, with a width, between words).
  mirel_platform::Result<std::vector<float>> line_widths(const TextBlock& block);

  // Appends the glyph quads of every block, clipped to width x height. When the atlas cannot hold
  // this frame's glyphs it is emptied and refilled once; a frame whose glyphs still do not fit fails.
  mirel_platform::Status build_quads(const std::vector<TextBlock>& blocks, uint32_t width, uint32_t height,
                                     std::vector<TextVertex>& out);

  // The atlas pixels (RGBA, coverage in every channel) and whether they changed since the last call.
  const std::vector<uint8_t>& atlas() const;
  uint32_t atlas_side() const;
  bool take_atlas_dirty();

  struct Impl;

 private:
  explicit TextRenderer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> m_impl;
};

}  // namespace mirel_render
