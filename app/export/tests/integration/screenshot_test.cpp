// Screenshots of the test display and of a window on it, through the real capture.

#include <gtest/gtest.h>

#include "mirel_testing/services.h"
#include "png_url.h"
#include "tarno_lib/export/stills.h"
#include "x11_test_window.h"

namespace tarno_lib::exports {
namespace {

std::array<uint8_t, 4> at(const mirel_encode::RgbaFrame& frame, uint32_t x, uint32_t y) {
  const uint8_t* p = &frame.pixels[(size_t{y} * frame.width + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

TEST(ScreenshotOnTheDisplay, DisplayAndWindowStillsAreOpaquePictures) {
  MIREL_REQUIRE_TEST_SERVICES();
  mirel_capture::testing::TestDisplay display;
  ASSERT_TRUE(display.ok());
  const xcb_window_t window = display.window(120, 90, 200, 150, 0x2080E0);

  auto whole = screenshot(mirel_capture::PrimaryDisplay{});
  ASSERT_TRUE(whole) << whole.error();
  const auto screen = tarno_lib::testing::decode_png_url(*whole);
  ASSERT_GT(screen.width, 320u);
  EXPECT_EQ(at(screen, 220, 165), (std::array<uint8_t, 4>{0x20, 0x80, 0xE0, 255}));

  // The window's own picture: its client area, exactly its size.
  auto own = screenshot(mirel_capture::WindowHandle{static_cast<int64_t>(window)});
  ASSERT_TRUE(own) << own.error();
  const auto still = tarno_lib::testing::decode_png_url(*own);
  EXPECT_EQ((std::pair{still.width, still.height}), (std::pair{200u, 150u}));
  EXPECT_EQ(at(still, 0, 0), (std::array<uint8_t, 4>{0x20, 0x80, 0xE0, 255}));
  EXPECT_EQ(at(still, 199, 149), (std::array<uint8_t, 4>{0x20, 0x80, 0xE0, 255}));

  display.destroy(window);
  auto gone = screenshot(mirel_capture::WindowHandle{static_cast<int64_t>(window)});
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error(), "GetClientRect failed: BadWindow (invalid Window parameter)");
}

}  // namespace
}  // namespace tarno_lib::exports
