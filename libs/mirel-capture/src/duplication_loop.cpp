#include "mirel_capture/duplication_loop.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <utility>

#include "mirel_capture/screen_capture.h"
#include "mirel_platform/log.h"
#include "mirel_platform/perf_counter.h"
#include "mirel_platform/try.h"
#include "pixel_buffer.h"

namespace mirel_capture {

namespace {

constexpr const char* kLogTarget = "mirel_capture::dxgi";
constexpr uint32_t kWaitMs = 100;
constexpr uint32_t kReopenMs = 250;
constexpr uint32_t kFailurePauseMs = 20;

class SystemClock final : public CaptureClock {
 public:
  int64_t now() override { return mirel_platform::perf_counter::now_ticks(); }
  int64_t frequency() override { return mirel_platform::perf_counter::frequency(); }
  void sleep_ms(uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

// What the loop knows of the source's persistent image of the captured area.
struct StagingImage {
  bool valid = false;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t origin_x = 0;
  uint32_t origin_y = 0;
  DirtyArea pending;  // changed but not yet read
};

uint64_t box_area(const CropRect& b) { return uint64_t{b.w} * b.h; }

CropRect bounding_box(const CropRect& a, const CropRect& b) {
  const uint32_t x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  const uint32_t x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
  return {x0, y0, x1 - x0, y1 - y0};
}

bool contains(const CropRect& outer, const CropRect& inner) {
  return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
         inner.y + inner.h <= outer.y + outer.h;
}

// When the screen showed a picture read at `read`: the middle of the changes it gathers, so that each
// of them is shown as early as late on average, and a single change at its own time. Never before the
// last read (its changes came after it) nor the entry before, never after the read; the read itself
// when the display does not say.
int64_t shown_time(int64_t changes_from, int64_t changes_to, int64_t last_read, std::optional<int64_t> last_stamp,
                   int64_t read) {
  int64_t shown = read;
  if (changes_to != 0) {
    const int64_t from = std::min(std::max(changes_from, last_read), read);
    const int64_t to = std::clamp(changes_to, from, read);
    shown = std::min(from + (to - from) / 2, read);
  }
  if (last_stamp) shown = std::max(shown, *last_stamp + 1);
  return std::min(shown, read);
}

}  // namespace

DirtyArea DirtyArea::whole(uint32_t width, uint32_t height) {
  DirtyArea area;
  area.add(CropRect{0, 0, width, height});
  return area;
}

void DirtyArea::add(const CropRect& box) {
  if (box.w == 0 || box.h == 0) return;
  for (const CropRect& b : m_boxes) {
    if (contains(b, box)) return;
  }
  std::erase_if(m_boxes, [&](const CropRect& b) { return contains(box, b); });
  if (m_boxes.size() < kMaxBoxes) {
    m_boxes.push_back(box);
    return;
  }
  CropRect* best = &m_boxes.front();
  uint64_t best_growth = UINT64_MAX;
  for (CropRect& b : m_boxes) {
    const uint64_t growth = box_area(bounding_box(b, box)) - box_area(b);
    if (growth < best_growth) {
      best_growth = growth;
      best = &b;
    }
  }
  *best = bounding_box(*best, box);
}

void DirtyArea::add(const DirtyArea& other) {
  for (const CropRect& b : other.m_boxes) add(b);
}

std::optional<RowSpan> DirtyArea::rows() const {
  std::optional<RowSpan> span;
  for (const CropRect& b : m_boxes) {
    if (!span) {
      span = RowSpan{b.y, b.y + b.h};
    } else {
      span->first = std::min(span->first, b.y);
      span->end = std::max(span->end, b.y + b.h);
    }
  }
  return span;
}

mirel_platform::Result<PixelBuffer> DisplaySource::read_frame(const CropRect& crop, const DirtyArea& changed,
                                                              std::optional<CropRect>) {
  auto image = TRY(read_image(crop, changed.rows()));
  return PixelBuffer(copy_pixels(image, size_t{crop.w} * crop.h * 4));
}

CaptureClock& system_capture_clock() {
  static SystemClock clock;
  return clock;
}

DirtyArea dirty_area(const std::vector<DirtyRect>& rects, const CropRect& crop) {
  const int64_t x0 = crop.x, y0 = crop.y, x1 = int64_t{crop.x} + crop.w, y1 = int64_t{crop.y} + crop.h;
  DirtyArea area;
  for (const DirtyRect& r : rects) {
    const int64_t left = std::max<int64_t>(r.x, x0), top = std::max<int64_t>(r.y, y0);
    const int64_t right = std::min<int64_t>(int64_t{r.x} + r.w, x1), bottom = std::min<int64_t>(int64_t{r.y} + r.h, y1);
    if (right <= left || bottom <= top) continue;
    area.add(CropRect{uint32_t(left - x0), uint32_t(top - y0), uint32_t(right - left), uint32_t(bottom - top)});
  }
  return area;
}

mirel_platform::Status duplication_loop(DisplaySource& source, CaptureClock& clock, const LoopSettings& settings,
                                        const std::atomic<bool>& stop, FrameSender& frames, DeliveryCounts& counts) {
  const int64_t frequency = std::max<int64_t>(clock.frequency(), 1);
  const double interval = settings.fps == 0 ? 0.0 : 1.0 / settings.fps;
  const CaptureRegion* region = settings.region ? &*settings.region : nullptr;

  bool session = true;
  int32_t pointer_x = 0, pointer_y = 0;
  bool pointer_visible = false;
  std::optional<PointerShape> shape;
  bool pointer_changed = false;
  bool have_image = false;
  bool emitted = false;
  int64_t emit_mark = 0;
  int64_t present_time = 0;
  // When the screen showed the changes gathered since the last picture was read.
  int64_t changes_from = 0;
  int64_t changes_to = 0;
  int64_t last_read = 0;
  std::optional<int64_t> last_stamp;
  uint64_t failures = 0;
  StagingImage staging;
  CropRect crop;

  auto frame_failure = [&](const std::string& text) {
    ++failures;
    if (failures == 1 || failures % 100 == 0) {
      MLOG_WARN(kLogTarget, "desktop duplication frame failed ({}x): {}", failures, text);
    }
    clock.sleep_ms(kFailurePauseMs);
  };

  for (;;) {
    if (stop.load(std::memory_order_relaxed)) {
      source.close();
      return {};
    }
    if (!session) {
      clock.sleep_ms(kReopenMs);
      session = source.reopen().has_value();
      continue;
    }

    uint32_t timeout = kWaitMs;
    if (emitted && interval > 0) {
      // Nothing can go out before the next slot: the loop sleeps until then and gathers what changed
      // meanwhile in one look, instead of waking at each change or pointer poll before it.
      const double left = interval - static_cast<double>(clock.now() - emit_mark) / static_cast<double>(frequency);
      if (left > 0) {
        clock.sleep_ms(static_cast<uint32_t>(std::min(std::ceil(left * 1000.0), static_cast<double>(kWaitMs))));
        continue;
      }
      // At its slot the loop looks once and sends what it finds: a change, or the slot's unchanged entry.
      timeout = 0;
    }

    DisplayUpdate update = source.wait(timeout, settings.cursor);
    if (update.kind == DisplayUpdate::Kind::Lost) {
      session = source.reopen().has_value();
      continue;
    }
    if (update.kind == DisplayUpdate::Kind::Failed) {
      frame_failure(update.error);
      continue;
    }
    if (update.kind == DisplayUpdate::Kind::Frame) {
      if (settings.cursor && update.pointer_updated) {
        pointer_x = update.pointer_x;
        pointer_y = update.pointer_y;
        pointer_visible = update.pointer_visible;
        if (update.shape) shape = std::move(update.shape);
        pointer_changed = true;
      }
      if (update.image_changed) {
        have_image = true;
        present_time = update.present_time;
        if (update.changes_to != 0) {
          changes_from = changes_from == 0 ? update.changes_from : std::min(changes_from, update.changes_from);
          changes_to = std::max(changes_to, update.changes_to);
        }
        auto clamped = clamp_region(region, update.width, update.height);
        if (!clamped) {
          source.close();
          return std::unexpected(clamped.error());
        }
        crop = *clamped;
        bool all_rows = false;
        if (!staging.valid || staging.width != crop.w || staging.height != crop.h) {
          staging = StagingImage{};
          if (auto reset = source.reset_image(crop); !reset) {
            frame_failure(reset.error());
            continue;
          }
          staging.valid = true;
          staging.width = crop.w;
          staging.height = crop.h;
          staging.origin_x = crop.x;
          staging.origin_y = crop.y;
          all_rows = true;
        }
        if (staging.origin_x != crop.x || staging.origin_y != crop.y) {
          staging.origin_x = crop.x;
          staging.origin_y = crop.y;
          all_rows = true;
        }
        if (all_rows || !update.dirty) {
          staging.pending = DirtyArea::whole(crop.w, crop.h);
        } else {
          staging.pending.add(dirty_area(*update.dirty, crop));
        }
      }
    }

    // Emit check.
    if (!have_image) continue;
    const bool anything_new = !staging.pending.empty() || pointer_changed;
    // Without a frame rate there are no slots: only changes go out.
    if (emitted && !anything_new && interval == 0) continue;
    if (emitted && static_cast<double>(clock.now() - emit_mark) / static_cast<double>(frequency) < interval) {
      continue;
    }
    if (!staging.valid) continue;
    // When the picture is read; a changed picture is stamped by when the screen showed its changes.
    const int64_t grab_time = clock.now();
    // Hands the frame over and moves the slots on; false when the receiver is gone.
    auto send = [&](CapturedFrame frame, bool present_ok) {
      const int64_t now = grab_time;
      // A frame read close to its slot keeps the slots' cadence: the next one is due one interval after
      // this slot, not after this read, so wake-up delays do not add up into fewer frames a second.
      const int64_t slot = emit_mark + static_cast<int64_t>(interval * static_cast<double>(frequency));
      const bool near_slot = emitted && interval > 0 && now >= slot &&
                             static_cast<double>(now - slot) < interval / 4 * static_cast<double>(frequency);
      emit_mark = near_slot ? std::max(slot, present_ok ? frame.timestamp : slot) : std::max(frame.timestamp, now);
      last_stamp = frame.timestamp;
      present_time = 0;
      pointer_changed = false;
      emitted = true;
      return deliver_frame(std::move(frame), frames, counts, kLogTarget);
    };
    if (emitted && !anything_new) {
      if (!send(CapturedFrame::unchanged_at(grab_time, crop.w, crop.h), false)) {
        source.close();
        return {};
      }
      continue;
    }
    const DirtyArea changed = std::exchange(staging.pending, DirtyArea{});  // a failed read drops them
    const int64_t shown = shown_time(changes_from, changes_to, last_read, last_stamp, grab_time);
    changes_from = changes_to = 0;
    last_read = grab_time;
    const bool draw_pointer = settings.cursor && shape && pointer_visible;
    std::optional<CropRect> drawn;
    if (draw_pointer) {
      const int64_t left = int64_t{pointer_x} - crop.x, top = int64_t{pointer_y} - crop.y;
      const int64_t x0 = std::clamp<int64_t>(left, 0, crop.w), x1 = std::clamp<int64_t>(left + shape->width, 0, crop.w);
      const int64_t y0 = std::clamp<int64_t>(top, 0, crop.h), y1 = std::clamp<int64_t>(top + shape->height, 0, crop.h);
      if (x1 > x0 && y1 > y0) drawn = CropRect{uint32_t(x0), uint32_t(y0), uint32_t(x1 - x0), uint32_t(y1 - y0)};
    }
    auto pixels = source.read_frame(crop, changed, drawn);
    if (!pixels) {
      frame_failure(pixels.error());
      continue;
    }
    CapturedFrame frame;
    frame.pixels = std::move(*pixels);
    frame.width = crop.w;
    frame.height = crop.h;
    if (draw_pointer) {
      draw_pointer_shape(frame.pixels.data(), crop.w, crop.h, pointer_x - static_cast<int32_t>(crop.x),
                         pointer_y - static_cast<int32_t>(crop.y), *shape);
    }
    const int64_t now = grab_time;
    const bool present_ok =
        present_time != 0 && std::llabs(present_time - now) < frequency && (!emitted || present_time > emit_mark);
    frame.timestamp = present_ok ? present_time : shown;
    if (!send(std::move(frame), present_ok)) {
      source.close();
      return {};
    }
  }
}

}  // namespace mirel_capture
