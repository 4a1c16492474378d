#pragma once
// A private temp folder of its own (through XDG_CACHE_HOME) and hand-made take folders in it.

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "mirel_project/project_file.h"
#include "mirel_testing/support.h"
#include "tarno_lib/frame_store/frame_store.h"
#include "tarno_lib/frame_store/frame_store_writer.h"
#include "tarno_lib/frame_store/test_frames.h"
#include "tarno_lib/session/recovery.h"

namespace tarno_lib::session::testing {

namespace fs = std::filesystem;

struct StorageFolders {
  mirel_testing::TempDir root;
  mirel_testing::ScopedEnv cache{"XDG_CACHE_HOME", (root / "cache").string()};
  fs::path recovery = *private_recovery_dir();
};

// A frame store whose frame i is pattern_frame(w, h, i / 3, times[i]): runs of repeats, deltas and keys.
inline std::vector<mirel_capture::CapturedFrame> write_frames(const fs::path& folder, const std::vector<int64_t>& times,
                                                              uint32_t width = 32, uint32_t height = 24) {
  std::vector<mirel_capture::CapturedFrame> frames;
  auto writer = frame_store::create(folder);
  EXPECT_TRUE(writer) << writer.error();
  for (size_t i = 0; i < times.size(); ++i) {
    frames.push_back(frame_store::testing::pattern_frame(width, height, uint32_t(i / 3), times[i]));
    EXPECT_TRUE(frame_store::append_frame(*writer, frames.back()));
  }
  EXPECT_TRUE(frame_store::finish(std::move(*writer)));
  return frames;
}

// A take folder with a project and frames at the given ticks.
inline fs::path write_take(const fs::path& folder, const mirel_project::Project& project,
                           const std::vector<int64_t>& times) {
  write_frames(folder, times);
  EXPECT_TRUE(mirel_project::save_project_file(folder / "project.json", project));
  return folder;
}

}  // namespace tarno_lib::session::testing
