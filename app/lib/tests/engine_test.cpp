#include "tarno_lib/engine.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "tarno_lib/managed_state.h"

namespace tarno_lib {
namespace {

TEST(Engine, ReadersSeeStartingOrTheWholeContent) {
  Engine engine;
  std::atomic<bool> go{false};
  std::atomic<int> torn{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 8; ++i) {
    readers.emplace_back([&] {
      while (!go) {
      }
      for (int n = 0; n < 20000; ++n) {
        auto r = engine.ready();
        if (r ? *r == nullptr
              : (r.error() != "engine-starting" && r.error() != "engine failed to start: " + std::string(200, 'x')))
          ++torn;
      }
    });
  }
  go = true;
  engine.fill(std::string(200, 'x'));
  for (auto& t : readers) t.join();
  EXPECT_EQ(torn.load(), 0);
}

TEST(ManagedState, CaptureRectAddsTheOriginAndStopsReleaseThreads) {
  BorderState border;
  EXPECT_FALSE(border.capture_rect());
  border.set_origin({1920, -40});
  border.set_rect(RegionRect{10, 20, 300, 200});
  EXPECT_EQ(border.capture_rect(), (RegionRect{1930, -20, 300, 200}));

  std::atomic<bool> quit{false};
  auto thread = mirel_platform::spawn_thread("border", [&] {
    while (!quit) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  ASSERT_TRUE(thread);
  border.set_thread(BorderThread{std::move(*thread), 0, [&] { quit = true; }});
  border.stop();
  EXPECT_TRUE(quit);
  EXPECT_FALSE(border.running());
  border.stop();  // nothing running: no effect

  HotkeyState hotkey;
  auto flag = std::make_shared<std::atomic<bool>>(false);
  hotkey.set(StopHandle(flag));
  EXPECT_FALSE(flag->load());
  hotkey.stop();
  EXPECT_TRUE(flag->load());
  EXPECT_FALSE(hotkey.running());
}

}  // namespace
}  // namespace tarno_lib
