#include "window_stack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace mirel_capture {
namespace {

using Source = PaintStep::Source;

StackedWindow shown(uint32_t id, RootRect rect, bool excluded = false) {
  StackedWindow w;
  w.id = id;
  w.rect = rect;
  w.viewable = true;
  w.drawable = true;
  w.excluded = excluded;
  return w;
}

std::vector<uint32_t> order(const WindowStack& stack) {
  std::vector<uint32_t> ids;
  for (const StackedWindow& w : stack.windows()) ids.push_back(w.id);
  return ids;
}

TEST(WindowStack, RestacksAsTheServerReportsIt) {
  WindowStack stack;
  stack.reset({shown(1, {}), shown(2, {}), shown(3, {})});
  stack.place_above(1, 3);  // raised over 3
  EXPECT_EQ(order(stack), (std::vector<uint32_t>{2, 3, 1}));
  stack.place_above(1, 0);  // no sibling: the bottom
  EXPECT_EQ(order(stack), (std::vector<uint32_t>{1, 2, 3}));
  stack.place_above(3, 1);
  EXPECT_EQ(order(stack), (std::vector<uint32_t>{1, 3, 2}));
  stack.place_above(2, 99);  // a sibling not known counts as the bottom
  EXPECT_EQ(order(stack), (std::vector<uint32_t>{2, 1, 3}));
  stack.place_on_top(2);
  stack.place_at_bottom(3);
  EXPECT_EQ(order(stack), (std::vector<uint32_t>{3, 1, 2}));
  stack.add_on_top(shown(1, {5, 5, 5, 5}));  // known already: moved, not doubled
  stack.add_on_top(shown(4, {}));
  stack.remove(3);
  EXPECT_EQ(order(stack), (std::vector<uint32_t>{2, 1, 4}));
  EXPECT_EQ(stack.find(1)->rect, (RootRect{5, 5, 5, 5}));
  EXPECT_EQ(stack.find(3), nullptr);
}

TEST(WindowStack, PaintsAnExcludedWindowsPartsFromTheWindowsAroundIt) {
  const RootRect panel{100, 100, 50, 40};
  const StackedWindow desktop = shown(1, {0, 0, 1000, 1000});
  const StackedWindow half = shown(2, {0, 0, 120, 1000});    // covers the panel's left 20 columns
  const StackedWindow above = shown(3, {140, 90, 100, 20});  // a tooltip over the panel's top right
  StackedWindow blended = shown(4, {0, 0, 1000, 1000});
  blended.opaque = false;
  StackedWindow hidden = shown(5, {0, 0, 1000, 1000});
  hidden.viewable = false;
  StackedWindow input_only = shown(6, {0, 0, 1000, 1000});
  input_only.drawable = false;
  const StackedWindow teleprompter = shown(7, {130, 110, 200, 200}, true);
  StackedWindow fresh = shown(10, {50, 50, 1000, 1000});  // redirected with the panel's left 20 columns hidden
  fresh.unpainted = {{50, 50, 20, 40}};
  StackedWindow blank = shown(11, {0, 0, 1000, 1000});
  blank.unpainted = {{0, 0, 1000, 1000}};
  auto bg = [](RootRect a) { return PaintStep{Source::background, 0, a}; };
  auto from = [](uint32_t id, RootRect a) { return PaintStep{Source::window, id, a}; };
  using Guard = WindowStack::Guard;
  struct Case {
    const char* what;
    std::vector<StackedWindow> stack;  // bottom to top; the panel is id 9
    std::vector<RootRect> boxes;
    Guard guard;
    std::vector<PaintStep> steps;
  } cases[] = {
      {"a box apart from the panel", {desktop, shown(9, panel, true)}, {{400, 400, 10, 10}}, Guard::always, {}},
      {"a covering window below hides what is under it",
       {shown(8, {0, 0, 1000, 1000}), desktop, shown(9, panel, true)},
       {{0, 0, 1000, 1000}},
       Guard::when_uncovered,
       {from(1, panel)}},
      {"on the background first when guarded",
       {desktop, shown(9, panel, true)},
       {panel},
       Guard::always,
       {bg(panel), from(1, panel)}},
      {"only the box's part of the panel",
       {desktop, shown(9, panel, true)},
       {{90, 120, 20, 100}},
       Guard::when_uncovered,
       {from(1, {100, 120, 10, 20})}},
      {"a partial window and one above the panel, in stacking order",
       {half, shown(9, panel, true), above},
       {panel},
       Guard::when_uncovered,
       {bg(panel), from(2, {100, 100, 20, 40}), from(3, {140, 100, 10, 10})}},
      {"a blended window does not hide the one below",
       {desktop, blended, shown(9, panel, true)},
       {panel},
       Guard::when_uncovered,
       {from(1, panel), from(4, panel)}},
      {"a window's unpainted part shows what lies below it",
       {desktop, fresh, shown(9, panel, true)},
       {panel},
       Guard::when_uncovered,
       {from(1, panel), from(10, {120, 100, 30, 40})}},
      {"a window unpainted over all of the panel leaves the background",
       {blank, shown(9, panel, true)},
       {panel},
       Guard::when_uncovered,
       {bg(panel)}},
      {"hidden, input-only and other excluded windows are not painted",
       {hidden, input_only, teleprompter, shown(9, panel, true)},
       {panel},
       Guard::when_uncovered,
       {bg(panel)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WindowStack stack;
    stack.reset(c.stack);
    EXPECT_EQ(stack.plan(c.boxes, {panel}, c.guard), c.steps);
  }
}

// The pieces left cover exactly the pixels outside the holes, each once.
TEST(WindowStack, SubtractLeavesThePixelsOutsideTheHoles) {
  struct Case {
    const char* what;
    RootRect from;
    std::vector<RootRect> holes;
    size_t pieces;
  } cases[] = {
      {"apart", {0, 0, 10, 10}, {{20, 20, 5, 5}}, 1},
      {"in the middle", {0, 0, 10, 10}, {{3, 3, 4, 4}}, 4},
      {"over an edge", {0, 0, 10, 10}, {{5, -5, 20, 20}}, 1},
      {"all of it", {2, 2, 4, 4}, {{0, 0, 10, 10}}, 0},
      {"two holes that overlap", {0, 0, 20, 10}, {{2, 2, 8, 6}, {6, 0, 8, 10}}, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<RootRect> left = subtract(c.from, c.holes);
    EXPECT_EQ(left.size(), c.pieces);
    for (int32_t y = c.from.y - 1; y <= c.from.y + c.from.h; ++y) {
      for (int32_t x = c.from.x - 1; x <= c.from.x + c.from.w; ++x) {
        const RootRect px{x, y, 1, 1};
        const bool wanted = contains(c.from, px) && std::none_of(c.holes.begin(), c.holes.end(),
                                                                 [&](const RootRect& h) { return contains(h, px); });
        const auto covering =
            std::count_if(left.begin(), left.end(), [&](const RootRect& r) { return contains(r, px); });
        ASSERT_EQ(covering, wanted ? 1 : 0) << x << "," << y;
      }
    }
  }
}

TEST(WindowStack, ExcludedRectsAreTheShownExcludedWindows) {
  WindowStack stack;
  StackedWindow minimised = shown(3, {0, 0, 9, 9}, true);
  minimised.viewable = false;
  stack.reset({shown(1, {1, 1, 1, 1}, true), shown(2, {2, 2, 2, 2}), minimised});
  EXPECT_EQ(stack.excluded_rects(), (std::vector<RootRect>{{1, 1, 1, 1}}));
}

}  // namespace
}  // namespace mirel_capture
