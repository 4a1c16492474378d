#include "mirel_capture/duplication_loop.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "mirel_capture/screen_capture.h"
#include "mirel_platform/log.h"
#include "mirel_platform/perf_counter.h"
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
  std::optional<RowSpan> pending;  // rows copied but not yet read
};

void add_pending(StagingImage& staging, RowSpan span) {
  if (staging.pending) {
    staging.pending->first = std::min(staging.pending->first, span.first);
    staging.pending->end = std::max(staging.pending->end, span.end);
  } else {
    staging.pending = span;
  }
}

}  // namespace

mirel_platform::Result<PixelBuffer> DisplaySource::read_frame(const CropRect& crop, std::optional<RowSpan> rows,
                                                               std::optional<RowSpan>) {
  auto image = read_image(crop, rows);
  if (!image) return std::unexpected(image.error());
  return PixelBuffer(copy_pixels(*image, size_t{crop.w} * crop.h * 4));
}

CaptureClock& system_capture_clock() {
  static SystemClock clock;
  return clock;
}

std::optional<RowSpan> dirty_row_span(const std::vector<DirtyRect>& rects, const CropRect& crop) {
  const int64_t x0 = crop.x, y0 = crop.y, cw = crop.w, ch = crop.h;
  std::optional<RowSpan> span;
  for (const DirtyRect& r : rects) {
    const int64_t bottom = int64_t{r.y} + r.h;
    if (!(r.y < y0 + ch && r.x < x0 + cw && int64_t{r.x} + r.w > x0 && bottom > y0)) continue;
    const auto first = static_cast<uint32_t>(std::max<int64_t>(r.y, y0) - y0);
    const auto end = static_cast<uint32_t>(std::min<int64_t>(bottom, y0 + ch) - y0);
    if (!span) {
      span = RowSpan{first, end};
    } else {
      span->first = std::min(span->first, first);
      span->end = std::max(span->end, end);
    }
  }
  return span;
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
    if (emitted && have_image && (staging.pending || pointer_changed)) {
      // A change waits for its slot: the loop sleeps until then and gathers what changed meanwhile in one
      // look, instead of waking at each change or pointer poll before it.
      const double left = interval - static_cast<double>(clock.now() - emit_mark) / static_cast<double>(frequency);
      if (left > 0) {
        clock.sleep_ms(static_cast<uint32_t>(std::min(std::ceil(left * 1000.0), static_cast<double>(kWaitMs))));
        continue;
      }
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
          add_pending(staging, RowSpan{0, crop.h});
        } else if (auto span = dirty_row_span(*update.dirty, crop)) {
          add_pending(staging, *span);
        }
      }
    }

    // Emit check.
    if (!have_image) continue;
    if (emitted && !staging.pending && !pointer_changed) continue;
    if (emitted && static_cast<double>(clock.now() - emit_mark) / static_cast<double>(frequency) < interval) {
      continue;
    }
    if (!staging.valid) continue;
    // The frame's time is when its picture is read: X has no present time of its own.
    const int64_t grab_time = clock.now();
    const std::optional<RowSpan> rows = staging.pending;
    staging.pending.reset();  // a failed read drops them
    const bool draw_pointer = settings.cursor && shape && pointer_visible;
    std::optional<RowSpan> drawn;
    if (draw_pointer) {
      const int64_t top = int64_t{pointer_y} - crop.y;
      const int64_t first = std::clamp<int64_t>(top, 0, crop.h);
      const int64_t end = std::clamp<int64_t>(top + shape->height, 0, crop.h);
      if (end > first) drawn = RowSpan{uint32_t(first), uint32_t(end)};
    }
    auto pixels = source.read_frame(crop, rows, drawn);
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
    frame.timestamp = present_ok ? present_time : now;
    // A frame read close to its slot keeps the slots' cadence: the next one is due one interval after
    // this slot, not after this read, so wake-up delays do not add up into fewer frames a second.
    const int64_t slot = emit_mark + static_cast<int64_t>(interval * static_cast<double>(frequency));
    const bool near_slot = emitted && interval > 0 && now >= slot &&
                           static_cast<double>(now - slot) < interval / 4 * static_cast<double>(frequency);
    emit_mark = near_slot ? std::max(slot, present_ok ? frame.timestamp : slot) : std::max(frame.timestamp, now);
    present_time = 0;
    pointer_changed = false;
    emitted = true;
    if (!deliver_frame(std::move(frame), frames, counts, kLogTarget)) {
      source.close();
      return {};
    }
  }
}

}  // namespace mirel_capture
