#include "window_stack.h"

#include <algorithm>

namespace mirel_capture {

std::optional<RootRect> intersect(const RootRect& a, const RootRect& b) {
  const int64_t x0 = std::max<int64_t>(a.x, b.x), y0 = std::max<int64_t>(a.y, b.y);
  const int64_t x1 = std::min<int64_t>(int64_t{a.x} + a.w, int64_t{b.x} + b.w);
  const int64_t y1 = std::min<int64_t>(int64_t{a.y} + a.h, int64_t{b.y} + b.h);
  if (x1 <= x0 || y1 <= y0) return std::nullopt;
  return RootRect{int32_t(x0), int32_t(y0), int32_t(x1 - x0), int32_t(y1 - y0)};
}

bool contains(const RootRect& outer, const RootRect& inner) {
  return inner.x >= outer.x && inner.y >= outer.y && int64_t{inner.x} + inner.w <= int64_t{outer.x} + outer.w &&
         int64_t{inner.y} + inner.h <= int64_t{outer.y} + outer.h;
}

std::vector<RootRect> subtract(const RootRect& from, const std::vector<RootRect>& holes) {
  std::vector<RootRect> left{from};
  for (const RootRect& hole : holes) {
    std::vector<RootRect> next;
    for (const RootRect& r : left) {
      const std::optional<RootRect> cut = intersect(r, hole);
      if (!cut) {
        next.push_back(r);
        continue;
      }
      // The bands above and below the cut, then the pieces beside it.
      const int32_t r_bottom = r.y + r.h, cut_bottom = cut->y + cut->h;
      if (cut->y > r.y) next.push_back({r.x, r.y, r.w, cut->y - r.y});
      if (cut_bottom < r_bottom) next.push_back({r.x, cut_bottom, r.w, r_bottom - cut_bottom});
      if (cut->x > r.x) next.push_back({r.x, cut->y, cut->x - r.x, cut->h});
      if (cut->x + cut->w < r.x + r.w) next.push_back({cut->x + cut->w, cut->y, r.x + r.w - cut->x - cut->w, cut->h});
    }
    left = std::move(next);
  }
  return left;
}

void WindowStack::reset(std::vector<StackedWindow> bottom_to_top) { m_windows = std::move(bottom_to_top); }

StackedWindow* WindowStack::find(uint32_t id) {
  auto it = std::find_if(m_windows.begin(), m_windows.end(), [&](const StackedWindow& w) { return w.id == id; });
  return it == m_windows.end() ? nullptr : &*it;
}

StackedWindow& WindowStack::add_on_top(const StackedWindow& window) {
  remove(window.id);
  m_windows.push_back(window);
  return m_windows.back();
}

void WindowStack::remove(uint32_t id) {
  std::erase_if(m_windows, [&](const StackedWindow& w) { return w.id == id; });
}

void WindowStack::place_above(uint32_t id, uint32_t sibling) {
  auto it = std::find_if(m_windows.begin(), m_windows.end(), [&](const StackedWindow& w) { return w.id == id; });
  if (it == m_windows.end()) return;
  const StackedWindow moved = *it;
  m_windows.erase(it);
  auto below =
      std::find_if(m_windows.begin(), m_windows.end(), [&](const StackedWindow& w) { return w.id == sibling; });
  m_windows.insert(sibling == 0 || below == m_windows.end() ? m_windows.begin() : below + 1, moved);
}

void WindowStack::place_on_top(uint32_t id) {
  if (StackedWindow* w = find(id)) add_on_top(StackedWindow(*w));
}

void WindowStack::place_at_bottom(uint32_t id) { place_above(id, 0); }

std::vector<RootRect> WindowStack::excluded_rects() const {
  std::vector<RootRect> rects;
  for (const StackedWindow& w : m_windows) {
    if (w.excluded && w.viewable) rects.push_back(w.rect);
  }
  return rects;
}

std::vector<RootRect> WindowStack::marked_rects() const {
  std::vector<RootRect> rects;
  for (const StackedWindow& w : m_windows) {
    if (w.excluded) rects.push_back(w.rect);
  }
  return rects;
}

std::vector<PaintStep> WindowStack::plan(const std::vector<RootRect>& boxes, const std::vector<RootRect>& excluded,
                                         Guard guard) const {
  std::vector<PaintStep> steps;
  std::vector<size_t> over;  // indices of the windows painted over one part
  std::vector<RootRect> holes;
  auto unpainted_in = [&](const StackedWindow& w, const RootRect& part) {
    holes.clear();
    for (const RootRect& u : w.unpainted) {
      if (auto hole = intersect(RootRect{w.rect.x + u.x, w.rect.y + u.y, u.w, u.h}, part)) holes.push_back(*hole);
    }
    return !holes.empty();
  };
  for (const RootRect& box : boxes) {
    for (const RootRect& hidden : excluded) {
      const std::optional<RootRect> part = intersect(box, hidden);
      if (!part) continue;
      over.clear();
      bool covered = false;
      for (size_t i = 0; i < m_windows.size(); ++i) {
        const StackedWindow& w = m_windows[i];
        if (!w.viewable || !w.drawable || w.excluded || !intersect(w.rect, *part)) continue;
        // A window that covers the part whole hides everything painted before it.
        if (w.opaque && contains(w.rect, *part) && !unpainted_in(w, *part)) {
          over.clear();
          covered = true;
        }
        over.push_back(i);
      }
      if (!covered || guard == Guard::always) steps.push_back({PaintStep::Source::background, 0, *part});
      for (size_t i : over) {
        const StackedWindow& w = m_windows[i];
        const RootRect area = *intersect(w.rect, *part);
        if (!unpainted_in(w, area)) {
          steps.push_back({PaintStep::Source::window, w.id, area});
          continue;
        }
        for (const RootRect& piece : subtract(area, holes)) steps.push_back({PaintStep::Source::window, w.id, piece});
      }
    }
  }
  return steps;
}

}  // namespace mirel_capture
