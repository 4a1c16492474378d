#pragma once
// The root window's children in stacking order, as the X server's structure events describe them, and
// the plan that paints the area of the excluded ones from the windows around them. No X calls: the
// tracker in top_level_windows.h feeds it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "mirel_capture/duplication_loop.h"

namespace mirel_capture {

using RootRect = DirtyRect;  // in root-window pixels

std::optional<RootRect> intersect(const RootRect& a, const RootRect& b);
bool contains(const RootRect& outer, const RootRect& inner);
// What is left of `from` outside every hole, as rectangles that do not overlap.
std::vector<RootRect> subtract(const RootRect& from, const std::vector<RootRect>& holes);

struct StackedWindow {
  uint32_t id = 0;
  RootRect rect;  // the outer rectangle, border included
  uint16_t border = 0;
  bool viewable = false;
  // Drawn by the server (InputOutput), with its attributes read.
  bool drawable = false;
  // Hides what lies below it wherever it lies; false for a window blended over what is below.
  bool opaque = true;
  bool excluded = false;
  // Parts of the window's own picture not drawn yet since it was redirected (the server fills them with
  // whatever the screen showed there), relative to the rectangle's top-left: painted as what lies below.
  std::vector<RootRect> unpainted;
};

// One step of painting an area: the root's background, or a window's own picture.
struct PaintStep {
  enum class Source { background, window };
  Source source = Source::background;
  uint32_t window = 0;
  RootRect area;
  bool operator==(const PaintStep&) const = default;
};

class WindowStack {
 public:
  // Bottom to top, as the server lists them.
  void reset(std::vector<StackedWindow> bottom_to_top);
  const std::vector<StackedWindow>& windows() const { return m_windows; }
  StackedWindow* find(uint32_t id);

  // A new child of the root goes on top; one already known is moved there.
  StackedWindow& add_on_top(const StackedWindow& window);
  void remove(uint32_t id);
  // Right above sibling, or at the bottom for sibling 0 or one not known.
  void place_above(uint32_t id, uint32_t sibling);
  void place_on_top(uint32_t id);
  void place_at_bottom(uint32_t id);

  std::vector<StackedWindow>& windows() { return m_windows; }

  // The rectangles of the viewable excluded windows.
  std::vector<RootRect> excluded_rects() const;
  // The rectangles of every excluded window, shown or not.
  std::vector<RootRect> marked_rects() const;

  // Whether every part of a plan starts with the background.
  enum class Guard { when_uncovered, always };

  // What paints the parts of `boxes` that lie in `excluded`, bottom to top: each viewable, drawable, not
  // excluded window over a part (less its unpainted parts), from the highest one that covers it whole up,
  // on the background where none does. With Guard::always every part starts with the background, so that a window that
  // cannot be painted shows the background there, never the excluded window.
  std::vector<PaintStep> plan(const std::vector<RootRect>& boxes, const std::vector<RootRect>& excluded,
                              Guard guard = Guard::when_uncovered) const;

 private:
  std::vector<StackedWindow> m_windows;  // bottom to top
};

}  // namespace mirel_capture
