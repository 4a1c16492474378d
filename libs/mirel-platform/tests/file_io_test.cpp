#include "mirel_platform/file_io.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

#include "mirel_platform/little_endian.h"
#include "mirel_testing/support.h"

namespace mirel_platform {
namespace {

std::vector<uint8_t> counting(size_t n) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i * 7);
  return bytes;
}

TEST(FileIo, WholeBuffersThroughAPipeAndAFile) {
  // A pipe takes at most 64 KiB at once: the writer blocks and the reader sees many short reads.
  auto pipe = make_pipe();
  ASSERT_TRUE(pipe) << pipe.error();
  const std::vector<uint8_t> sent = counting(1 << 20);
  std::thread writer([&] {
    EXPECT_EQ(write_all(pipe->second.get(), sent), 0);
    pipe->second.reset();
  });
  std::vector<uint8_t> received;
  EXPECT_EQ(read_to_end(pipe->first.get(), received), 0);
  writer.join();
  EXPECT_EQ(received, sent);

  mirel_testing::TempDir dir;
  auto file = open_file(dir / "f", O_RDWR | O_CREAT);
  ASSERT_TRUE(file);
  uint8_t head[3] = {1, 2, 3};
  std::vector<uint8_t> body = counting(5000);
  iovec pieces[2] = {{head, sizeof head}, {body.data(), body.size()}};
  EXPECT_EQ(write_all_at(file->get(), 10, pieces), 0);
  std::vector<uint8_t> back(5003);
  EXPECT_EQ(read_exact_at(file->get(), 10, back), 0);
  EXPECT_EQ(back[2], 3);
  EXPECT_EQ(back[5002], body[4999]);
  EXPECT_EQ(read_exact_at(file->get(), 11, back), kEndOfFile);
  EXPECT_EQ(read_file(dir / "f")->size(), 5013u);
}

TEST(FileIo, FailuresAnswerTheirErrnoAndWhatWasWritten) {
  mirel_testing::TempDir dir;
  EXPECT_FALSE(open_file(dir / "missing" / "f", O_RDONLY));
  EXPECT_FALSE(read_file(dir / "missing"));

  auto full = open_file("/dev/full", O_WRONLY);
  ASSERT_TRUE(full);
  EXPECT_EQ(write_all(full->get(), std::string_view("x")), ENOSPC);

  // A file-size limit cuts the write short, then refuses the rest.
  auto file = open_file(dir / "limited", O_WRONLY | O_CREAT);
  ASSERT_TRUE(file);
  rlimit old_limit{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit tight = old_limit;
  tight.rlim_cur = 1000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
  size_t written = 0;
  const int error = write_all(file->get(), counting(4000), &written);
  setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_EQ(error, EFBIG);
  EXPECT_EQ(written, 1000u);
}

// Files someone else prepared: only a regular file up to its cap is read or copied; a link, a FIFO
// (whose open would wait for a writer), a device or a folder is refused at once.
TEST(FileIo, OnlyRegularFilesUpToTheirCapAreReadOrCopied) {
  mirel_testing::TempDir dir;
  mirel_testing::write_file(dir / "ten", "0123456789");
  std::filesystem::create_symlink(dir / "ten", dir / "link");
  std::filesystem::create_symlink("/dev/zero", dir / "zero");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  std::filesystem::create_directory(dir / "folder");

  const std::string ten = "0123456789";
  EXPECT_EQ(read_regular_file(dir / "ten", 10).value(), std::vector<uint8_t>(ten.begin(), ten.end()));
  EXPECT_EQ(read_regular_file(dir / "ten", 9).error(), "ten is larger than 9 bytes");
  for (const char* refused : {"link", "zero", "fifo", "folder"}) {
    EXPECT_EQ(read_regular_file(dir / refused, kNoSizeCap).error(), std::string(refused) + " is not a regular file");
    EXPECT_EQ(copy_regular_file(dir / refused, dir / "copy", kNoSizeCap).error(),
              std::string(refused) + " is not a regular file");
  }
  EXPECT_EQ(read_regular_file(dir / "missing", 10).error(), "No such file or directory (os error 2)");

  ASSERT_TRUE(copy_regular_file(dir / "ten", dir / "copy", 10));
  EXPECT_EQ(mirel_testing::read_file(dir / "copy"), "0123456789");
  EXPECT_EQ(mirel_testing::file_mode(dir / "copy"), 0600u);
  EXPECT_FALSE(copy_regular_file(dir / "ten", dir / "link", 10));  // not written through a link
  EXPECT_EQ(mirel_testing::read_file(dir / "ten"), "0123456789");
  EXPECT_EQ(copy_regular_file(dir / "ten", dir / "copy", 5).error(), "ten is larger than 5 bytes");
}

TEST(UniqueFd, ClosesWhatItHoldsOnce) {
  auto pipe = make_pipe();
  ASSERT_TRUE(pipe);
  const int read_end = pipe->first.get();
  UniqueFd moved = std::move(pipe->first);
  EXPECT_FALSE(pipe->first);
  EXPECT_EQ(moved.get(), read_end);
  EXPECT_EQ(moved.close(), 0);
  EXPECT_FALSE(moved);
  EXPECT_EQ(::fcntl(read_end, F_GETFD), -1);  // closed, and not again by the owner
  EXPECT_EQ(moved.close(), 0);
}

TEST(LittleEndian, FieldsKeepTheirByteOrder) {
  uint8_t bytes[8] = {};
  le::put<uint32_t>(bytes, 0x11223344u);
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 4), (std::vector<uint8_t>{0x44, 0x33, 0x22, 0x11}));
  EXPECT_EQ(le::get<uint32_t>(bytes), 0x11223344u);
  le::put<int64_t>(bytes, -2);
  EXPECT_EQ(bytes[0], 0xFE);
  EXPECT_EQ(bytes[7], 0xFF);
  EXPECT_EQ(le::get<int64_t>(bytes), -2);
  const uint8_t minus_one_16[] = {0xFF, 0xFF};
  EXPECT_EQ(le::get<int16_t>(minus_one_16), -1);
  le::put<double>(bytes, 1.5);
  EXPECT_EQ(bytes[7], 0x3F);
  EXPECT_EQ(bytes[6], 0xF8);
  EXPECT_EQ(le::get<double>(bytes), 1.5);
  std::vector<uint8_t> out;
  le::append<uint16_t>(out, 0xABCD);
  le::append<uint64_t>(out, 1);
  EXPECT_EQ(out.size(), 10u);
  EXPECT_EQ(out[0], 0xCD);
  EXPECT_EQ(out[2], 1);
}

}  // namespace
}  // namespace mirel_platform
