#include "mirel_captions/download.h"

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <mutex>
#include <random>
#include <thread>

#include "mirel_captions/model_check.h"
#include "mirel_captions_testing/https_server.h"
#include "mirel_testing/support.h"
#include "sha256.h"

namespace mirel_captions {
namespace {

namespace fs = std::filesystem;
using mirel_captions_testing::Answer;
using mirel_captions_testing::HttpsServer;
using whisper::WhisperModel;

std::string random_bytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string out(n, '\0');
  for (char& c : out) c = static_cast<char>(rng());
  return out;
}

std::string sha256_of(std::string_view data) {
  Sha256 hash;
  hash.update(data.data(), data.size());
  return hash.hex();
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Event {
  uint64_t done;
  uint64_t total;
  bool operator==(const Event&) const = default;
};

class DownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = HttpsServer::start(m_dir.path());
    ASSERT_TRUE(started) << started.error();
    m_server = std::move(*started);
    m_options.ca_file = m_server->ca_file();
    m_options.read_timeout_s = 5;
  }

  // A model of the given parts served at /models/<name>.<i>.
  WhisperModel serve(const std::vector<std::string>& parts, const std::string& name = "m") {
    WhisperModel model{name, name + ".bin", {}, {}, 0};
    std::string joined;
    for (size_t i = 0; i < parts.size(); ++i) {
      const std::string path = "/models/" + name + "." + std::to_string(i);
      m_server->answer(path, Answer{200, parts[i]});
      model.urls.push_back(m_server->base_url() + path);
      joined += parts[i];
    }
    model.sha256 = sha256_of(joined);
    model.bytes = joined.size();
    return model;
  }

  std::expected<void, DownloadFailure> run(const WhisperModel& model) {
    return download_model(
        model, final_path(model), m_cancel,
        [&](uint64_t done, uint64_t total) {
          std::lock_guard guard(m_lock);
          m_events.push_back({done, total});
        },
        m_options);
  }

  fs::path final_path(const WhisperModel& model) const { return m_dir / "models" / model.file; }

  std::vector<Event> events() {
    std::lock_guard guard(m_lock);
    return m_events;
  }

  mirel_testing::TempDir m_dir;
  std::unique_ptr<HttpsServer> m_server;
  DownloadOptions m_options;
  std::atomic<bool> m_cancel{false};
  std::mutex m_lock;
  std::vector<Event> m_events;
};

TEST_F(DownloadTest, JoinsThePartsAndReportsEachWholePercentOnce) {
  const std::string a = random_bytes(150'000, 1), b = random_bytes(100'000, 2), c = random_bytes(50'000, 3);
  const WhisperModel model = serve({a, b, c});
  fs::create_directories(m_dir / "models");
  std::ofstream(m_dir / "models" / "m.bin.part") << "left by an earlier attempt";
  ASSERT_TRUE(run(model));
  EXPECT_EQ(read_file(final_path(model)), a + b + c);
  EXPECT_EQ(mirel_testing::file_mode(final_path(model)), 0600u);
  EXPECT_FALSE(fs::exists(whisper::partial_path(final_path(model))));

  const auto seen = events();
  ASSERT_FALSE(seen.empty());
  uint64_t last_percent = 101;
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].total, model.bytes);
    const uint64_t percent = seen[i].done * 100 / model.bytes;
    EXPECT_NE(percent, last_percent) << "event " << i << " repeats a percent";
    if (i > 0) {
      EXPECT_GT(seen[i].done, seen[i - 1].done);
    }
    last_percent = percent;
  }
  EXPECT_EQ(seen.back().done, model.bytes);
  EXPECT_LE(seen.size(), 101u);
}

TEST_F(DownloadTest, MissingSecondPartIsOfflineAndLeavesNothing) {
  WhisperModel model = serve({random_bytes(40'000, 1), random_bytes(40'000, 2)});
  model.urls[1] = m_server->base_url() + "/models/absent";
  const auto result = run(model);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().answer, "#captions-model-offline");
  EXPECT_TRUE(result.error().warning.starts_with("model download failed: HTTP status 404")) << result.error().warning;
  EXPECT_FALSE(fs::exists(final_path(model)));
  EXPECT_FALSE(fs::exists(whisper::partial_path(final_path(model))));
}

TEST_F(DownloadTest, WrongSizeOrDigestIsDamaged) {
  const std::string data = random_bytes(30'000, 4);
  WhisperModel wrong_digest = serve({data}, "digest");
  wrong_digest.sha256 = std::string(64, '0');
  WhisperModel short_body = serve({data}, "size");
  short_body.bytes += 10;
  fs::create_directories(m_dir / "models");
  std::ofstream(final_path(wrong_digest)) << "the file that was there";

  for (const WhisperModel* model : {&wrong_digest, &short_body}) {
    const auto result = run(*model);
    ASSERT_FALSE(result) << model->id;
    EXPECT_EQ(result.error().answer, "#captions-model-damaged");
    EXPECT_EQ(result.error().warning, "model download mismatch: 30000 bytes, sha256 " + sha256_of(data));
    EXPECT_FALSE(fs::exists(whisper::partial_path(final_path(*model))));
  }
  EXPECT_EQ(read_file(final_path(wrong_digest)), "the file that was there");
  EXPECT_FALSE(fs::exists(final_path(short_body)));
}

TEST_F(DownloadTest, BodyLongerThanTheEntryIsCutOffAtOnce) {
  const std::string data = random_bytes(64 * 1024, 5);
  WhisperModel model = serve({data + random_bytes(4 * 1024 * 1024, 6)});
  model.bytes = data.size();
  const auto result = run(model);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().answer, "#captions-model-damaged");
  for (const Event& e : events()) EXPECT_LE(e.done, model.bytes);
  EXPECT_FALSE(fs::exists(whisper::partial_path(final_path(model))));
}

TEST_F(DownloadTest, CancelIsSeenAtEachPoint) {
  const std::string a = random_bytes(200'000, 7), b = random_bytes(200'000, 8);
  // Set before the first response head arrives: nothing is written.
  {
    const WhisperModel model = serve({a}, "before");
    m_cancel = true;
    EXPECT_EQ(run(model).error().answer, "cancelled");
    EXPECT_TRUE(events().empty());
    m_cancel = false;
  }
  // Set from the first progress event: the body stops there.
  {
    const WhisperModel model = serve({a}, "piece");
    auto result = download_model(
        model, final_path(model), m_cancel, [&](uint64_t, uint64_t) { m_cancel = true; }, m_options);
    EXPECT_EQ(result.error().answer, "cancelled");
    EXPECT_FALSE(fs::exists(whisper::partial_path(final_path(model))));
    m_cancel = false;
  }
  // Set after the last piece of the first part: the second part is never asked for.
  {
    const WhisperModel model = serve({a, b}, "between");
    auto result = download_model(
        model, final_path(model), m_cancel,
        [&](uint64_t done, uint64_t) {
          if (done == a.size()) m_cancel = true;
        },
        m_options);
    EXPECT_EQ(result.error().answer, "cancelled");
    EXPECT_EQ(m_server->requests("/models/between.1"), 0);
    m_cancel = false;
  }
  // Set while the server sends nothing: the wait ends without the read time-out.
  {
    const WhisperModel model = serve({a}, "stall");
    m_server->answer("/models/stall.0", Answer{200, a, {}, 16 * 1024, 50'000});
    m_options.read_timeout_s = 60;
    auto pending = std::async(std::launch::async, [&] { return run(model); });
    ASSERT_TRUE(m_server->wait_stalled("/models/stall.0", 10'000));
    m_cancel = true;
    ASSERT_EQ(pending.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(pending.get().error().answer, "cancelled");
    m_server->release();
    EXPECT_FALSE(fs::exists(final_path(model)));
  }
}

TEST_F(DownloadTest, ConcurrentRunsOfOneModelEndWithOneGoodFile) {
  // The models folder does not exist yet: it is made private.
  const std::string data = random_bytes(2 * 1024 * 1024, 9);
  const WhisperModel model = serve({data});
  m_server->answer("/models/m.0", Answer{200, data, {}, 16 * 1024, 64 * 1024});
  auto first = std::async(std::launch::async, [&] { return run(model); });
  ASSERT_TRUE(m_server->wait_stalled("/models/m.0", 10'000));
  auto second = std::async(std::launch::async, [&] { return run(model); });
  m_server->release();
  EXPECT_TRUE(first.get());
  EXPECT_TRUE(second.get());
  EXPECT_EQ(read_file(final_path(model)), data);
  EXPECT_EQ(mirel_testing::file_mode(final_path(model).parent_path()), 0700u);
  EXPECT_EQ(m_server->requests("/models/m.0"), 1);  // the second found the finished file
}

TEST_F(DownloadTest, UnreachableOrUntrustedServersAreOffline) {
  WhisperModel model = serve({random_bytes(1000, 10)});
  DownloadOptions untrusted;  // the system's authorities do not know the test certificate
  auto result = download_model(model, final_path(model), m_cancel, {}, untrusted);
  EXPECT_EQ(result.error().answer, "#captions-model-offline");
  EXPECT_TRUE(result.error().warning.starts_with("model download failed: ")) << result.error().warning;

  model.urls = {m_server->base_url() + "/redirect"};
  m_server->answer("/redirect", Answer{302, "", "http://127.0.0.1:9/models/m.0"});
  EXPECT_EQ(run(model).error().answer, "#captions-model-offline");  // no step down to plain HTTP

  m_server->answer("/redirect", Answer{302, "", m_server->base_url() + "/models/m.0"});
  EXPECT_TRUE(run(model));
}

TEST_F(DownloadTest, UnwritableFolderIsASaveError) {
  const WhisperModel model = serve({random_bytes(1000, 11)});
  std::ofstream(m_dir / "models") << "a file where the folder should be";
  const auto result = run(model);
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().answer.starts_with("couldn't save the speech model: ")) << result.error().answer;
  EXPECT_TRUE(result.error().warning.empty());
}

}  // namespace
}  // namespace mirel_captions
