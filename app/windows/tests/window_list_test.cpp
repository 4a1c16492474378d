#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "mirel_platform/x11_desktop.h"
#include "tarno_lib/windows/window_list.h"

using mirel_platform::x11::TopLevelWindow;
using namespace tarno_lib;

TEST(WindowList, OnlyCapturableWindowsQualify) {
  TopLevelWindow good;
  good.id = 0x2a00007;
  good.viewable = true;
  good.has_caption = true;
  good.title = "Editor";
  good.size_known = true;
  good.width = 200;
  good.height = 150;
  ASSERT_TRUE(window_entry_for(good).has_value());
  EXPECT_EQ(window_entry_for(good)->hwnd, 0x2a00007);

  struct Case {
    const char* what;
    void (*change)(TopLevelWindow&);
  };
  const Case left_out[] = {
      {"hidden", [](TopLevelWindow& w) { w.viewable = false; }},
      {"tool window", [](TopLevelWindow& w) { w.tool_window = true; }},
      {"no title bar", [](TopLevelWindow& w) { w.has_caption = false; }},
      {"empty title", [](TopLevelWindow& w) { w.title.clear(); }},
      {"cloaked", [](TopLevelWindow& w) { w.cloaked = true; }},
      {"no size", [](TopLevelWindow& w) { w.size_known = false; }},
      {"199 wide", [](TopLevelWindow& w) { w.width = 199; }},
      {"149 high", [](TopLevelWindow& w) { w.height = 149; }},
  };
  for (const Case& c : left_out) {
    TopLevelWindow w = good;
    c.change(w);
    EXPECT_FALSE(window_entry_for(w).has_value()) << c.what;
  }
}

TEST(WindowList, TitleAndNameLimitsCountUtf16Units) {
  EXPECT_EQ(truncate_utf16_units(std::string(300, 'a'), 255), std::string(255, 'a'));
  // 254 units, then a character outside the BMP: only its leading half fits.
  const std::string camera = "\xf0\x9f\x8e\xa5";
  EXPECT_EQ(truncate_utf16_units(std::string(254, 'a') + camera + "b", 255), std::string(254, 'a') + "\xef\xbf\xbd");
  EXPECT_EQ(truncate_utf16_units(std::string(253, 'a') + camera + "b", 255), std::string(253, 'a') + camera);
  EXPECT_EQ(truncate_utf16_units("caf\xc3\xa9", 255), "caf\xc3\xa9");
  // Display names: every surrogate unit on its own becomes U+FFFD; at most 32 units.
  EXPECT_EQ(units_each_to_utf8("HDMI-" + camera, 32), "HDMI-\xef\xbf\xbd\xef\xbf\xbd");
  EXPECT_EQ(units_each_to_utf8(std::string(40, 'x'), 32), std::string(32, 'x'));
}

TEST(WindowList, JsonFormsKeepTheirKeyOrder) {
  EXPECT_EQ(windows_json({{"Editor", 42, 800, 600}}).dump(), R"([{"hwnd":42,"title":"Editor","w":800,"h":600}])");
  const mirel_platform::x11::Monitor monitor{"DP-1", -1920, 0, 1920, -5, true};
  MonitorEntry entry = monitor_entry_for(monitor);
  entry.index = 1;
  EXPECT_EQ(displays_json({entry}).dump(),
            R"([{"name":"DP-1","index":1,"x":-1920,"y":0,"w":1920,"h":0,"primary":true}])");
}
