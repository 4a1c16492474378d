#include <mutex>

#include <gtest/gtest.h>

#include "mirel_platform/log.h"
#include "mirel_testing/support.h"
#include "tarno_lib/prefs/prefs.h"

using namespace tarno_lib::prefs;
using mirel_platform::Result;
using mirel_platform::Status;
using mirel_testing::read_file;
using mirel_testing::TempDir;
using mirel_testing::write_file;
namespace mlog = mirel_platform::log;

namespace {

struct FakeStore final : mirel_platform::CredentialStore {
  std::map<std::string, std::string> entries;
  bool fail_reads = false;
  bool fail_writes = false;
  Result<std::optional<std::string>> read(std::string_view app, std::string_view key) override {
    if (fail_reads) return mirel_platform::fail_text("no secret service");
    auto it = entries.find(std::string(app) + "/" + std::string(key));
    if (it == entries.end()) return std::optional<std::string>{};
    return std::optional<std::string>(it->second);
  }
  Status write(std::string_view app, std::string_view key, std::string_view text) override {
    if (fail_writes) return mirel_platform::fail_text("no secret service");
    entries[std::string(app) + "/" + std::string(key)] = text;
    return {};
  }
};

// Collects the WARN events of every test in this process.
struct Warnings final : mlog::Subscriber {
  std::mutex mutex;
  std::vector<std::string> lines;
  bool enabled(mlog::Level, std::string_view) const override { return true; }
  mlog::Level max_level() const override { return mlog::Level::Trace; }
  void event(const mlog::Event& e) override {
    std::lock_guard lock(mutex);
    lines.push_back(std::string(e.target) + ": " + e.message);
  }
  static Warnings& get() {
    static Warnings* w = [] {
      auto owned = std::make_unique<Warnings>();
      Warnings* raw = owned.get();
      mlog::install(std::move(owned));
      return raw;
    }();
    return *w;
  }
  std::vector<std::string> take() {
    std::lock_guard lock(mutex);
    return std::exchange(lines, {});
  }
};

struct PrefsTest : testing::Test {
  TempDir dir;
  FakeStore store;
  std::filesystem::path file = dir / "cfg" / "com.tarno.desktop" / "prefs.json";
  Prefs prefs{file, store};
  void SetUp() override { Warnings::get().take(); }
};

}  // namespace

TEST_F(PrefsTest, WrittenFormOrderAndEscaping) {
  EXPECT_EQ(prefs.get_pref("seen_welcome"), std::nullopt);
  prefs.set_pref("seen_welcome", "1");
  EXPECT_EQ(read_file(file), "{\n  \"seen_welcome\": \"1\"\n}");
  // Private to the user, like everything under the program's folders.
  EXPECT_EQ(mirel_testing::file_mode(file), 0600u);
  EXPECT_EQ(mirel_testing::file_mode(file.parent_path()), 0700u);
  EXPECT_EQ(mirel_testing::file_mode(dir / "cfg"), 0700u);

  prefs.set_pref("b", "1");
  prefs.set_pref("a", "first");
  prefs.set_pref("C", "3");
  prefs.set_pref("a", "second");
  prefs.set_pref("q", "say \"hi\"\n\xc3\xa9\x01\x7f");
  EXPECT_EQ(
      read_file(file),
      "{\n  \"C\": \"3\",\n  \"a\": \"second\",\n  \"b\": \"1\",\n  \"q\": \"say \\\"hi\\\"\\n\xc3\xa9\\u0001\x7f\",\n"
      "  \"seen_welcome\": \"1\"\n}");
  EXPECT_EQ(prefs.get_pref("q"), "say \"hi\"\n\xc3\xa9\x01\x7f");
  EXPECT_EQ(to_text({}), "{}");
  EXPECT_FALSE(std::filesystem::exists(file.string() + ".tmp"));
  EXPECT_TRUE(Warnings::get().take().empty());
}

TEST_F(PrefsTest, UnreadableFilesReadAsEmpty) {
  std::filesystem::create_directories(file.parent_path());
  struct Case {
    std::string text;
    bool warns;
    const char* error_part;
  };
  const Case cases[] = {
      {"[1, 2]", true, "invalid type: sequence, expected a map at line 1 column 1"},
      {"{\"a\": \"x\", \"n\": 5}", true, "invalid type: integer `5`, expected a string at line 1 column 17"},
      {"{\"a\": \"x\"} trailing", true, "expected end of input at line 1 column 14"},
      {"{\"a\": \"x\"", true, "unexpected end of input; expected '}' at line 1 column 10"},
      {"\xef\xbb\xbf{\"a\": \"x\"}", true, "at line 1 column 1"},
      {"{\"a\":\n  true}", true, "invalid type: boolean `true`, expected a string at line 2 column 3"},
      {"{\"a\": \"\xff\"}", false, nullptr},  // not UTF-8: silently empty
  };
  for (const Case& c : cases) {
    write_file(file, c.text);
    EXPECT_EQ(prefs.get_pref("a"), std::nullopt) << c.text;
    const auto warnings = Warnings::get().take();
    if (!c.warns) {
      EXPECT_TRUE(warnings.empty()) << c.text;
      continue;
    }
    ASSERT_EQ(warnings.size(), 1u) << c.text;
    EXPECT_TRUE(warnings[0].starts_with("tarno_lib::prefs: prefs.json parse failed, ignoring: ")) << warnings[0];
    EXPECT_NE(warnings[0].find(c.error_part), std::string::npos) << warnings[0];
  }
  write_file(file, " \t{\"k\": \"old\", \"k\": \"new\", \"u\": \"\\u00e9\\ud83c\\udfa5\"}\r\n");
  EXPECT_EQ(prefs.get_pref("k"), "new");
  EXPECT_EQ(prefs.get_pref("u"), "\xc3\xa9\xf0\x9f\x8e\xa5");
}

TEST_F(PrefsTest, ApiKeyLivesOnlyInTheStoreAndIsNeverAnsweredToThePage) {
  prefs.set_pref("ai-model", "m1");
  prefs.set_pref("ai-api-key", "sk-secret");
  EXPECT_EQ(store.entries["com.tarno.desktop/ai-api-key"], "sk-secret");
  EXPECT_EQ(read_file(file).find("sk-secret"), std::string::npos);
  EXPECT_EQ(prefs.get("ai-api-key"), "sk-secret");        // the core reads it
  EXPECT_EQ(prefs.get_pref("ai-api-key"), std::nullopt);  // the page does not
  for (const auto& line : Warnings::get().take()) EXPECT_EQ(line.find("sk-secret"), std::string::npos);
}

TEST_F(PrefsTest, LegacyKeyMovesIntoTheStoreOnTheNextWrite) {
  std::filesystem::create_directories(file.parent_path());
  write_file(file, "{\"ai-api-key\": \"sk-old\", \"ai-model\": \"m\"}");
  EXPECT_EQ(prefs.get("ai-api-key"), "sk-old");
  EXPECT_EQ(prefs.get_pref("ai-api-key"), std::nullopt);

  // The store refuses: the file keeps what it held, nothing is lost.
  store.fail_writes = true;
  prefs.set_pref("seen_welcome", "1");
  EXPECT_EQ(read_file(file), "{\n  \"ai-api-key\": \"sk-old\",\n  \"ai-model\": \"m\",\n  \"seen_welcome\": \"1\"\n}");
  auto warnings = Warnings::get().take();
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("could not move ai-api-key"), std::string::npos);
  EXPECT_EQ(warnings[0].find("sk-old"), std::string::npos);

  // The store takes it: moved, then gone from the file.
  store.fail_writes = false;
  prefs.set_pref("seen_welcome", "2");
  EXPECT_EQ(store.entries["com.tarno.desktop/ai-api-key"], "sk-old");
  EXPECT_EQ(read_file(file), "{\n  \"ai-model\": \"m\",\n  \"seen_welcome\": \"2\"\n}");
}

TEST_F(PrefsTest, StoreFailuresDropTheSecretAndSayWhy) {
  store.fail_writes = true;
  prefs.set_pref("ai-api-key", "sk-new");
  EXPECT_FALSE(std::filesystem::exists(file));  // never a clear-text fallback
  auto warnings = Warnings::get().take();
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("ai-api-key"), std::string::npos);
  EXPECT_NE(warnings[0].find("no secret service"), std::string::npos);
  EXPECT_EQ(warnings[0].find("sk-new"), std::string::npos);

  // A failed read counts as nothing stored.
  store.fail_writes = false;
  store.fail_reads = true;
  EXPECT_EQ(prefs.get("ai-api-key"), std::nullopt);
}

TEST_F(PrefsTest, NoDataFolderDropsTheKey) {
  Prefs homeless(std::nullopt, store);
  homeless.set_pref("ai-model", "m");
  EXPECT_EQ(homeless.get_pref("ai-model"), std::nullopt);
  const auto warnings = Warnings::get().take();
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], "tarno_lib::prefs: set_pref: could not resolve app data dir; dropping ai-model");
}

TEST_F(PrefsTest, FolderThatCannotBeCreatedLeavesEverythingAsItWas) {
  write_file(dir / "cfg", "a file where the folder should be");
  prefs.set_pref("ai-model", "m");
  const auto warnings = Warnings::get().take();
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_TRUE(warnings[0].starts_with("tarno_lib::prefs: set_pref: create_dir_all failed: ")) << warnings[0];
}
