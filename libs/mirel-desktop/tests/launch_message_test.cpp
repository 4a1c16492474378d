#include "../src/launch_message.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace mirel_desktop {
namespace {

TEST(LaunchMessage, MalformedMessagesAreNoLaunch) {
  auto good = parse_launch_message(R"({"args": ["tarno", "--x"], "cwd": "/home"})");
  ASSERT_TRUE(good);
  EXPECT_EQ(good->args, (std::vector<std::string>{"tarno", "--x"}));
  EXPECT_EQ(good->cwd, "/home");
  EXPECT_TRUE(parse_launch_message("{}"));
  for (
      const char* text :
      {R"({"args": ["a"], "cwd": 7})", R"({"args": "a"})", R"({"args": [1]})", "[]", "not json", "",
       R"({"args": [[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]})"}) {
    EXPECT_FALSE(parse_launch_message(text)) << text;
  }
}

TEST(LaunchMessage, ASlowSenderIsCutOffAtTheTimeLimit) {
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  ASSERT_EQ(::send(fds[1], "{\"args\"", 7, 0), 7);  // and then nothing, never closing
  const auto start = std::chrono::steady_clock::now();
  std::string text = read_launch_text(fds[0], 1 << 20, std::chrono::milliseconds(200));
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(text, "{\"args\"");
  EXPECT_GE(took, std::chrono::milliseconds(150));
  EXPECT_LT(took, std::chrono::seconds(5));
  ::close(fds[0]);
  ::close(fds[1]);
}

TEST(LaunchMessage, ReadsUntilTheSenderClosesOrTheSizeLimit) {
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  const std::string big(10000, 'x');
  ASSERT_EQ(::send(fds[1], big.data(), big.size(), 0), ssize_t(big.size()));
  EXPECT_EQ(read_launch_text(fds[0], 100, std::chrono::seconds(5)).size(), 100u);
  ::shutdown(fds[1], SHUT_WR);
  EXPECT_EQ(read_launch_text(fds[0], 1 << 20, std::chrono::seconds(5)).size(), big.size() - 100);
  ::close(fds[0]);
  ::close(fds[1]);
}

}  // namespace
}  // namespace mirel_desktop
