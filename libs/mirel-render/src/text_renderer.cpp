#include "text_renderer.h"

#include "embedded_fonts.h"
#include "mirel_platform/try.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>
#include <mirel_platform/log.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <tuple>

namespace mirel_render {
namespace {

constexpr const char* kLogTarget = "mirel_render::text";

struct Face {
  FT_Face face = nullptr;
  hb_font_t* font = nullptr;
  int pixel_size_26_6 = -1;
};

struct GlyphSlot {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  int bearing_x = 0;
  int bearing_y = 0;
};

using GlyphKey = std::tuple<const Face*, int, uint32_t>;

struct ShapedGlyph {
  uint32_t id;
  float x;  // pen position of the glyph origin, relative to the line start
  float y;
};

struct ShapedLine {
  std::vector<ShapedGlyph> glyphs;
  float width = 0.0F;
};

}  // namespace

struct TextRenderer::Impl {
  FT_Library library = nullptr;
  FcConfig* config = nullptr;
  std::map<std::string, std::unique_ptr<Face>> faces;  // by file and index
  std::map<std::tuple<std::string, int, bool>, Face*> matches;
  // The display faces stored in the program, by family name in lower case.
  std::vector<std::pair<std::string, std::unique_ptr<Face>>> embedded;
  uint32_t side = 0;
  std::vector<uint8_t> pixels;
  bool dirty = true;
  std::map<GlyphKey, GlyphSlot> glyphs;
  int shelf_x = 0;
  int shelf_y = 0;
  int shelf_height = 0;

  ~Impl() {
    auto release = [](Face& face) {
      if (face.font != nullptr) hb_font_destroy(face.font);
      if (face.face != nullptr) FT_Done_Face(face.face);
    };
    for (auto& [key, face] : faces) release(*face);
    for (auto& [family, face] : embedded) release(*face);
    if (config != nullptr) FcConfigDestroy(config);
    if (library != nullptr) FT_Done_FreeType(library);
  }

  mirel_platform::Result<Face*> match(const std::string& family, int weight, bool italic) {
    auto key = std::make_tuple(family, weight, italic);
    if (auto it = matches.find(key); it != matches.end()) return it->second;
    std::string lower = family;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    for (auto& [name, face] : embedded)
      if (name == lower) return matches[key] = face.get();
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY,
                       reinterpret_cast<const FcChar8*>(family.empty() ? "sans-serif" : family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight));
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* found = FcFontMatch(config, pattern, &result);
    FcPatternDestroy(pattern);
    FcChar8* file = nullptr;
    int index = 0;
    if (found == nullptr || FcPatternGetString(found, FC_FILE, 0, &file) != FcResultMatch) {
      if (found != nullptr) FcPatternDestroy(found);
      return mirel_platform::fail("text: no font for family '{}'", family);
    }
    FcPatternGetInteger(found, FC_INDEX, 0, &index);
    const std::string path = reinterpret_cast<const char*>(file);
    FcPatternDestroy(found);
    const std::string face_key = path + "#" + std::to_string(index);
    auto it = faces.find(face_key);
    if (it == faces.end()) {
      auto face = std::make_unique<Face>();
      if (FT_New_Face(library, path.c_str(), index, &face->face) != 0)
        return mirel_platform::fail("text: cannot open font {}", path);
      face->font = hb_ft_font_create_referenced(face->face);
      it = faces.emplace(face_key, std::move(face)).first;
    }
    matches[key] = it->second.get();
    return it->second.get();
  }

  static void set_size(Face& face, float size) {
    const int size_26_6 = std::max(1, static_cast<int>(std::lround(size * 64.0F)));
    if (face.pixel_size_26_6 == size_26_6) return;
    FT_Set_Char_Size(face.face, 0, size_26_6, 72, 72);
    hb_ft_font_changed(face.font);
    face.pixel_size_26_6 = size_26_6;
  }

  static ShapedLine shape(Face& face, std::string_view text) {
    ShapedLine line;
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf8(buffer, text.data(), static_cast<int>(text.size()), 0, static_cast<int>(text.size()));
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(face.font, buffer, nullptr, 0);
    unsigned int count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);
    float pen = 0.0F;
    for (unsigned int i = 0; i < count; ++i) {
      line.glyphs.push_back({info[i].codepoint, pen + pos[i].x_offset / 64.0F, -pos[i].y_offset / 64.0F});
      pen += pos[i].x_advance / 64.0F;
    }
    line.width = pen;
    hb_buffer_destroy(buffer);
    return line;
  }

  // Breaks at line feeds and, with a width limit, greedily between words.
  mirel_platform::Result<std::pair<Face*, std::vector<ShapedLine>>> lay_out(const TextBlock& block) {
    auto face = TRY(match(block.family, block.weight, block.italic));
    set_size(*face, block.size);
    std::vector<ShapedLine> lines;
    size_t start = 0;
    const std::string& text = block.text;
    while (start <= text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::string_view paragraph(text.data() + start, end - start);
      if (block.max_width > 0.0F) {
        std::string current;
        size_t word_start = 0;
        while (word_start <= paragraph.size()) {
          size_t word_end = paragraph.find(' ', word_start);
          if (word_end == std::string_view::npos) word_end = paragraph.size();
          std::string candidate =
              current.empty() ? std::string(paragraph.substr(word_start, word_end - word_start))
                              : current + " " + std::string(paragraph.substr(word_start, word_end - word_start));
          if (!current.empty() && shape(*face, candidate).width > block.max_width) {
            lines.push_back(shape(*face, current));
            current = std::string(paragraph.substr(word_start, word_end - word_start));
          } else {
            current = std::move(candidate);
          }
          word_start = word_end + 1;
        }
        lines.push_back(shape(*face, current));
      } else {
        lines.push_back(shape(*face, paragraph));
      }
      start = end + 1;
    }
    return std::make_pair(face, std::move(lines));
  }

  // Finds or rasterises a glyph; false when the atlas has no room left.
  bool slot_for(Face& face, uint32_t glyph, GlyphSlot& slot) {
    GlyphKey key{&face, face.pixel_size_26_6, glyph};
    if (auto it = glyphs.find(key); it != glyphs.end()) {
      slot = it->second;
      return true;
    }
    if (FT_Load_Glyph(face.face, glyph, FT_LOAD_DEFAULT) != 0 ||
        FT_Render_Glyph(face.face->glyph, FT_RENDER_MODE_NORMAL) != 0) {
      glyphs[key] = {};
      slot = {};
      return true;
    }
    const FT_Bitmap& bitmap = face.face->glyph->bitmap;
    GlyphSlot s;
    s.width = static_cast<int>(bitmap.width);
    s.height = static_cast<int>(bitmap.rows);
    s.bearing_x = face.face->glyph->bitmap_left;
    s.bearing_y = face.face->glyph->bitmap_top;
    if (s.width > 0 && s.height > 0) {
      const int side_i = static_cast<int>(side);
      if (shelf_x + s.width + 1 > side_i) {
        shelf_x = 0;
        shelf_y += shelf_height + 1;
        shelf_height = 0;
      }
      if (s.width + 1 > side_i || shelf_y + s.height + 1 > side_i) return false;
      s.x = shelf_x;
      s.y = shelf_y;
      for (int row = 0; row < s.height; ++row) {
        const uint8_t* src = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
        for (int col = 0; col < s.width; ++col) {
          uint8_t* dst = &pixels[(static_cast<size_t>(s.y + row) * side + s.x + col) * 4];
          dst[0] = dst[1] = dst[2] = dst[3] = src[col];
        }
      }
      shelf_x += s.width + 1;
      shelf_height = std::max(shelf_height, s.height);
      dirty = true;
    }
    glyphs[key] = s;
    slot = s;
    return true;
  }

  void clear_atlas() {
    glyphs.clear();
    std::fill(pixels.begin(), pixels.end(), 0);
    shelf_x = shelf_y = shelf_height = 0;
    dirty = true;
  }

  // False when a glyph did not fit.
  mirel_platform::Result<bool> quads(const std::vector<TextBlock>& blocks, uint32_t width, uint32_t height,
                                     std::vector<TextVertex>& out) {
    for (const auto& block : blocks) {
      if (!(block.size > 0.0F) || !(block.line_height > 0.0F)) continue;
      auto laid = TRY(lay_out(block));
      Face& face = *laid.first;
      const float ascent = face.face->size->metrics.ascender / 64.0F;
      const float descent = -face.face->size->metrics.descender / 64.0F;
      const float color[4] = {block.color[0] / 255.0F, block.color[1] / 255.0F, block.color[2] / 255.0F,
                              block.color[3] / 255.0F};
      const float inv = 1.0F / static_cast<float>(side);
      for (size_t i = 0; i < laid.second.size(); ++i) {
        const ShapedLine& line = laid.second[i];
        const float x0 = block.left + (block.centered ? (block.max_width - line.width) / 2 : 0.0F);
        const float baseline = std::round(block.top + static_cast<float>(i) * block.line_height +
                                          (block.line_height - (ascent + descent)) / 2 + ascent);
        for (const auto& g : line.glyphs) {
          GlyphSlot slot;
          if (!slot_for(face, g.id, slot)) return false;
          if (slot.width == 0) continue;
          float left = std::round(x0 + g.x) + static_cast<float>(slot.bearing_x);
          float top = baseline + g.y - static_cast<float>(slot.bearing_y);
          float right = left + static_cast<float>(slot.width);
          float bottom = top + static_cast<float>(slot.height);
          float u0 = slot.x * inv, v0 = slot.y * inv;
          float u1 = (slot.x + slot.width) * inv, v1 = (slot.y + slot.height) * inv;
          // Clip to the output; the texture coordinates follow the cut.
          const float cl = std::max(left, 0.0F), ct = std::max(top, 0.0F);
          const float cr = std::min(right, static_cast<float>(width));
          const float cb = std::min(bottom, static_cast<float>(height));
          if (cl >= cr || ct >= cb) continue;
          const float du = (u1 - u0) / (right - left), dv = (v1 - v0) / (bottom - top);
          u0 += (cl - left) * du;
          u1 -= (right - cr) * du;
          v0 += (ct - top) * dv;
          v1 -= (bottom - cb) * dv;
          const TextVertex a{{cl, ct}, {u0, v0}, {color[0], color[1], color[2], color[3]}};
          const TextVertex b{{cr, ct}, {u1, v0}, {color[0], color[1], color[2], color[3]}};
          const TextVertex c{{cr, cb}, {u1, v1}, {color[0], color[1], color[2], color[3]}};
          const TextVertex d{{cl, cb}, {u0, v1}, {color[0], color[1], color[2], color[3]}};
          for (const TextVertex& v : {a, b, c, a, c, d}) out.push_back(v);
        }
      }
    }
    return true;
  }
};

mirel_platform::Result<std::unique_ptr<TextRenderer>> TextRenderer::create(uint32_t atlas_side) {
  auto impl = std::make_unique<Impl>();
  if (FT_Init_FreeType(&impl->library) != 0) return mirel_platform::fail_text("text: FreeType did not start");
  impl->config = FcInitLoadConfigAndFonts();
  if (impl->config == nullptr) return mirel_platform::fail_text("text: fontconfig did not start");
  impl->side = atlas_side;
  for (const EmbeddedFace& e : embedded_faces()) {
    auto face = std::make_unique<Face>();
    if (FT_New_Memory_Face(impl->library, e.data, static_cast<FT_Long>(e.size), 0, &face->face) != 0) {
      MLOG_WARN(kLogTarget, "display face {} could not be read", e.family);
      continue;
    }
    face->font = hb_ft_font_create_referenced(face->face);
    std::string name = e.family;
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    impl->embedded.emplace_back(std::move(name), std::move(face));
  }
  impl->pixels.assign(static_cast<size_t>(atlas_side) * atlas_side * 4, 0);
  return std::unique_ptr<TextRenderer>(new TextRenderer(std::move(impl)));
}

TextRenderer::TextRenderer(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
TextRenderer::~TextRenderer() = default;

mirel_platform::Result<std::vector<float>> TextRenderer::line_widths(const TextBlock& block) {
  if (!(block.size > 0.0F)) return std::vector<float>{};
  auto laid = TRY(m_impl->lay_out(block));
  std::vector<float> widths;
  for (const auto& line : laid.second) widths.push_back(line.width);
  return widths;
}

mirel_platform::Status TextRenderer::build_quads(const std::vector<TextBlock>& blocks, uint32_t width, uint32_t height,
                                                 std::vector<TextVertex>& out) {
  const size_t start = out.size();
  auto fitted = m_impl->quads(blocks, width, height, out);
  if (!fitted) return std::unexpected(fitted.error());
  if (*fitted) return {};
  // Glyphs of earlier frames filled the atlas: start it afresh with this frame's glyphs only.
  MLOG_INFO(kLogTarget, "text atlas full; refilling it");
  out.resize(start);
  m_impl->clear_atlas();
  fitted = m_impl->quads(blocks, width, height, out);
  if (!fitted) return std::unexpected(fitted.error());
  if (!*fitted) {
    out.resize(start);
    return mirel_platform::fail("text: the glyphs of this frame do not fit the {}x{} atlas", m_impl->side,
                                m_impl->side);
  }
  return {};
}

const std::vector<uint8_t>& TextRenderer::atlas() const { return m_impl->pixels; }
uint32_t TextRenderer::atlas_side() const { return m_impl->side; }
bool TextRenderer::take_atlas_dirty() { return std::exchange(m_impl->dirty, false); }

}  // namespace mirel_render
