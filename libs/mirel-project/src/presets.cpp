#include "mirel_project/presets.h"

#include <algorithm>
#include <array>

namespace mirel_project {
namespace {

struct GradientPreset {
  std::string_view name;
  float from[3];
  float to[3];
};

constexpr std::array<GradientPreset, 10> kGradients{{
    {"graphite", {0.16f, 0.16f, 0.17f}, {0.04f, 0.04f, 0.05f}},
    {"slate", {0.2f, 0.24f, 0.3f}, {0.07f, 0.09f, 0.12f}},
    {"teal", {0.06f, 0.2f, 0.21f}, {0.02f, 0.08f, 0.09f}},
    {"dusk", {0.17f, 0.19f, 0.26f}, {0.06f, 0.06f, 0.1f}},
    {"midnight", {0.06f, 0.07f, 0.1f}, {0.01f, 0.01f, 0.02f}},
    {"ocean", {0.13f, 0.42f, 0.72f}, {0.03f, 0.1f, 0.24f}},
    {"forest", {0.16f, 0.44f, 0.3f}, {0.03f, 0.13f, 0.09f}},
    {"sunset", {0.98f, 0.6f, 0.32f}, {0.66f, 0.16f, 0.2f}},
    {"sand", {0.95f, 0.88f, 0.76f}, {0.78f, 0.64f, 0.48f}},
    {"paper", {0.96f, 0.95f, 0.92f}, {0.85f, 0.83f, 0.78f}},
}};

constexpr std::array<std::string_view, 12> kPresetOrder{"graphite", "slate",  "teal", "dusk",  "midnight", "ocean",
                                                        "forest",   "sunset", "sand", "paper", "solid",    "blur"};

}  // namespace

std::optional<CropRect> normalize_crop(const CropRect& crop) {
  CropRect c;
  c.w = std::clamp(crop.w, 0.05, 1.0);
  c.h = std::clamp(crop.h, 0.05, 1.0);
  c.x = std::clamp(crop.x, 0.0, 1.0 - c.w);
  c.y = std::clamp(crop.y, 0.0, 1.0 - c.h);
  if (c.x <= 0.001 && c.y <= 0.001 && c.w >= 0.999 && c.h >= 0.999) return std::nullopt;
  return c;
}

std::optional<Background> background_for_preset(std::string_view name) {
  for (const GradientPreset& g : kGradients) {
    if (g.name != name) continue;
    Background::Gradient gradient{{g.from[0], g.from[1], g.from[2], 1.0f}, {g.to[0], g.to[1], g.to[2], 1.0f}, 45.0};
    return Background{gradient};
  }
  if (name == "solid") return Background{Background::Solid{{0.09f, 0.09f, 0.1f, 1.0f}}};
  if (name == "blur") return Background{Background::Blur{0.045}};
  return std::nullopt;
}

std::optional<std::string_view> match_background_preset(const Background& background) {
  // Equality of the variant's fields is plain floating-point equality, so NaN never matches.
  for (std::string_view name : kPresetOrder)
    if (background_for_preset(name) == background) return name;
  return std::nullopt;
}

}  // namespace mirel_project
