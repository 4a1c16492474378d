#include "tarno_lib/ai/ai_client.h"

#include <gtest/gtest.h>

#include <map>

#include "mirel_testing/log_capture.h"
#include "mirel_testing/support.h"
#include "mock_chat_server.h"
#include "tarno_lib/prefs/prefs.h"

namespace tarno_lib::ai {
namespace {

using testing::Answer;
using testing::chat_reply;
using testing::MockChatServer;
using testing::Request;

class MemoryStore final : public mirel_platform::CredentialStore {
 public:
  std::map<std::string, std::string, std::less<>> entries;
  mirel_platform::Result<std::optional<std::string>> read(std::string_view, std::string_view key) override {
    auto it = entries.find(key);
    if (it == entries.end()) return std::optional<std::string>{};
    return std::optional<std::string>(it->second);
  }
  mirel_platform::Status write(std::string_view, std::string_view key, std::string_view text) override {
    entries.insert_or_assign(std::string(key), std::string(text));
    return {};
  }
};

AiConfig config_for(const MockChatServer& server, std::string key = "sk-test-key") {
  return AiConfig{server.base_url() + "/v1", std::move(key), " test-model "};
}

TEST(AiConfig, ReadsThePreferencesAndTheKeyFromTheStoreFirst) {
  mirel_testing::TempDir dir;
  MemoryStore store;
  prefs::Prefs prefs(dir / "prefs.json", store);
  const auto load = [&](const std::string& file) {
    mirel_testing::write_file(dir / "prefs.json", file);
    return load_ai_config(prefs);
  };
  EXPECT_EQ(load(R"({"ai-base-url": "   ", "ai-model": "m"})").error(), kNotConfigured);
  EXPECT_EQ(load(R"({"ai-base-url": "http://h"})").error(), kNotConfigured);

  auto legacy = load(R"({"ai-base-url": " http://h ", "ai-model": "m", "ai-api-key": "old"})");
  ASSERT_TRUE(legacy) << legacy.error();
  EXPECT_EQ(legacy->base_url, " http://h ");  // kept as stored
  EXPECT_EQ(legacy->api_key, "old");
  store.entries["ai-api-key"] = "stored";
  EXPECT_EQ(load(R"({"ai-base-url": "http://h", "ai-model": "m", "ai-api-key": "old"})")->api_key, "stored");
  store.entries.clear();
  EXPECT_EQ(load(R"({"ai-base-url": "http://h", "ai-model": "m"})")->api_key, "");
}

TEST(AiConfig, EndpointDropsEveryTrailingSlash) {
  EXPECT_EQ(ai_endpoint_url({" http://h:1/api/// ", "", "m"}), "http://h:1/api/chat/completions");
  EXPECT_EQ(ai_endpoint_url({"http://h/v1/chat/completions", "", "m"}),
            "http://h/v1/chat/completions/chat/completions");
}

TEST(ChatCompletion, SendsTheSortedCompactBodyWithTheTrimmedKeyAndAnswersTheContentUntrimmed) {
  MockChatServer server([](const Request&) { return chat_reply(" ok "); });
  auto answer = chat_completion(config_for(server, "  sk-test-key \t"), "sys \"quoted\"", "line 1\nline 2 é", 1500);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, " ok ");

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  const Request& r = requests[0];
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.target, "/v1/chat/completions");
  EXPECT_EQ(r.header("Authorization"), "Bearer sk-test-key");
  EXPECT_EQ(r.header("Content-Type"), "application/json");
  EXPECT_EQ(r.body, R"({"max_tokens":1500,"messages":[{"content":"sys \"quoted\"","role":"system"},)"
                    R"({"content":"line 1\nline 2 é","role":"user"}],"model":"test-model","temperature":0.2})");
}

TEST(ChatCompletion, WithoutAKeySendsBearerAloneAndA401IsAnAuthFailure) {
  MockChatServer server([](const Request&) { return Answer{.status = 401, .body = "{}"}; });
  EXPECT_EQ(chat_completion(config_for(server, ""), "s", "u", 16).error(), kAuthFailed);
  EXPECT_EQ(server.requests().at(0).header("authorization"), "Bearer");
}

TEST(ChatCompletion, MapsStatusesAndReplies) {
  struct Case {
    Answer answer;
    mirel_platform::Result<std::string> expected;
  };
  const auto fails = [](const char* text) { return mirel_platform::Result<std::string>(std::unexpected(text)); };
  const Case cases[] = {
      {{.status = 403, .body = "no"}, fails(kAuthFailed)},
      {{.status = 500, .body = "boom"}, fails(kRequestFailed)},
      {{.status = 404, .body = ""}, fails(kRequestFailed)},
      {{.status = 200, .body = "<html>not json</html>"}, fails(kBadResponse)},
      {{.status = 200, .body = R"({"choices":[]})"}, fails(kBadResponse)},
      {{.status = 200, .body = R"({"choices":[{"message":{"content":null}}]})"}, fails(kBadResponse)},
      {{.status = 200, .body = R"({"choices":[{"message":{"role":"assistant"}}]})"}, fails(kBadResponse)},
      {{.status = 200, .body = R"({"choices":[{"message":{"content":" \n\t "}}]})"}, fails(kBadResponse)},
      {{.status = 200, .body = R"({"choices":[{"message":{"content":7}}]})"}, fails(kBadResponse)},
      {{.status = 200, .body = R"({"choices":[{"message":{"content":"a"}}]} {"more":1})"}, fails(kBadResponse)},
      {{.status = 200, .body = "{\"choices\":[{\"message\":{\"content\":\"a\"}}]}  \n"}, "a"},
      {{.status = 200, .body = R"({"choices":[[["hi"]]],"id":"x"})"}, "hi"},
      {{.status = 200, .body = R"({"choices":[{"message":{"content":"first"}},{"message":{"content":null}}]})"},
       "first"},
  };
  for (const auto& c : cases) {
    MockChatServer server([&](const Request&) { return c.answer; });
    EXPECT_EQ(chat_completion(config_for(server), "s", "u", 16), c.expected) << c.answer.body;
  }
}

TEST(ChatCompletion, FollowsNoRedirect) {
  MockChatServer target([](const Request&) { return chat_reply("moved"); });
  MockChatServer server([&](const Request&) {
    return Answer{.status = 307, .body = "", .location = target.base_url() + "/v1/chat/completions"};
  });
  EXPECT_EQ(chat_completion(config_for(server), "s", "u", 16).error(), kRequestFailed);
  EXPECT_TRUE(target.requests().empty());
}

TEST(ChatCompletion, LogsTheStatusAndTheFirst300CharactersOfTheBody) {
  std::string body;
  for (int i = 0; i < 500; ++i) body += i % 2 ? "é" : "x";  // 1000 characters, 1500 bytes
  MockChatServer server([&](const Request&) { return Answer{.status = 500, .body = body}; });
  auto& log = mirel_testing::LogCapture::get();
  log.clear();
  EXPECT_EQ(chat_completion(config_for(server), "s", "u", 16).error(), kRequestFailed);
  std::string first_300;
  for (int i = 0; i < 150; ++i) first_300 += "xé";
  EXPECT_EQ(log.take_lines(),
            std::vector<std::string>{"tarno_lib::ai: AI endpoint returned 500 Internal Server Error: " + first_300});
}

TEST(ChatCompletion, TheKeyUserInfoAndQueryNeverReachTheLog) {
  const std::string key = "sk-SECRET-0123456789";
  // A server that echoes the request's headers into its error answer.
  MockChatServer echo(
      [](const Request& r) { return Answer{.status = 500, .body = "Authorization was " + r.header("authorization")}; });
  auto& log = mirel_testing::LogCapture::get();
  log.clear();
  EXPECT_EQ(chat_completion(config_for(echo, key), "s", "u", 16).error(), kRequestFailed);

  // Nothing listens on the closed port: curl's error names the address.
  const uint16_t closed = [] {
    MockChatServer gone([](const Request&) { return Answer{}; });
    return gone.port();
  }();
  AiConfig refused{"http://user:" + key + "@127.0.0.1:" + std::to_string(closed) + "/v1?api_key=" + key, key, "m"};
  EXPECT_EQ(chat_completion(refused, "s", "u", 16).error(), kRequestFailed);
  AiConfig bad_key{echo.base_url(), key + "\r\nX-Injected: 1", "m"};
  EXPECT_EQ(chat_completion(bad_key, "s", "u", 16).error(), kRequestFailed);

  const auto lines = log.take_lines();
  ASSERT_GE(lines.size(), 3u);
  for (const auto& line : lines) {
    EXPECT_EQ(line.find("SECRET"), std::string::npos) << line;
    EXPECT_EQ(line.find("user:"), std::string::npos) << line;
    EXPECT_EQ(line.find("api_key"), std::string::npos) << line;
  }
  EXPECT_EQ(lines[0],
            "tarno_lib::ai: AI endpoint returned 500 Internal Server Error: Authorization was Bearer [redacted]");
  EXPECT_TRUE(lines[1].starts_with("tarno_lib::ai: AI request failed: ")) << lines[1];
  EXPECT_EQ(lines[2], "tarno_lib::ai: AI request failed: the API key is not a valid header value");
  EXPECT_EQ(echo.requests().size(), 1u);  // the bad key never went out
}

TEST(ChatCompletion, TimeOutsBeforeTheAnswerAreLoggedAndWhileReadingTheBodyAreNot) {
  auto& log = mirel_testing::LogCapture::get();
  const ChatTimeouts short_total{.connect_ms = 2000, .total_ms = 400};
  {
    MockChatServer slow([](const Request&) { return Answer{.body = "{}", .delay_ms = 60'000}; });
    log.clear();
    EXPECT_EQ(chat_completion(config_for(slow), "s", "u", 16, short_total).error(), kRequestFailed);
    const auto lines = log.take_lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("tarno_lib::ai: AI request failed: ")) << lines[0];
  }
  {
    MockChatServer stalled([](const Request&) { return Answer{.body = chat_reply("x").body, .stall_body = true}; });
    log.clear();
    EXPECT_EQ(chat_completion(config_for(stalled), "s", "u", 16, short_total).error(), kRequestFailed);
    EXPECT_TRUE(log.take_lines().empty());
  }
}

TEST(ChatCompletion, PlainHttpToAnotherHostWarnsThatTheKeyTravelsUnencrypted) {
  MockChatServer server([](const Request&) { return chat_reply("ok"); });
  auto& log = mirel_testing::LogCapture::get();
  log.clear();
  ASSERT_TRUE(chat_completion(config_for(server), "s", "u", 16));
  EXPECT_TRUE(log.take_lines().empty());
  // 0.0.0.0 reaches this machine without being a loopback name.
  AiConfig open{"http://0.0.0.0:" + std::to_string(server.port()) + "/v1", "k", "m"};
  ASSERT_TRUE(chat_completion(open, "s", "u", 16));
  const auto lines = log.take_lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "tarno_lib::ai: AI address http://0.0.0.0:" + std::to_string(server.port()) +
                          "/v1/chat/completions is plain HTTP: the API key and the request travel unencrypted");
}

TEST(AiTestConnection, AsksForPongWithSixteenTokens) {
  MockChatServer server([](const Request&) { return chat_reply("PONG!"); });
  mirel_testing::TempDir dir;
  MemoryStore store;
  prefs::Prefs prefs(dir / "prefs.json", store);
  mirel_testing::write_file(dir / "prefs.json", R"({"ai-base-url": ")" + server.base_url() + R"(", "ai-model": "m"})");
  auto config = load_ai_config(prefs);
  ASSERT_TRUE(config) << config.error();
  EXPECT_TRUE(ai_test_connection(*config));
  EXPECT_EQ(server.requests().at(0).body,
            R"({"max_tokens":16,"messages":[{"content":"You are a connection test.","role":"system"},)"
            R"({"content":"Reply with the single word: pong","role":"user"}],"model":"m","temperature":0.2})");
}

TEST(ExtractJson, FindsTheFirstValueOutsideFencesAndStrings) {
  const std::pair<const char*, std::optional<std::string_view>> cases[] = {
      {"```json\n{\"a\":1}\n```", "{\"a\":1}"},
      {"  ```\n[1]\n```  trailing [2]", "[1]"},
      {"Here you go: [1, [2], 3] and more words.", "[1, [2], 3]"},
      {R"({"t":"a } b"} tail)", R"({"t":"a } b"})"},
      {R"([{"t":"quote \" and ] inside"}])", R"([{"t":"quote \" and ] inside"}])"},
      {"[ { ] } ]", "[ { ]"},  // brackets of the other kind are not counted
      {"{\"a\": [1, 2", std::nullopt},
      {"no json here", std::nullopt},
      {"```json\n```{\"after\":1}", std::nullopt},  // the value lies past the closing fence
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(extract_json(text), expected) << text;
}

TEST(LogSafe, RemovesUserInfoQueryAndTheSecret) {
  const std::pair<const char*, const char*> cases[] = {
      {"Failed to connect to https://me:pw@host:8/a/b?key=1#f port 8",
       "Failed to connect to https://host:8/a/b port 8"},
      {"see http://host/x?y", "see http://host/x"},
      {"token sk-1 and again sk-1", "token [redacted] and again [redacted]"},
      {"no address", "no address"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(log_safe(text, "sk-1"), expected);
  EXPECT_EQ(truncate_chars("aé€😀b", 4), "aé€😀");
  EXPECT_EQ(truncate_chars("ab", 4), "ab");
}

}  // namespace
}  // namespace tarno_lib::ai
