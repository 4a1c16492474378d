#include "native_stage.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "gtk_runtime.h"
#include "mirel_platform/log.h"

namespace mirel_desktop {
namespace {

constexpr const char* kLogTarget = "mirel_desktop::stage";
// While the core is still starting there are no pictures to open; asked again this often.
constexpr guint kRetryMs = 250;
// A picture whose width over height is within this share of the box's fills the box.
constexpr double kSameShape = 0.01;

}  // namespace

NativeStage::NativeStage(GtkRuntime& runtime, std::string label) : m_runtime(runtime), m_label(std::move(label)) {
  m_area = gtk_drawing_area_new();
  g_object_ref_sink(m_area);
  g_signal_connect(m_area, "draw", G_CALLBACK(on_draw), this);
  // The area has a window of its own under the overlay's: it must let the pointer through as well.
  g_signal_connect(m_area, "realize", G_CALLBACK(+[](GtkWidget* area, gpointer) {
                     gdk_window_set_pass_through(gtk_widget_get_window(area), TRUE);
                   }),
                   nullptr);
}

NativeStage::~NativeStage() {
  m_feed.reset();  // no wake after this
  if (m_retry) g_source_remove(m_retry);
  if (m_paint_soon) g_source_remove(m_paint_soon);
  g_signal_handlers_disconnect_by_data(m_area, this);
  g_object_unref(m_area);
  if (m_surface) cairo_surface_destroy(m_surface);
}

namespace {

// A box with finite values, a size above zero and its radius within half its shorter side; or none.
std::optional<NativeStage::Box> checked(NativeStage::Box b) {
  if (!std::isfinite(b.x) || !std::isfinite(b.y) || !std::isfinite(b.width) || !std::isfinite(b.height) ||
      b.width <= 0 || b.height <= 0)
    return std::nullopt;
  b.radius = std::isfinite(b.radius) ? std::clamp(b.radius, 0.0, std::min(b.width, b.height) / 2) : 0.0;
  return b;
}

bool overlap(const NativeStage::Box& a, const NativeStage::Box& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// The holes cut to the stage's box; holes that overlap become one square box around both, so that no
// part of the stage lies in two.
std::vector<NativeStage::Box> stage_holes(const NativeStage::Box& stage, std::vector<NativeStage::Box> holes) {
  if (holes.size() > NativeStage::kMostHoles) return {{stage.x, stage.y, stage.width, stage.height, 0}};
  std::vector<NativeStage::Box> out;
  for (const NativeStage::Box& given : holes) {
    auto hole = checked(given);
    if (!hole || !overlap(*hole, stage)) continue;
    for (;;) {
      auto other = std::find_if(out.begin(), out.end(), [&](const NativeStage::Box& o) { return overlap(o, *hole); });
      if (other == out.end()) break;
      const double x0 = std::min(other->x, hole->x), y0 = std::min(other->y, hole->y);
      const double x1 = std::max(other->x + other->width, hole->x + hole->width);
      const double y1 = std::max(other->y + other->height, hole->y + hole->height);
      *hole = {x0, y0, x1 - x0, y1 - y0, 0};
      out.erase(other);
    }
    out.push_back(*hole);
  }
  return out;
}

// One row of RGBA bytes into cairo's premultiplied native-endian ARGB words. The composed pictures
// are opaque: four pixels at a time only swap red and blue (on a little-endian machine), the rest
// is premultiplied one by one.
void to_cairo_row(const uint8_t* in, uint32_t* out, int width) {
  using Words = uint32_t __attribute__((vector_size(16)));
  int x = 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (; x + 4 <= width; x += 4) {
      Words v;
      std::memcpy(&v, in + 4 * x, sizeof v);
      const Words alpha = v >> 24;
      if ((alpha[0] & alpha[1] & alpha[2] & alpha[3]) != 0xff) break;
      const Words swapped = (v & 0xff00ff00u) | ((v & 0xffu) << 16) | ((v >> 16) & 0xffu);
      std::memcpy(out + x, &swapped, sizeof swapped);
    }
  }
  for (; x < width; ++x) {
    const uint8_t* p = in + 4 * x;
    uint32_t r = p[0], g = p[1], b = p[2];
    const uint32_t a = p[3];
    if (a != 255) {
      r = (r * a + 127) / 255;
      g = (g * a + 127) / 255;
      b = (b * a + 127) / 255;
    }
    out[x] = a << 24 | r << 16 | g << 8 | b;
  }
}

void rounded_box(cairo_t* cr, double x, double y, double w, double h, double radius) {
  if (radius <= 0) {
    cairo_rectangle(cr, x, y, w, h);
    return;
  }
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - radius, y + radius, radius, -M_PI / 2, 0);
  cairo_arc(cr, x + w - radius, y + h - radius, radius, 0, M_PI / 2);
  cairo_arc(cr, x + radius, y + h - radius, radius, M_PI / 2, M_PI);
  cairo_arc(cr, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

}  // namespace

void NativeStage::place(Box box, std::vector<Box> holes, Veil veil) {
  const Box stage = checked(box).value_or(Box{});
  for (double* part : {&veil.r, &veil.g, &veil.b, &veil.a})
    *part = std::isfinite(*part) ? std::clamp(*part, 0.0, 1.0) : 0.0;
  const bool same_veil = veil == m_veil;
  m_veil = veil;
  std::vector<Box> cut = stage.width > 0 ? stage_holes(stage, std::move(holes)) : std::vector<Box>{};
  const bool same_holes =
      std::equal(cut.begin(), cut.end(), m_holes.begin(), m_holes.end(), [](const Box& a, const Box& b) {
        return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height && a.radius == b.radius;
      });
  const GdkRectangle before = device_rect();
  m_x = stage.x;
  m_y = stage.y;
  m_w = stage.width;
  m_h = stage.height;
  m_radius = stage.radius;
  m_holes = std::move(cut);
  const GdkRectangle after = device_rect();
  if (after.width > 0 && !m_feed) open_feed();
  const bool moved =
      before.x != after.x || before.y != after.y || before.width != after.width || before.height != after.height;
  if (!moved && same_holes && same_veil) return;
  if (moved) gtk_widget_queue_draw_area(m_area, before.x, before.y, before.width, before.height);
  invalidate();
}

void NativeStage::open_feed() {
  if (m_retry) return;
  const auto& factory = m_runtime.stage_feed_factory();
  if (!factory) return;
  std::weak_ptr<NativeStage> weak = weak_from_this();
  GtkRuntime* runtime = &m_runtime;
  auto woken = m_woken;
  m_feed = factory(m_runtime, [weak, runtime, woken] {
    if (woken->exchange(true)) return;
    runtime->run_on_main_thread([weak, woken] {
      woken->store(false);
      if (auto stage = weak.lock()) stage->wake();
    });
  });
  if (m_feed) {
    MLOG_DEBUG(kLogTarget, "window {} draws its stage picture", m_label);
    wake();
    return;
  }
  m_retry = g_timeout_add(
      kRetryMs,
      +[](gpointer self) -> gboolean {
        auto* stage = static_cast<NativeStage*>(self);
        stage->m_retry = 0;
        if (stage->device_rect().width > 0) stage->open_feed();
        return G_SOURCE_REMOVE;
      },
      this);
}

void NativeStage::wake() {
  m_fresh = true;
  invalidate();
  paint_soon();
}

// A new picture is painted as soon as the UI thread has done what came before it (a seek's answer
// first), not at the window's next frame: the page asks for pictures on a display clock of its own,
// so a picture that waited for the window's clock came up to a frame late, and one that came within
// the same frame as the next was never shown.
void NativeStage::paint_soon() {
  if (m_paint_soon) return;
  m_paint_soon = g_idle_add_full(
      G_PRIORITY_HIGH_IDLE + 10,
      +[](gpointer self) -> gboolean {
        auto* stage = static_cast<NativeStage*>(self);
        stage->m_paint_soon = 0;
        if (GdkWindow* window = gtk_widget_get_window(stage->m_area)) {
          // What is drawn at once is all the window has to draw again, not the stage alone.
          G_GNUC_BEGIN_IGNORE_DEPRECATIONS
          gdk_window_process_updates(gdk_window_get_toplevel(window), TRUE);
          G_GNUC_END_IGNORE_DEPRECATIONS
        }
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
}

// The stage's rectangle in device pixels, whole pixels around the page's box, inside the window.
GdkRectangle NativeStage::device_rect() const {
  GdkRectangle r{0, 0, 0, 0};
  if (m_w <= 0 || m_h <= 0) return r;
  const int scale = gtk_widget_get_scale_factor(m_area);
  const double right_edge = double(gtk_widget_get_allocated_width(m_area)) * scale;
  const double bottom_edge = double(gtk_widget_get_allocated_height(m_area)) * scale;
  const double x0 = std::clamp(std::floor(m_x * scale), 0.0, right_edge);
  const double y0 = std::clamp(std::floor(m_y * scale), 0.0, bottom_edge);
  const double x1 = std::clamp(std::ceil((m_x + m_w) * scale), 0.0, right_edge);
  const double y1 = std::clamp(std::ceil((m_y + m_h) * scale), 0.0, bottom_edge);
  if (x1 <= x0 || y1 <= y0) return r;
  return {int(x0), int(y0), int(x1 - x0), int(y1 - y0)};
}

// Only the stage's rectangle is drawn again (in the widget's logical pixels).
void NativeStage::invalidate() {
  const GdkRectangle r = device_rect();
  if (r.width <= 0 || r.height <= 0) return;
  const int scale = gtk_widget_get_scale_factor(m_area);
  const int x0 = r.x / scale, y0 = r.y / scale;
  const int x1 = (r.x + r.width + scale - 1) / scale, y1 = (r.y + r.height + scale - 1) / scale;
  gtk_widget_queue_draw_area(m_area, x0, y0, x1 - x0, y1 - y0);
}

bool NativeStage::take_picture() {
  if (!m_feed) return false;
  auto picture = m_feed->take_newest();
  if (!picture || !picture->rgba || picture->width == 0 || picture->height == 0 || picture->stride < picture->width * 4)
    return false;
  const int w = int(picture->width), h = int(picture->height);
  if (!m_surface || cairo_image_surface_get_width(m_surface) != w || cairo_image_surface_get_height(m_surface) != h) {
    if (m_surface) cairo_surface_destroy(m_surface);
    m_surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  }
  if (cairo_surface_status(m_surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(m_surface);
    m_surface = nullptr;
    return false;
  }
  cairo_surface_flush(m_surface);
  uint8_t* data = cairo_image_surface_get_data(m_surface);
  const int out_stride = cairo_image_surface_get_stride(m_surface);
  for (int y = 0; y < h; ++y)
    to_cairo_row(picture->rgba + size_t(picture->stride) * y,
                 reinterpret_cast<uint32_t*>(data + size_t(out_stride) * y), w);
  cairo_surface_mark_dirty(m_surface);
  m_picture = std::move(*picture);
  return true;
}

gboolean NativeStage::on_draw(GtkWidget* widget, cairo_t* cr, gpointer self) {
  auto* stage = static_cast<NativeStage*>(self);
  const GdkRectangle r = stage->device_rect();
  const bool shown = r.width > 0 && r.height > 0;
  bool painted = false;
  if (shown && stage->m_fresh) {
    stage->m_fresh = false;
    painted = stage->take_picture();
  }
  if (shown && stage->m_surface) {
    // 1:1 at the box's nearest device pixel when the picture has the box's size, else scaled to fill
    // it; cut by the box's rounded corners. A picture of another shape than the box (the box has
    // taken the shape of a picture still on its way) is fitted into it whole, never squeezed.
    const int scale = gtk_widget_get_scale_factor(widget);
    cairo_save(cr);
    cairo_scale(cr, 1.0 / scale, 1.0 / scale);
    const double bx = stage->m_x * scale, by = stage->m_y * scale;
    const double bw = stage->m_w * scale, bh = stage->m_h * scale;
    const double radius = stage->m_radius * scale;
    const int pw = cairo_image_surface_get_width(stage->m_surface);
    const int ph = cairo_image_surface_get_height(stage->m_surface);
    const bool exact = pw == std::lround(bw) && ph == std::lround(bh);
    const bool same_shape = std::abs((double(pw) / ph) / (bw / bh) - 1.0) < kSameShape;
    double fx = bx, fy = by, fw = bw, fh = bh;  // where the picture goes
    if (!same_shape) {
      const double fit = std::min(bw / pw, bh / ph);
      fw = pw * fit;
      fh = ph * fit;
      fx = bx + (bw - fw) / 2;
      fy = by + (bh - fh) / 2;
    }
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(stage->m_surface);
    cairo_matrix_t matrix;
    if (exact) {
      cairo_matrix_init_translate(&matrix, -double(std::lround(bx)), -double(std::lround(by)));
      cairo_pattern_set_filter(pattern, CAIRO_FILTER_FAST);
    } else {
      cairo_matrix_init_scale(&matrix, pw / fw, ph / fh);
      cairo_matrix_translate(&matrix, -fx, -fy);
      cairo_pattern_set_filter(pattern, CAIRO_FILTER_GOOD);
    }
    cairo_pattern_set_matrix(pattern, &matrix);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_set_source(cr, pattern);
    cairo_rectangle(cr, r.x, r.y, r.width, r.height);
    cairo_clip(cr);
    if (!same_shape) {
      cairo_rectangle(cr, fx, fy, fw, fh);
      cairo_clip(cr);
    }
    if (!stage->m_holes.empty()) {
      // The stage's rectangle less the holes, which lie inside it and apart from each other.
      cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
      cairo_rectangle(cr, r.x, r.y, r.width, r.height);
      for (const Box& h : stage->m_holes)
        rounded_box(cr, h.x * scale, h.y * scale, h.width * scale, h.height * scale, h.radius * scale);
      cairo_clip(cr);
      cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    }
    rounded_box(cr, bx, by, bw, bh, radius);
    const Veil& veil = stage->m_veil;
    if (veil.a > 0) {
      cairo_fill_preserve(cr);
      cairo_set_source_rgba(cr, veil.r, veil.g, veil.b, veil.a);
    }
    cairo_fill(cr);
    cairo_pattern_destroy(pattern);
    cairo_restore(cr);
  }
  if (painted) {
    ++stage->m_painted;
    const StagePicture& p = stage->m_picture;
    stage->m_runtime.emit_to(stage->m_label, kStagePaintedEvent,
                             {{"time_ns", p.time_ns},
                              // When it was drawn, wall-clock milliseconds: the page's timings line up with it.
                              {"shown_at_ms", double(g_get_real_time()) / 1000.0},
                              {"width", p.width},
                              {"height", p.height},
                              {"full_width", p.full_width ? p.full_width : p.width},
                              {"full_height", p.full_height ? p.full_height : p.height}});
  }
  return FALSE;
}

std::optional<NativeStage::Shown> NativeStage::shown_scaled(uint32_t width, uint32_t height) const {
  if (!m_surface || !m_picture.rgba || width == 0 || height == 0) return std::nullopt;
  cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(width), int(height));
  if (cairo_surface_status(out) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(out);
    return std::nullopt;
  }
  cairo_t* cr = cairo_create(out);
  cairo_scale(cr, double(width) / cairo_image_surface_get_width(m_surface),
              double(height) / cairo_image_surface_get_height(m_surface));
  cairo_set_source_surface(cr, m_surface, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(out);
  Shown s;
  s.time_ns = m_picture.time_ns;
  s.width = width;
  s.height = height;
  s.rgba.resize(size_t(width) * height * 4);
  const uint8_t* data = cairo_image_surface_get_data(out);
  const int stride = cairo_image_surface_get_stride(out);
  for (uint32_t y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(data + size_t(stride) * y);
    for (uint32_t x = 0; x < width; ++x) {
      // Premultiplied native-endian ARGB back to straight RGBA.
      const uint32_t v = row[x];
      const uint32_t a = v >> 24;
      uint8_t* p = s.rgba.data() + (size_t(y) * width + x) * 4;
      const auto straight = [a](uint32_t c) {
        return uint8_t(a == 0 ? 0 : a == 255 ? c : std::min(255u, (c * 255 + a / 2) / a));
      };
      p[0] = straight((v >> 16) & 0xff);
      p[1] = straight((v >> 8) & 0xff);
      p[2] = straight(v & 0xff);
      p[3] = uint8_t(a);
    }
  }
  cairo_surface_destroy(out);
  return s;
}

std::optional<NativeStage::Shown> NativeStage::shown() const {
  if (!m_surface || !m_picture.rgba) return std::nullopt;
  Shown s;
  s.time_ns = m_picture.time_ns;
  s.width = m_picture.width;
  s.height = m_picture.height;
  s.rgba.resize(size_t(s.width) * s.height * 4);
  for (uint32_t y = 0; y < s.height; ++y)
    std::memcpy(s.rgba.data() + size_t(s.width) * 4 * y, m_picture.rgba + size_t(m_picture.stride) * y,
                size_t(s.width) * 4);
  return s;
}

}  // namespace mirel_desktop
