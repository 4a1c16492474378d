// The preview server over real loopback sockets: the upgrade and its refusals, bad input of every
// kind, limits, and the newest-only stream. After each bad input the server still serves a good page.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "mirel_preview/preview_frame.h"
#include "mirel_preview/server.h"
#include "mirel_testing/log_capture.h"
#include "raw_client.h"

namespace mirel_preview {
namespace {

using namespace std::chrono_literals;
using mirel_testing::LogCapture;
using testing::RawClient;

template <class Pred>
bool wait_for(Pred pred, std::chrono::milliseconds limit = 10s) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

std::vector<uint8_t> picture(uint8_t shade, uint32_t w = 2, uint32_t h = 1) {
  return make_preview_frame(std::vector<uint8_t>(size_t{w} * h * 4, shade), w, h, 0);
}

class PreviewServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LogCapture::get().clear();
    start({});
  }

  void start(ServerOptions options) {
    options.allowed_origins = {"tarno://localhost"};
    m_server.reset();
    auto started = PreviewServer::start(std::move(options));
    ASSERT_TRUE(started) << started.error();
    m_server = std::make_unique<PreviewServer>(std::move(*started));
  }

  PreviewServer& server() { return *m_server; }
  std::string path() const { return "/ws/" + m_server->token(); }

  // A page with the right path is upgraded and receives the next picture unchanged.
  void expect_good_page() {
    RawClient page(server().port());
    ASSERT_TRUE(page.upgrade(path())) << "the server no longer upgrades a good page";
    const auto sent = picture(0x5A, 3, 2);
    server().slot().publish(sent);
    auto frame = page.read_frame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->payload, sent);
  }

  std::unique_ptr<PreviewServer> m_server;
};

TEST_F(PreviewServerTest, UpgradesTheTokenPathAndSendsEachPictureAsOneUnmaskedBinaryFrame) {
  EXPECT_NE(server().port(), 0);
  RawClient page(server().port());
  ASSERT_TRUE(page.send(testing::upgrade_text(path() + "?v=1")));
  auto head = page.read_head();
  ASSERT_TRUE(head);
  EXPECT_TRUE(head->starts_with("HTTP/1.1 101 Switching Protocols\r\n")) << *head;
  EXPECT_NE(head->find("Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n"), std::string::npos) << *head;

  const auto big = picture(7, 640, 360);
  server().slot().publish(big);
  auto frame = page.read_frame();
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->first, 0x82) << "a single final binary frame";
  EXPECT_FALSE(frame->masked);
  EXPECT_EQ(frame->payload, big);

  server().slot().publish(picture(8));
  frame = page.read_frame();
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->payload, picture(8));
}

TEST_F(PreviewServerTest, WrongPathsGetTheExactRefusalAndTheTokenIsNeverLogged) {
  std::string upper = path();
  std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
  std::string one_changed = path();
  one_changed.back() = one_changed.back() == '0' ? '1' : '0';
  for (const std::string& wrong :
       {path() + "/", "/WS/" + upper.substr(4), one_changed, std::string("/ws/"), std::string("/"),
        std::string("/preview"), "/ws/" + server().token() + "x", "/x/../ws/" + server().token()}) {
    RawClient page(server().port());
    ASSERT_TRUE(page.send(testing::upgrade_text(wrong)));
    auto reply = page.read_until_close();
    EXPECT_TRUE(reply.closed) << wrong;
    EXPECT_EQ(reply.bytes, "HTTP/1.1 403 Forbidden\r\n\r\ninvalid preview token") << wrong;
  }
  expect_good_page();

  bool rejected = false;
  for (const auto& event : LogCapture::get().events()) {
    EXPECT_EQ(event.message.find(server().token()), std::string::npos) << event.message;
    if (event.message == "preview handshake rejected: HTTP error: 403 Forbidden") {
      rejected = true;
      EXPECT_EQ(event.level, mirel_platform::log::Level::Debug);
      EXPECT_EQ(event.target, kLogTarget);
    }
  }
  EXPECT_TRUE(rejected);
}

TEST_F(PreviewServerTest, RequestsThatAreNoUpgradeAreClosedWithoutAReply) {
  const std::string p = path();
  const std::string key = std::string("Sec-WebSocket-Key: ") + testing::kKey + "\r\n";
  const std::string cases[] = {
      "GET " + p + " HTTP/1.1\r\nHost: x\r\n\r\n",                                          // plain HTTP GET
      "GET " + p + " HTTP/1.1\r\nHost: x\r\nSec-WebSocket-Version: 13\r\n" + key + "\r\n",  // no upgrade fields
      "GET " + p + " HTTP/1.1\r\nConnection: Upgrade\r\nUpgrade: websocket\r\nSec-WebSocket-Version: 12\r\n" + key +
          "\r\n",
      "GET " + p + " HTTP/1.1\r\nConnection: Upgrade\r\nUpgrade: websocket\r\nSec-WebSocket-Version: 13\r\n\r\n",
      "POST " + p + " HTTP/1.1\r\nConnection: Upgrade\r\nUpgrade: websocket\r\nSec-WebSocket-Version: 13\r\n" + key +
          "\r\n",
      "GET " + p + " HTTP/1.0\r\nConnection: Upgrade\r\nUpgrade: websocket\r\nSec-WebSocket-Version: 13\r\n" + key +
          "\r\n",
      testing::upgrade_text(p, "X-Filler: " + std::string(9000, 'a') + "\r\n"),  // longer than 8 KiB
      "\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03 not http at all\r\n\r\n",
  };
  for (const std::string& request : cases) {
    RawClient page(server().port());
    ASSERT_TRUE(page.send(request));
    auto reply = page.read_until_close();
    EXPECT_TRUE(reply.closed) << request.substr(0, 60);
    EXPECT_EQ(reply.bytes, "") << request.substr(0, 60);
  }
  expect_good_page();
}

TEST_F(PreviewServerTest, AnUnfinishedRequestIsClosedAtTheHandshakeLimit) {
  start({.handshake_timeout = 300ms});
  RawClient silent(server().port());
  RawClient partial(server().port());
  ASSERT_TRUE(partial.send("GET " + path() + " HTTP/1.1\r\nConnection: Upgr"));
  const auto began = std::chrono::steady_clock::now();
  for (RawClient* page : {&silent, &partial}) {
    auto reply = page->read_until_close(10s);
    EXPECT_TRUE(reply.closed);
    EXPECT_EQ(reply.bytes, "");
  }
  EXPECT_GE(std::chrono::steady_clock::now() - began, 250ms);
  EXPECT_TRUE(wait_for([&] { return server().open_connections() == 0; }));
  expect_good_page();
}

// Connections before their upgrade have a pool of their own, which gives up its oldest for a new one;
// a page slot is taken only by a good upgrade request, at most eight at once.
TEST_F(PreviewServerTest, SixteenWaitForTheirUpgradeAndEightPagesAtMost) {
  std::vector<std::unique_ptr<RawClient>> crowd;
  for (int i = 0; i < 100; ++i) crowd.push_back(std::make_unique<RawClient>(server().port()));
  ASSERT_TRUE(std::all_of(crowd.begin(), crowd.end(), [](auto& c) { return c->connected(); }));
  auto closed = [](auto& clients) {
    return std::count_if(clients.begin(), clients.end(), [](auto& c) { return c->peer_closed(); });
  };
  EXPECT_TRUE(wait_for([&] { return closed(crowd) == 84; })) << closed(crowd);
  EXPECT_TRUE(std::none_of(crowd.end() - 16, crowd.end(), [](auto& c) { return c->peer_closed(); }))
      << "the newest ones are kept";
  EXPECT_EQ(server().pending_connections(), 16u);

  std::vector<std::unique_ptr<RawClient>> pages;
  for (int i = 0; i < 10; ++i) {
    pages.push_back(std::make_unique<RawClient>(server().port()));
    pages.back()->send(testing::upgrade_text(path()));
  }
  size_t upgraded = 0;
  for (auto& page : pages) {
    auto head = page->read_head(5s);
    if (head && head->starts_with("HTTP/1.1 101 ")) ++upgraded;
  }
  EXPECT_EQ(upgraded, 8u);
  EXPECT_TRUE(wait_for([&] { return closed(pages) == 2; })) << closed(pages);
  crowd.clear();
  pages.clear();
  EXPECT_TRUE(wait_for([&] { return server().open_connections() == 0; }));
  expect_good_page();
}

// Peers that connect and send a byte now and then, reconnecting whenever they are closed, cannot
// keep the page with the token out: every one of its tries gets in.
TEST_F(PreviewServerTest, SlowPeersNeverKeepThePageOut) {
  for (const int peers : {8, 40}) {
    SCOPED_TRACE(peers);
    std::atomic<bool> stop{false};
    std::thread trickle([&] {
      std::vector<std::unique_ptr<RawClient>> slow;
      for (int i = 0; i < peers; ++i) slow.push_back(std::make_unique<RawClient>(server().port()));
      const std::string request = testing::upgrade_text(path());
      size_t sent = 0;
      while (!stop.load()) {
        for (auto& peer : slow) {
          if (peer->peer_closed()) peer = std::make_unique<RawClient>(server().port());
          peer->send(request.substr(sent % request.size(), 1));
        }
        ++sent;
        std::this_thread::sleep_for(100ms);
      }
    });
    ASSERT_TRUE(wait_for([&] { return server().pending_connections() >= uint32_t(std::min(peers, 16)); }));
    int admitted = 0;
    for (int attempt = 0; attempt < 20; ++attempt) {
      RawClient page(server().port());
      if (page.upgrade(path())) ++admitted;
      std::this_thread::sleep_for(50ms);
    }
    stop.store(true);
    trickle.join();
    EXPECT_EQ(admitted, 20);
    EXPECT_TRUE(wait_for([&] { return server().open_connections() == 0; }));
  }
  expect_good_page();
}

TEST_F(PreviewServerTest, AForeignOriginIsRefusedAndNoOriginOrTheAppsOwnIsUpgraded) {
  {
    RawClient page(server().port());
    ASSERT_TRUE(page.send(testing::upgrade_text(path(), "Origin: http://127.0.0.1:8080\r\n")));
    EXPECT_EQ(page.read_until_close().bytes, "HTTP/1.1 403 Forbidden\r\n\r\ninvalid preview token");
  }
  RawClient own(server().port());
  EXPECT_TRUE(own.upgrade(path(), "Origin: tarno://localhost\r\n"));
  RawClient native(server().port());
  EXPECT_TRUE(native.upgrade(path()));
  expect_good_page();
}

TEST_F(PreviewServerTest, APictureHeldAtAcceptIsNotSentButOnePublishedDuringTheUpgradeIs) {
  auto keeper = server().slot().subscribe();  // keeps the slot from dropping pictures
  server().slot().publish(picture(1));
  RawClient page(server().port());
  ASSERT_TRUE(wait_for([&] { return server().slot().subscription_count() == 2; }));
  server().slot().publish(picture(2));
  ASSERT_TRUE(page.upgrade(path()));
  auto frame = page.read_frame();
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->payload, picture(2));

  server().slot().publish({});  // raises the version, sends nothing
  server().slot().publish(picture(3));
  frame = page.read_frame();
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->payload, picture(3));
}

TEST_F(PreviewServerTest, ASlowPageGetsOnlyTheNewestPictureAndDoesNotHoldUpOthers) {
  RawClient slow(server().port(), 4096);
  ASSERT_TRUE(slow.upgrade(path()));
  RawClient quick(server().port());
  ASSERT_TRUE(quick.upgrade(path()));

  const auto big = picture(9, 2048, 2048);  // 16 MiB: stays in flight while the slow page reads nothing
  server().slot().publish(big);
  ASSERT_TRUE(wait_for([&] {
    char byte;
    return ::recv(slow.fd(), &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 1;
  }));
  for (uint8_t shade : {10, 11, 12}) server().slot().publish(picture(shade));

  // The quick page goes on receiving while the slow one is stalled.
  for (;;) {
    auto frame = quick.read_frame();
    ASSERT_TRUE(frame);
    if (frame->payload == picture(12)) break;
  }

  auto frame = slow.read_frame(30s);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->payload.size(), big.size());
  frame = slow.read_frame();
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->payload, picture(12)) << "only the newest of the pictures published during the send";
  server().slot().publish(picture(13));
  frame = slow.read_frame();
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->payload, picture(13));
}

TEST_F(PreviewServerTest, APageThatGoesAwayIsNoticedWithoutAPublish) {
  RawClient pinging(server().port());
  ASSERT_TRUE(pinging.upgrade(path()));
  {
    RawClient closing(server().port());
    ASSERT_TRUE(closing.upgrade(path()));
    RawClient dropping(server().port());
    ASSERT_TRUE(dropping.upgrade(path()));
    ASSERT_TRUE(wait_for([&] { return server().slot().subscription_count() == 3; }));
    ASSERT_TRUE(closing.send_frame(0x8, "\x03\xe8"));
    ASSERT_TRUE(wait_for([&] { return server().slot().subscription_count() == 2; }));
  }
  ASSERT_TRUE(wait_for([&] { return server().slot().subscription_count() == 1; }));
  EXPECT_TRUE(wait_for([&] { return server().open_connections() == 1; }));

  // Pings and data are skipped unanswered: the next thing the page gets is the picture.
  ASSERT_TRUE(pinging.send_frame(0x9, "hi"));
  ASSERT_TRUE(pinging.send_frame(0x2, "data"));
  server().slot().publish(picture(4));
  auto frame = pinging.read_frame();
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->first, 0x82);
  EXPECT_EQ(frame->payload, picture(4));
}

// Descriptors used up: the accept loop backs off instead of spinning, logs at most once a second, and
// accepts again once descriptors are free. Run in a child process, whose descriptor limit it lowers.
TEST(PreviewServerAccept, BacksOffWhileDescriptorsAreUsedUp) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int code = 0;
    auto check = [&](bool ok, int failure_code) {
      if (!ok && code == 0) code = failure_code;
    };
    LogCapture::get().clear();
    auto server = PreviewServer::start({.accept_backoff_min = 20ms, .accept_backoff_max = 160ms});
    if (!server) ::_exit(10);
    RawClient page;
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = 64;
    ::setrlimit(RLIMIT_NOFILE, &limit);
    std::vector<int> fillers;
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) fillers.push_back(fd);
    check(page.connect(server->port()), 16);

    const auto began = std::chrono::steady_clock::now();
    check(wait_for([&] { return server->accept_failures() >= 5; }, 20s), 11);
    // 20 + 40 + 80 + 160 ms lie between the first failure and the fifth.
    check(std::chrono::steady_clock::now() - began >= 290ms, 12);
    int warnings = 0;
    for (const auto& event : LogCapture::get().events())
      if (event.message.starts_with("preview accept failed: ")) ++warnings;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    check(warnings >= 1 && warnings <= 1 + static_cast<int>(seconds), 13);

    for (int fd : fillers) ::close(fd);
    check(page.upgrade("/ws/" + server->token()), 14);
    server->slot().publish(picture(5));
    auto frame = page.read_frame();
    check(frame && frame->payload == picture(5), 15);
    ::_exit(code);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0)
      << "10 start, 11 no failures, 12 no back-off, 13 log lines, 14-15 no recovery, 16 no connect";
}

TEST(AcceptBackoff, DoublesFromTheMinimumUpToTheMaximum) {
  const std::pair<uint32_t, int> cases[] = {{1, 10}, {2, 20}, {3, 40}, {7, 640}, {8, 1000}, {500, 1000}};
  for (auto [failures, ms] : cases) EXPECT_EQ(accept_backoff(failures, 10ms, 1000ms).count(), ms) << failures;
}

}  // namespace
}  // namespace mirel_preview
