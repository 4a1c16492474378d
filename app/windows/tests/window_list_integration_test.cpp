// The lists against a real X server: windows made here with their properties, and two monitors.

#include <cstdlib>
#include <string>

#include "mirel_testing/services.h"
#include "tarno_lib/windows/window_list.h"

#include "mirel_platform/xlib.h"

#include <X11/Xatom.h>

namespace {

struct TestWindows {
  mirel_platform::x11::XDisplay owner = mirel_platform::x11::open_display().value_or(nullptr);
  Display* display = owner.get();
  Window make(const std::string& title, int w, int h, const char* type = nullptr, bool decorated = true) {
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 10, 10, w, h, 0, 0, 0);
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False),
                    XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
    if (type) {
      Atom value = XInternAtom(display, type, False);
      XChangeProperty(display, window, XInternAtom(display, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(&value), 1);
    }
    if (!decorated) {
      const Atom motif = XInternAtom(display, "_MOTIF_WM_HINTS", False);
      long hints[5] = {2, 0, 0, 0, 0};
      XChangeProperty(display, window, motif, motif, 32, PropModeReplace, reinterpret_cast<unsigned char*>(hints), 5);
    }
    XMapWindow(display, window);
    return window;
  }
};

bool listed(const std::vector<tarno_lib::WindowEntry>& entries, Window window) {
  for (const auto& e : entries) {
    if (e.hwnd == static_cast<int64_t>(window)) return true;
  }
  return false;
}

}  // namespace

TEST(WindowListX11, OnlyTitledNormalWindowsOfAtLeast200By150AreListed) {
  MIREL_REQUIRE_TEST_SERVICES();
  TestWindows x;
  ASSERT_NE(x.display, nullptr);
  const Window editor = x.make("Editor \xc3\xa9", 640, 480);
  const Window small = x.make("Small", 199, 150);
  const Window exact = x.make("Exact", 200, 150);
  const Window tool = x.make("Palette", 400, 400, "_NET_WM_WINDOW_TYPE_UTILITY");
  const Window bare = x.make("Bare", 400, 400, nullptr, false);
  const Window untitled = x.make("", 400, 400);
  XSync(x.display, False);

  const auto entries = tarno_lib::enumerate_windows();
  EXPECT_TRUE(listed(entries, editor));
  EXPECT_TRUE(listed(entries, exact));
  EXPECT_FALSE(listed(entries, small));
  EXPECT_FALSE(listed(entries, tool));
  EXPECT_FALSE(listed(entries, bare));
  EXPECT_FALSE(listed(entries, untitled));
  for (const auto& e : entries) {
    if (e.hwnd == static_cast<int64_t>(editor)) {
      EXPECT_EQ(e.title, "Editor \xc3\xa9");
      EXPECT_EQ(e.width, 640u);
      EXPECT_EQ(e.height, 480u);
    }
  }
}

TEST(WindowListX11, TwoMonitorsAreNumberedFromOne) {
  MIREL_REQUIRE_TEST_SERVICES();
  // Split the one Xvfb screen into two monitors, then put it back.
  ASSERT_EQ(std::system("xrandr --setmonitor LEFT 960/254x1080/286+0+0 none >/dev/null 2>&1 && "
                        "xrandr --setmonitor RIGHT 960/254x1080/286+960+0 none >/dev/null 2>&1"),
            0);
  const auto displays = tarno_lib::enumerate_displays();
  std::system("xrandr --delmonitor LEFT >/dev/null 2>&1; xrandr --delmonitor RIGHT >/dev/null 2>&1");
  ASSERT_GE(displays.size(), 2u);
  bool left = false, right = false;
  for (size_t i = 0; i < displays.size(); ++i) {
    EXPECT_EQ(displays[i].index, i + 1);
    if (displays[i].name == "LEFT") left = displays[i].x == 0 && displays[i].width == 960 && displays[i].height == 1080;
    if (displays[i].name == "RIGHT") right = displays[i].x == 960 && displays[i].width == 960;
  }
  EXPECT_TRUE(left);
  EXPECT_TRUE(right);
}
