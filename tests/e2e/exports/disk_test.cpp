// Exports through the real executable's page bridge onto a full disk (no file of the process may grow
// past 4 MB) and into folders removed while the exports write: each export answers at the first
// failed write, long before its last frame, and leaves the old file and no partial file behind.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <nlohmann/json.hpp>

#include "mirel_testing/services.h"
#include "mirel_testing/support.h"
#include "recorded_take.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
namespace fs = std::filesystem;

// Removes each folder as soon as an export has written into its partial file there, until `stop`.
void remove_when_written(std::vector<fs::path> folders, const std::atomic<bool>& stop) {
  while (!stop && !folders.empty()) {
    for (auto it = folders.begin(); it != folders.end();) {
      bool writing = false;
      std::error_code ec;
      for (const auto& entry : fs::directory_iterator(*it, ec))
        writing |= entry.path().extension() == ".part" && entry.file_size(ec) > 0;
      if (writing) {
        fs::remove_all(*it, ec);
        it = folders.erase(it);
      } else {
        ++it;
      }
    }
    std::this_thread::sleep_for(2ms);
  }
}

TEST(Disk, ExportsEndAtTheFirstFailedWriteOnAFullDiskAndInARemovedFolder) {
  MIREL_REQUIRE_TEST_SERVICES();
  mirel_testing::TempDir home;
  // 20 s of a 320 x 180 screen of noise, a new picture every 0.1 s: some 15 MB of MP4 at 50 Mbit/s
  // and of GIF, where the disk holds 4 MB.
  e2e::record_take(home / "take", 320, 180, 20, 10,
                   [](int i, uint8_t* p, uint32_t x, uint32_t y) {
                     const uint32_t noise = (x * 7919u + y * 104729u + uint32_t(i) * 15485863u) * 2654435761u;
                     p[0] = uint8_t(noise >> 24), p[1] = uint8_t(noise >> 16), p[2] = uint8_t(noise >> 8), p[3] = 255;
                   },
                   {});
  const auto out = home / "out";
  for (const char* folder : {"full", "gone-mp4", "gone-gif"}) fs::create_directories(out / folder);
  mirel_testing::write_file(out / "full" / "take.mp4", "the previous export");
  mirel_testing::write_file(out / "full" / "take.gif", "the previous export");

  e2e::Instance app(home);
  app.limit_file_size(4'000'000);
  std::atomic<bool> stop{false};
  std::thread remover(remove_when_written, std::vector{out / "gone-mp4", out / "gone-gif"}, std::cref(stop));
  const json steps = e2e::run_check(app, home, "disk", out);
  stop = true;
  remover.join();
  ASSERT_EQ(steps.size(), 9u) << steps.dump() << app.log();
  const auto answer = [&](size_t i) { return steps.at(i).at(1); };

  // 600 MP4 frames (progress out of 601); 200 GIF frames after 48 palette samples (out of 248). The
  // full disk ends each within the frames the encoder holds back after the 4 MB; the removed folder
  // within a frame of its removal, early in the export.
  struct Expected {
    size_t step;
    const char* cause;
    int total;
    int most_done;
  };
  const char* full = R"(#file-not-saved {"cause":"no-space")";
  const char* gone = R"(#file-not-saved {"cause":"folder-gone")";
  for (const Expected& e : {Expected{1, full, 601, 400}, Expected{3, full, 248, 200}, Expected{5, gone, 601, 300},
                            Expected{7, gone, 248, 148}}) {
    SCOPED_TRACE(steps.at(e.step).at(0).get<std::string>());
    ASSERT_TRUE(answer(e.step).contains("error")) << answer(e.step);
    EXPECT_TRUE(answer(e.step)["error"].get<std::string>().starts_with(e.cause)) << answer(e.step);
    // The last progress event, none when the export ended before its first frame was written.
    const json& last = answer(e.step + 1);
    if (!last.is_null()) {
      EXPECT_EQ(last[1], e.total);
      EXPECT_LT(last[0].get<int>(), e.most_done) << last;
    }
  }

  // The old files are as they were, with nothing beside them; the removed folders stay gone.
  EXPECT_EQ(mirel_testing::read_file(out / "full" / "take.mp4"), "the previous export");
  EXPECT_EQ(mirel_testing::read_file(out / "full" / "take.gif"), "the previous export");
  EXPECT_EQ(std::distance(fs::directory_iterator(out / "full"), {}), 2);
  EXPECT_FALSE(fs::exists(out / "gone-mp4"));
  EXPECT_FALSE(fs::exists(out / "gone-gif"));
}

}  // namespace
