#include "tarno_lib/windows/window_modes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tarno_lib {
namespace {

constexpr ScreenRect kDisplay{0, 0, 1920, 1080};
constexpr int32_t kW = 384, kH = 300, kM = 24;
constexpr ScreenPoint kBottomRight{1920 - 24 - 384, 1080 - 24 - 300};
constexpr ScreenPoint kBottomLeft{24, 1080 - 24 - 300};
constexpr ScreenPoint kTopRight{1920 - 24 - 384, 24};

TEST(WindowModes, LogicalToPhysicalTruncatesAndSaturates) {
  EXPECT_EQ(to_physical(384, 1.5), 576);
  EXPECT_EQ(to_physical(24, 1.25), 30);
  EXPECT_EQ(to_physical(-10.7, 1), -10);
  EXPECT_EQ(to_physical(1e12, 2), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(to_physical(-1e12, 2), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(to_physical(std::nan(""), 2), 0);
}

TEST(WindowModes, StopBarTakesTheFirstCornerClearOfTheCapture) {
  struct Case {
    const char* what;
    std::optional<ScreenRect> avoid;
    std::optional<ScreenPoint> at;
  } cases[] = {
      {"whole display take", std::nullopt, kBottomRight},
      {"region in the top-left", ScreenRect{100, 100, 400, 300}, kBottomRight},
      {"bottom-right, right half", ScreenRect{1200, 600, 600, 400}, kBottomLeft},
      {"whole bottom, not the top", ScreenRect{0, 500, 1920, 580}, kTopRight},
      {"whole display", ScreenRect{0, 0, 1920, 1080}, std::nullopt},
      // The bar's left edge is at 1512: a region ending 16 pixels before it does not collide.
      {"16 pixels from the bar", ScreenRect{1000, 700, 1512 - 16 - 1000, 300}, kBottomRight},
      {"15 pixels from the bar", ScreenRect{1000, 700, 1512 - 15 - 1000, 300}, kBottomLeft},
  };
  for (const Case& c : cases) EXPECT_EQ(place_stop_bar(kDisplay, kW, kH, kM, c.avoid), c.at) << c.what;
  // A display placed away from the origin.
  EXPECT_EQ(place_stop_bar({-1920, 100, 1920, 1080}, kW, kH, kM, std::nullopt),
            (ScreenPoint{-24 - 384, 100 + 1080 - 24 - 300}));
}

TEST(WindowModes, StopBarKeepsClearOfTheTeleprompterAtEitherPanelSize) {
  const ScreenRect prompter{1476, 260, 420, 560};  // where it opens on this display
  struct Case {
    const char* what;
    std::optional<ScreenRect> capture;
    ScreenRect beside;
    std::optional<ScreenPoint> at;
  } cases[] = {
      {"where it opens", std::nullopt, prompter, kBottomLeft},
      // Clear of the small bar; the large panel would grow over it.
      {"moved left and down", std::nullopt, {1000, 300, 420, 560}, kBottomLeft},
      {"on another display", std::nullopt, {2000, 260, 420, 560}, kBottomRight},
      {"beside a region at the bottom right", ScreenRect{1200, 600, 600, 400}, {24, 260, 420, 560}, kTopRight},
      // No corner clears both: the capture is kept clear first.
      {"over the whole display", ScreenRect{1200, 600, 600, 400}, kDisplay, kBottomLeft},
      {"over the whole display, no region", std::nullopt, kDisplay, kBottomRight},
      {"region over the whole display", kDisplay, {24, 260, 420, 560}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(place_stop_bar(kDisplay, kW, kH, kM, c.capture, KeepClear{c.beside, 560, 420}), c.at) << c.what;
  }
}

TEST(WindowModes, PanelKeepsItsNearerEdgesAndStaysOnTheDisplay) {
  struct Case {
    const char* what;
    ScreenRect window;
    int32_t w, h;
    ScreenPoint at;
  } cases[] = {
      {"at the right edge grows leftwards",
       {1920 - 24 - 384, 1080 - 24 - 300, 384, 300},
       560,
       420,
       {1920 - 24 - 560, 1080 - 24 - 420}},
      {"at the left edge keeps its left", {24, 24, 384, 300}, 560, 420, {24, 24}},
      {"exactly centred keeps left and top", {768, 390, 384, 300}, 560, 420, {768, 390}},
      {"sticking out is pushed back", {1700, 950, 300, 150}, 560, 420, {1920 - 560, 1080 - 420}},
      {"shrinking at the bottom-right", {1336, 636, 560, 420}, 384, 300, {1336 + 560 - 384, 636 + 420 - 300}},
      {"larger than the display", {0, 0, 100, 100}, 3000, 2000, {0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(resized_panel_position(kDisplay, c.window, c.w, c.h), c.at) << c.what;
}

TEST(WindowModes, MainWindowIsInTheWayUnlessTheGrownRegionLiesApart) {
  const ScreenRect main{1000, 100, 800, 600};
  struct Case {
    const char* what;
    std::optional<ScreenRect> region;
    std::optional<ScreenRect> main_rect;
    bool in_the_way;
  } cases[] = {
      {"no region", std::nullopt, main, true},
      {"unknown main rectangle", ScreenRect{0, 0, 100, 100}, std::nullopt, true},
      {"far apart", ScreenRect{0, 0, 500, 500}, main, false},
      {"16 pixels apart", ScreenRect{0, 0, 1000 - 16, 500}, main, false},
      {"within 16 pixels of its edge", ScreenRect{0, 0, 1000 - 15, 500}, main, true},
      {"covering it", ScreenRect{0, 0, 1920, 1080}, main, true},
      {"below it, 16 apart", ScreenRect{1000, 716, 100, 100}, main, false},
  };
  for (const Case& c : cases) EXPECT_EQ(main_window_in_the_way(c.region, c.main_rect), c.in_the_way) << c.what;
}

}  // namespace
}  // namespace tarno_lib
