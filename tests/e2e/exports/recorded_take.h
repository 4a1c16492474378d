#pragma once
// A take as a finished recording leaves it: a frame store and a project file in one folder, and
// the starting of the check executable with it open.

#include <gtest/gtest.h>

#include <functional>

#include <nlohmann/json.hpp>

#include "mirel_project/project_file.h"
#include "support/app_instance.h"
#include "tarno_lib/frame_store/frame_store_writer.h"

namespace e2e {

// BGRA pixels of stored frame i.
using Paint = std::function<void(int i, uint8_t* bgra, uint32_t x, uint32_t y)>;

// `seconds` of a `width` x `height` screen stored at `fps`, and the project of the take.
inline void record_take(const fs::path& dir, uint32_t width, uint32_t height, double seconds, double fps,
                        const Paint& paint, mirel_project::Project project) {
  auto writer = tarno_lib::frame_store::create(dir);
  ASSERT_TRUE(writer) << writer.error();
  for (int i = 0; i < static_cast<int>(seconds * fps); ++i) {
    mirel_capture::CapturedFrame frame;
    frame.width = width;
    frame.height = height;
    frame.timestamp = static_cast<int64_t>(i * 1e9 / fps);
    frame.pixels.resize(size_t{width} * height * 4);
    for (uint32_t y = 0; y < height; ++y)
      for (uint32_t x = 0; x < width; ++x) paint(i, &frame.pixels[(size_t{y} * width + x) * 4], x, y);
    ASSERT_TRUE(tarno_lib::frame_store::append_frame(*writer, std::move(frame)));
  }
  ASSERT_TRUE(tarno_lib::frame_store::finish(std::move(*writer)));
  project.source = {(dir / "frames").string(), width, height, fps, seconds};
  ASSERT_TRUE(mirel_project::save_project_file(dir / "project.json", project));
}

// Starts the check executable with the take in home/take open, running the page's `run` with
// exports into `out`; answers the steps the page sent.
inline nlohmann::json run_check(Instance& app, const mirel_testing::TempDir& home, const std::string& run,
                                const fs::path& out) {
  fs::create_directories(home / "config" / "com.tarno.desktop");
  mirel_testing::write_file(home / "config" / "com.tarno.desktop" / "prefs.json",
                            nlohmann::json{{"check-export-dir", out.string()}, {"check-run", run}}.dump());
  app.set_env("TARNO_CHECK_TAKE", (home / "take").string());
  app.launch(EXPORTS_CHECK_EXE);
  auto line = app.wait_log("page event " + run + "://check: ", 180s);
  if (!line) {
    ADD_FAILURE() << app.log();
    return nlohmann::json::array();
  }
  return nlohmann::json::parse(line->substr(line->find('[')));
}

}  // namespace e2e
