#include <gtest/gtest.h>

#include "fake_app.h"
#include "tarno_lib/teleprompter/teleprompter.h"

using namespace tarno_lib::teleprompter;
using mirel_desktop::DisplayInfo;
using tarno_lib::testing::FakeApp;

TEST(Teleprompter, PositionAtTheRightEdgeCentredAndClamped) {
  EXPECT_EQ(position_on(DisplayInfo{1920, 1080, 1}), (std::pair{1476.0, 260.0}));
  EXPECT_EQ(position_on(DisplayInfo{1280, 721, 2}), (std::pair{836.0, 80.5}));  // half pixels stay
  EXPECT_EQ(position_on(DisplayInfo{400, 500, 1}), (std::pair{0.0, 0.0}));
  EXPECT_EQ(position_on(std::nullopt), std::nullopt);
}

TEST(Teleprompter, OpensOnceWithItsSettingsAndBringsItForwardAfter) {
  FakeApp app;
  ASSERT_TRUE(open_teleprompter(app).has_value());
  const auto& config = *app.windows.at("teleprompter")->built_from;
  EXPECT_EQ(config.page, "teleprompter.html");
  EXPECT_EQ(config.title, "Teleprompter");
  EXPECT_EQ(config.width, 420);
  EXPECT_EQ(config.height, 560);
  EXPECT_EQ(config.min_width, 280);
  EXPECT_EQ(config.min_height, 240);
  EXPECT_TRUE(config.resizable);
  EXPECT_FALSE(config.decorations);
  EXPECT_TRUE(config.always_on_top);
  EXPECT_TRUE(config.skip_taskbar);
  EXPECT_EQ(config.x, 1476.0);
  EXPECT_EQ(config.y, 260.0);

  app.log.clear();
  ASSERT_TRUE(open_teleprompter(app).has_value());
  EXPECT_EQ(app.log,
            (std::vector<std::string>{"teleprompter.unminimize", "teleprompter.show", "teleprompter.set_focus"}));

  app.log.clear();
  ASSERT_TRUE(close_teleprompter(app).has_value());
  EXPECT_EQ(app.log, std::vector<std::string>{"teleprompter.close"});
}

TEST(Teleprompter, FailuresAnswerTheLayersText) {
  FakeApp app;
  app.display.reset();
  app.create_error = "cannot build window";
  auto built = open_teleprompter(app);
  ASSERT_FALSE(built.has_value());
  EXPECT_EQ(built.error(), "cannot build window");

  app.create_error.reset();
  ASSERT_TRUE(close_teleprompter(app).has_value());  // nothing to close
}
