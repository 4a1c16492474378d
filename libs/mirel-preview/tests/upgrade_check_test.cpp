#include <array>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "peer_frames.h"
#include "upgrade_check.h"

namespace mirel_preview {
namespace {

namespace http = boost::beast::http;

constexpr std::string_view kPath = "/ws/0123456789abcdef0123456789abcdef";

UpgradeRequest upgrade_request(std::string_view target) {
  UpgradeRequest request(http::verb::get, boost::beast::string_view(target.data(), target.size()), 11);
  request.set(http::field::connection, "keep-alive, Upgrade");
  request.set(http::field::upgrade, "websocket");
  request.set(http::field::sec_websocket_version, "13");
  request.set(http::field::sec_websocket_key, "dGhlIHNhbXBsZSBub25jZQ==");
  return request;
}

TEST(UpgradeCheck, PathMustMatchExactlyAndTheQueryIsIgnored) {
  const std::vector<std::string> origins = {"tarno://localhost"};
  const struct {
    std::string target;
    UpgradeVerdict verdict;
  } cases[] = {
      {std::string(kPath), UpgradeVerdict::accepted},
      {std::string(kPath) + "?a=1?b", UpgradeVerdict::accepted},
      {std::string(kPath) + "/", UpgradeVerdict::refused},
      {"/ws/0123456789ABCDEF0123456789ABCDEF", UpgradeVerdict::refused},
      {"/ws/0123456789abcdef0123456789abcdee", UpgradeVerdict::refused},
      {"/ws/0123456789abcdef%30123456789abcdef", UpgradeVerdict::refused},
      {"/ws/", UpgradeVerdict::refused},
      {"/", UpgradeVerdict::refused},
      {"/preview", UpgradeVerdict::refused},
      {"?" + std::string(kPath), UpgradeVerdict::refused},
  };
  for (const auto& c : cases)
    EXPECT_EQ(check_upgrade(upgrade_request(c.target), kPath, origins), c.verdict) << c.target;
}

TEST(UpgradeCheck, OriginIsAllowedWhenAbsentOrTheAppsOwn) {
  const std::vector<std::string> origins = {"tarno://localhost"};
  auto request = upgrade_request(kPath);
  EXPECT_EQ(check_upgrade(request, kPath, origins), UpgradeVerdict::accepted);
  request.set(http::field::origin, "tarno://localhost");
  EXPECT_EQ(check_upgrade(request, kPath, origins), UpgradeVerdict::accepted);
  for (const char* foreign : {"http://127.0.0.1:8000", "null", "", "tarno://localhost.evil", "TARNO://LOCALHOST"}) {
    request.set(http::field::origin, foreign);
    EXPECT_EQ(check_upgrade(request, kPath, origins), UpgradeVerdict::refused) << foreign;
  }
}

TEST(UpgradeCheck, RequestsThatAreNoUpgradeGetNoVerdictButClosing) {
  const std::vector<std::string> origins;
  const struct {
    const char* what;
    std::function<void(UpgradeRequest&)> change;
  } cases[] = {
      {"POST", [](UpgradeRequest& r) { r.method(http::verb::post); }},
      {"HTTP/1.0", [](UpgradeRequest& r) { r.version(10); }},
      {"no upgrade in Connection", [](UpgradeRequest& r) { r.set(http::field::connection, "keep-alive"); }},
      {"no Upgrade", [](UpgradeRequest& r) { r.erase(http::field::upgrade); }},
      {"version 12", [](UpgradeRequest& r) { r.set(http::field::sec_websocket_version, "12"); }},
      {"no key", [](UpgradeRequest& r) { r.erase(http::field::sec_websocket_key); }},
      {"key too long", [](UpgradeRequest& r) { r.set(http::field::sec_websocket_key, std::string(25, 'a')); }},
  };
  for (const auto& c : cases) {
    auto request = upgrade_request(kPath);
    c.change(request);
    EXPECT_EQ(check_upgrade(request, kPath, origins), UpgradeVerdict::not_upgrade) << c.what;
  }

  // HTTP/1.1 or later, with or without Host, goes to the WebSocket layer as 1.1 with a Host.
  auto later = upgrade_request(kPath);
  later.version(12);
  EXPECT_EQ(check_upgrade(later, kPath, origins), UpgradeVerdict::accepted);
  const auto normal = normalized_for_accept(later);
  EXPECT_EQ(normal.version(), 11u);
  EXPECT_EQ(normal.count(http::field::host), 1u);
}

std::vector<uint8_t> client_frame(uint8_t opcode, size_t payload, bool masked = true) {
  std::vector<uint8_t> f = {static_cast<uint8_t>(0x80 | opcode)};
  const uint8_t mask = masked ? 0x80 : 0;
  if (payload < 126) {
    f.push_back(mask | static_cast<uint8_t>(payload));
  } else if (payload < 65536) {
    f.insert(f.end(),
             {static_cast<uint8_t>(mask | 126), static_cast<uint8_t>(payload >> 8), static_cast<uint8_t>(payload)});
  } else {
    f.push_back(mask | 127);
    for (int i = 7; i >= 0; --i) f.push_back(static_cast<uint8_t>(uint64_t{payload} >> (8 * i)));
  }
  if (masked) f.insert(f.end(), {1, 2, 3, 4});
  // Payload bytes that look like frame headers must be skipped, not read as frames.
  f.insert(f.end(), payload, 0x88);
  return f;
}

TEST(BinaryFrameHeader, LengthTakesTheShortestFormAtEachBoundary) {
  struct Case {
    uint64_t size;
    std::vector<uint8_t> header;
  };
  const Case cases[] = {
      {0, {0x82, 0}},
      {125, {0x82, 125}},
      {126, {0x82, 126, 0, 126}},
      {65535, {0x82, 126, 0xFF, 0xFF}},
      {65536, {0x82, 127, 0, 0, 0, 0, 0, 1, 0, 0}},
      {1920ull * 1080 * 4 + 16, {0x82, 127, 0, 0, 0, 0, 0, 0x7E, 0x90, 0x10}},
  };
  for (const Case& c : cases) {
    std::array<uint8_t, 10> out{};
    const size_t n = binary_frame_header(c.size, out);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + n), c.header) << c.size;
  }
}

TEST(PeerFrameScanner, SkipsDataAndPingsAndStopsAtClose) {
  std::vector<uint8_t> stream;
  for (auto frame : {client_frame(0x9, 5), client_frame(0x1, 300), client_frame(0x2, 70000), client_frame(0x8, 2)})
    stream.insert(stream.end(), frame.begin(), frame.end());
  const size_t close_at = stream.size() - client_frame(0x8, 2).size();

  PeerFrameScanner whole;
  EXPECT_FALSE(whole.feed(std::span(stream).first(close_at)));
  EXPECT_TRUE(whole.feed(std::span(stream).subspan(close_at)));

  PeerFrameScanner bytewise;  // the same stream one byte at a time
  size_t ended_at = 0;
  for (size_t i = 0; i < stream.size() && !ended_at; ++i)
    if (bytewise.feed(std::span(stream).subspan(i, 1))) ended_at = i;
  EXPECT_EQ(ended_at, close_at + 5) << "ends once the close frame's header and mask are in";
}

TEST(PeerFrameScanner, UnmaskedOrOversizedFramesEndTheConnection) {
  PeerFrameScanner unmasked;
  EXPECT_TRUE(unmasked.feed(client_frame(0x2, 3, false)));
  PeerFrameScanner huge;
  const std::vector<uint8_t> header = {0x82, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_TRUE(huge.feed(header));
}

}  // namespace
}  // namespace mirel_preview
