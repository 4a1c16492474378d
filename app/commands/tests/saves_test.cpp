// Saving the captions as SRT where the file cannot be written: a full disk, a read-only folder, a
// read-only file, a folder that is gone. The file that was there stays byte for byte, a new name
// leaves nothing behind, and the answer names the file and the cause for the page.

#include <gtest/gtest.h>
#include <mirel_testing/file_size_limit.h>
#include <mirel_testing/support.h>

#include <functional>
#include <optional>

#include "../../export/tests/read_only_folder.h"
#include "command_fixture.h"
#include "tarno_lib/engine/testing/test_engine.h"

namespace tarno_lib::commands {
namespace {

namespace fs = std::filesystem;
using mirel_testing::read_file;
using mirel_testing::write_file;
using nlohmann::json;
using tarno_lib::testing::ReadOnlyFolder;

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& entry : fs::directory_iterator(dir)) out.push_back(entry.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

std::string not_saved(const char* cause, const fs::path& path) {
  return "#file-not-saved " + json({{"cause", cause}, {"path", path.string()}}).dump();
}

class Saves : public ::testing::Test, public testing::CommandApp {
 protected:
  void SetUp() override {
    engine->fill(core);
    mirel_project::Project p;
    p.source = {"/takes/t/frames", 1920, 1080, 30.0, 10.0};
    p.captions = {{1, "Open the menu and pick save, then the project is stored.", {1, 4}, std::nullopt}};
    tarno_lib::testing::open_take(*core, std::move(p));
    fs::create_directories(out);
  }
  testing::Answered save(const fs::path& path) { return call("export_srt", {{"path", path.string()}}); }

  mirel_testing::TempDir dir;
  fs::path out = dir / "out";
  std::shared_ptr<EngineCore> core = tarno_lib::testing::test_engine();
};

TEST_F(Saves, AFailedSrtSaveKeepsTheOldFileAndNamesTheCause) {
  const std::string old = "1\n00:00:00,000 --> 00:00:01,000\nthe user's own captions\n\n";
  struct Case {
    const char* what;
    fs::path path;
    bool existing;
    const char* cause;
    std::function<void(std::optional<ReadOnlyFolder>&, std::optional<mirel_testing::FileSizeLimit>&)> make;
  };
  const fs::path gone = dir / "gone";
  const Case cases[] = {
      {"full disk", out / "talk.srt", true, "no-space", [](auto&, auto& full) { full.emplace(40); }},
      {"full disk, new name", out / "new.srt", false, "no-space", [](auto&, auto& full) { full.emplace(40); }},
      {"read-only folder", out / "talk.srt", true, "no-permission",
       [this](auto& read_only, auto&) { read_only.emplace(out); }},
      {"read-only file", out / "talk.srt", true, "read-only-file",
       [this](auto& read_only, auto&) { read_only.emplace(out / "talk.srt"); }},
      {"folder gone", gone / "talk.srt", false, "folder-gone", [](auto&, auto&) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(out);
    fs::create_directories(out);
    if (c.existing) write_file(c.path, old);
    std::optional<ReadOnlyFolder> read_only;
    std::optional<mirel_testing::FileSizeLimit> full;
    c.make(read_only, full);
    ASSERT_TRUE((!read_only || read_only->active()) && (!full || full->active()));
    const auto got = save(c.path);
    full.reset();
    read_only.reset();
    EXPECT_EQ(got.error(), not_saved(c.cause, c.path));
    if (c.existing) {
      EXPECT_EQ(read_file(c.path), old);
      EXPECT_EQ(names_in(out), std::vector<std::string>{"talk.srt"});
    } else {
      EXPECT_FALSE(fs::exists(c.path));
      EXPECT_TRUE(names_in(out).empty());
    }
  }

  // With room again the save replaces the file and leaves nothing else beside it.
  ASSERT_EQ(save(out / "talk.srt").text(), "null");
  EXPECT_EQ(read_file(out / "talk.srt"),
            "1\n00:00:01,000 --> 00:00:04,000\nOpen the menu and pick save, then the project is stored.\n\n");
  EXPECT_EQ(names_in(out), std::vector<std::string>{"talk.srt"});
  // A failure whose cause is none of these keeps its own text: a folder stands at the path.
  EXPECT_TRUE(save(out).error().starts_with("couldn't save the captions: ")) << save(out).error();
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"out"});
}

}  // namespace
}  // namespace tarno_lib::commands
