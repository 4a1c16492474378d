#include "screen_frames.h"

#include <algorithm>
#include <cmath>

namespace bench {
namespace {

struct Canvas {
  mirel_encode::RgbaFrame& f;
  void put(int x, int y, int r, int g, int b, double a = 1.0) {
    if (x < 0 || y < 0 || x >= int(f.width) || y >= int(f.height)) return;
    uint8_t* p = &f.pixels[(size_t(y) * f.width + x) * 4];
    p[0] = uint8_t(std::lround(p[0] + (r - p[0]) * a));
    p[1] = uint8_t(std::lround(p[1] + (g - p[1]) * a));
    p[2] = uint8_t(std::lround(p[2] + (b - p[2]) * a));
    p[3] = 255;
  }
  void rect(int x0, int y0, int x1, int y1, int r, int g, int b) {
    for (int y = std::max(y0, 0); y < std::min<int>(y1, f.height); ++y)
      for (int x = std::max(x0, 0); x < std::min<int>(x1, f.width); ++x) put(x, y, r, g, b);
  }
};

uint32_t hash(uint32_t v) {
  v ^= v >> 16;
  v *= 0x7feb352d;
  v ^= v >> 15;
  v *= 0x846ca68b;
  v ^= v >> 16;
  return v;
}

// A glyph: a 6 x 10 cell of strokes from a hash, anti-aliased by 3 x 3 supersampling.
void glyph(Canvas& c, int x, int y, uint32_t code, int r, int g, int b) {
  const uint32_t bits = hash(code * 2654435761u + 17);
  for (int gy = 0; gy < 10; ++gy) {
    for (int gx = 0; gx < 6; ++gx) {
      int cover = 0;
      for (int sy = 0; sy < 3; ++sy) {
        for (int sx = 0; sx < 3; ++sx) {
          const double u = (gx + (sx + 0.5) / 3) / 6.0, v = (gy + (sy + 0.5) / 3) / 10.0;
          bool on = false;
          if ((bits & 1) && std::abs(u - 0.2) < 0.09 && v > 0.25) on = true;                      // left stem
          if ((bits & 2) && std::abs(u - 0.75) < 0.09 && v > 0.3) on = true;                      // right stem
          if ((bits & 4) && std::abs(v - 0.32) < 0.06 && u > 0.15 && u < 0.8) on = true;          // top bar
          if ((bits & 8) && std::abs(v - 0.92) < 0.06 && u > 0.15 && u < 0.8) on = true;          // base
          if ((bits & 16) && std::abs(v - 0.62) < 0.06 && u > 0.15 && u < 0.8) on = true;         // middle
          if ((bits & 32) && std::abs((u - 0.2) - (v - 0.3) * 0.9) < 0.08 && v > 0.3) on = true;  // diagonal
          if ((bits & 64) && std::abs(u - 0.45) < 0.08 && v < 0.3 && v > 0.05) on = true;         // ascender
          cover += on;
        }
      }
      if (cover) c.put(x + gx, y + gy, r, g, b, cover / 9.0);
    }
  }
}

// Smooth value noise in [0, 1): bilinear between hashed lattice points, three octaves.
double noise(double x, double y, uint32_t seed) {
  double sum = 0, scale = 1, weight = 0;
  for (int octave = 0; octave < 3; ++octave) {
    const int xi = int(std::floor(x)), yi = int(std::floor(y));
    const double fx = x - xi, fy = y - yi;
    auto at = [&](int a, int b) {
      return (hash(uint32_t(a * 73856093) ^ uint32_t(b * 19349663) ^ seed) & 0xFFFF) / 65536.0;
    };
    const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const double top = at(xi, yi) + (at(xi + 1, yi) - at(xi, yi)) * sx;
    const double bottom = at(xi, yi + 1) + (at(xi + 1, yi + 1) - at(xi, yi + 1)) * sx;
    sum += (top + (bottom - top) * sy) * scale;
    weight += scale;
    scale *= 0.5;
    x *= 2.1, y *= 2.1, seed += 101;
  }
  return sum / weight;
}

// A photograph-like picture: hills of colour with finer detail.
void photo(Canvas& c, int x0, int y0, int w, int h, double scale, uint32_t seed) {
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const double n1 = noise(x / scale, y / scale, seed), n2 = noise(x / scale, y / scale, seed + 7);
      const double sky = double(y) / h;
      c.put(x0 + x, y0 + y, int(30 + 200 * n1 * (1 - 0.4 * sky)), int(60 + 150 * n2), int(90 + 140 * (1 - sky) * n1));
    }
  }
}

}  // namespace

ScreenFrames::ScreenFrames(uint32_t width, uint32_t height, uint32_t fps, uint32_t count)
    : m_width(width), m_height(height), m_fps(fps), m_count(count) {
  m_wallpaper = {std::vector<uint8_t>(size_t(width) * height * 4), width, height};
  Canvas wall{m_wallpaper};
  photo(wall, 0, 0, int(width), int(height), 90.0, 5);
  m_picture = {std::vector<uint8_t>(190 * 110 * 4), 190, 110};
  Canvas picture{m_picture};
  for (int y = 0; y < 110; ++y) {
    for (int x = 0; x < 190; ++x) {
      const double n1 = noise(x / 25.0, y / 25.0, 9), n2 = noise(x / 25.0, y / 25.0, 13);
      picture.put(x, y, int(200 * n1 + 40), int(120 + 100 * n2), int(60 + 150 * (1 - n1)));
    }
  }
}

void ScreenFrames::render(uint32_t i, mirel_encode::RgbaFrame& frame) const {
  frame.width = m_width;
  frame.height = m_height;
  frame.pixels.resize(size_t(m_width) * m_height * 4);
  Canvas c{frame};
  const double t = double(i) / m_fps;
  const int W = int(m_width), H = int(m_height);
  // Wallpaper: a photograph.
  frame.pixels = m_wallpaper.pixels;
  // Dock of icons at the bottom.
  c.rect(W / 2 - 180, H - 44, W / 2 + 180, H - 4, 235, 235, 240);
  for (int k = 0; k < 8; ++k) {
    const uint32_t h = hash(k + 100);
    for (int y = 0; y < 28; ++y) {
      const double shade = 1.0 - y / 60.0;
      for (int x = 0; x < 30; ++x) {
        c.put(W / 2 - 170 + k * 44 + x, H - 38 + y, int((60 + h % 180) * shade), int((60 + (h >> 8) % 180) * shade),
              int((60 + (h >> 16) % 180) * shade));
      }
    }
  }
  // The editor window: typed during 0-3 s, scrolled during 3-6 s, dragged during 6-8 s.
  const double drag = std::clamp(t - 6.0, 0.0, 2.0);
  const int wx = int(60 + drag * 90), wy = int(40 + drag * 25);
  const int ww = W * 7 / 10, wh = H * 7 / 10;
  // A soft shadow: darkening that fades over 16 pixels.
  for (int y = wy - 8; y < wy + wh + 24; ++y) {
    for (int x = wx - 12; x < wx + ww + 12; ++x) {
      const double dx = std::max({wx - x, x - (wx + ww), 0}), dy = std::max({wy + 8 - y, y - (wy + wh + 8), 0});
      const double d = std::sqrt(dx * dx + dy * dy);
      if (d < 16) c.put(x, y, 0, 0, 0, 0.45 * (1 - d / 16) * (1 - d / 16));
    }
  }
  c.rect(wx, wy, wx + ww, wy + wh, 252, 252, 252);
  c.rect(wx, wy, wx + ww, wy + 26, 222, 224, 228);
  for (int k = 0; k < 3; ++k)
    c.rect(wx + 10 + k * 18, wy + 8, wx + 20 + k * 18, wy + 18, k == 0 ? 235 : 200, k == 1 ? 190 : 90, 80);
  c.rect(wx, wy + 26, wx + 150, wy + wh, 240, 241, 244);  // sidebar
  for (int row = 0; row < 14; ++row) {
    for (int k = 0; k < 12; ++k) glyph(c, wx + 12 + k * 7, wy + 36 + row * 18, row * 31 + k, 90, 90, 100);
  }
  const int typed = int(std::min(t, 3.0) * 40);                // characters so far
  const int scroll = int(std::clamp(t - 3.0, 0.0, 3.0) * 60);  // pixels
  const int line_h = 16;
  const int text_x = wx + 165, text_y = wy + 36;
  for (int line = 0; line < 80; ++line) {
    const int y = text_y + line * line_h - scroll;
    if (y < wy + 30 || y > wy + wh - 14) continue;
    const uint32_t lh = hash(line + 7);
    const int indent = int(lh % 4) * 14;
    const int length = 20 + int((lh >> 4) % 50);
    for (int k = 0; k < length; ++k) {
      const int index = line * 70 + k;
      if (line < 6 && index >= typed) break;  // not typed yet
      const uint32_t kind = hash(line * 100 + k / 6) % 5;
      const int r = kind == 0   ? 0
                    : kind == 1 ? 160
                                : 30,
                g = kind == 0   ? 90
                    : kind == 1 ? 60
                                : 30,
                b = kind == 0   ? 200
                    : kind == 1 ? 0
                                : 30;
      glyph(c, text_x + indent + k * 7, y, index, r, g, b);
    }
  }
  // A picture in the document, scrolling with the text.
  {
    const int top = text_y + 20 * line_h - scroll;
    const int y0 = std::max(top, wy + 30), y1 = std::min(top + 110, wy + wh - 4);
    for (int y = y0; y < y1; ++y) {
      std::copy_n(&m_picture.pixels[size_t(y - top) * 190 * 4], 190 * 4,
                  &frame.pixels[(size_t(y) * W + text_x + 300) * 4]);
    }
  }
  // A line highlight under the caret.
  if (t < 3.0)
    c.rect(text_x - 4, text_y + (typed / 70) * line_h - 2, text_x - 2, text_y + (typed / 70) * line_h + 12, 20, 20, 20);
  // The pointer: an arrow moving on a curve.
  const int px = int(W * (0.5 + 0.35 * std::sin(t * 0.9))), py = int(H * (0.5 + 0.3 * std::cos(t * 1.3)));
  for (int y = 0; y < 18; ++y) {
    for (int x = 0; x <= y * 2 / 3 && x < 12; ++x) {
      const bool edge = x == 0 || x == y * 2 / 3 || y == 17;
      c.put(px + x, py + y, edge ? 255 : 0, edge ? 255 : 0, edge ? 255 : 0);
    }
  }
}

}  // namespace bench
