#pragma once
// The display capture loop. It keeps a CPU copy of the captured area, refreshes only the areas the
// display reports as changed, emits a picture only when the picture or the pointer changed and an
// unchanged entry at every other slot, paces emissions at the frame interval and reopens a lost display
// connection. The display and the clock sit
// behind interfaces so the loop runs unchanged against a fake in tests.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mirel_capture/capture_target.h"
#include "mirel_capture/captured_frame.h"
#include "mirel_capture/frame_channel.h"
#include "mirel_capture/pointer_shape.h"
#include "mirel_platform/result.h"

namespace mirel_capture {

// A changed rectangle in pixels of the display's image.
using DirtyRect = mirel_platform::Rect<int32_t>;

// A row span [first, end).
struct RowSpan {
  uint32_t first = 0;
  uint32_t end = 0;
};

// The changed area of a crop, in crop pixels: a few boxes. A box beyond the limit is merged into the box
// it grows least, so the area may hold some unchanged pixels but never misses a changed one.
class DirtyArea {
 public:
  static constexpr size_t kMaxBoxes = 8;

  static DirtyArea whole(uint32_t width, uint32_t height);
  // Adds a box; an empty one adds nothing.
  void add(const CropRect& box);
  void add(const DirtyArea& other);
  bool empty() const { return m_boxes.empty(); }
  const std::vector<CropRect>& boxes() const { return m_boxes; }
  // The rows the boxes span; none when empty.
  std::optional<RowSpan> rows() const;

 private:
  std::vector<CropRect> m_boxes;
};

// The area of the crop that the display's rectangles touch, in crop pixels.
DirtyArea dirty_area(const std::vector<DirtyRect>& rects, const CropRect& crop);

// What one wait on the display brought.
struct DisplayUpdate {
  enum class Kind { Timeout, Frame, Lost, Failed };
  Kind kind = Kind::Timeout;
  // Frame: the picture changed. width × height is the display's image size.
  bool image_changed = false;
  uint32_t width = 0;
  uint32_t height = 0;
  // The display's own time of the change in counter ticks; 0 when it has none.
  int64_t present_time = 0;
  // When the screen showed the first and the last of the changes this update brings, in counter ticks;
  // 0 when the display does not say.
  int64_t changes_from = 0;
  int64_t changes_to = 0;
  // The changed rectangles; none means every row.
  std::optional<std::vector<DirtyRect>> dirty;
  // Frame: the pointer moved or changed its image. Position is the image's top-left in display pixels.
  bool pointer_updated = false;
  int32_t pointer_x = 0;
  int32_t pointer_y = 0;
  bool pointer_visible = false;
  std::optional<PointerShape> shape;
  // Failed: the error text.
  std::string error;
};

// The display the loop captures; used only on the capture thread. The source keeps the persistent CPU
// image of the cropped area; the loop has it refresh the changed areas when a frame is emitted, so the
// display server copies each pixel once per emitted frame however often it changes in between.
class DisplaySource {
 public:
  virtual ~DisplaySource() = default;
  // Waits at most timeout_ms for a change. cursor says whether pointer updates are wanted.
  virtual DisplayUpdate wait(uint32_t timeout_ms, bool cursor) = 0;
  // Replaces the image by a zero-filled one of crop.w × crop.h.
  virtual mirel_platform::Status reset_image(const CropRect& crop) = 0;
  // Copies rows [first, end) of the crop from the display into the image (none: no rows) and gives the
  // image: crop.w × crop.h BGRA pixels, tightly packed.
  virtual mirel_platform::Result<const uint8_t*> read_image(const CropRect& crop, std::optional<RowSpan> rows) = 0;
  // The same picture as a frame's pixels: `changed` changed since the last read. The caller then draws
  // over the box `drawn` of the buffer. The default copies read_image's picture of the changed rows; a
  // source may lend a buffer of its own instead.
  virtual mirel_platform::Result<PixelBuffer> read_frame(const CropRect& crop, const DirtyArea& changed,
                                                         std::optional<CropRect> drawn);
  // Drops the connection to the display after it was lost and opens it again at once.
  virtual mirel_platform::Status reopen() = 0;
  virtual void close() = 0;
};

class CaptureClock {
 public:
  virtual ~CaptureClock() = default;
  virtual int64_t now() = 0;
  virtual int64_t frequency() = 0;
  virtual void sleep_ms(uint32_t ms) = 0;
};

// The process clock: the performance counter and a real sleep.
CaptureClock& system_capture_clock();

struct LoopSettings {
  std::optional<CaptureRegion> region;
  uint32_t fps = 0;
  bool cursor = true;
};

// Runs until stop is set (no error), the receiver is gone (no error) or the region does not fit the
// display (its error).
mirel_platform::Status duplication_loop(DisplaySource& source, CaptureClock& clock, const LoopSettings& settings,
                                        const std::atomic<bool>& stop, FrameSender& frames, DeliveryCounts& counts);

}  // namespace mirel_capture
