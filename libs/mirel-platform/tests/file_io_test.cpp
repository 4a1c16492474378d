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

// A sparse file: only what it holds is read and written, its holes stay holes in the copy.
TEST(FileIo, CopiesOnlyTheDataAFileHolds) {
  mirel_testing::TempDir dir;
  constexpr uint64_t kSize = 256ull << 20;
  constexpr uint64_t kLate = 128ull << 20;
  {
    auto file = open_file(dir / "sparse", O_RDWR | O_CREAT);
    ASSERT_TRUE(file);
    ASSERT_EQ(write_all(file->get(), std::string_view("head")), 0);
    iovec late{const_cast<char*>("late"), 4};
    ASSERT_EQ(write_all_at(file->get(), kLate, std::span(&late, 1)), 0);
    ASSERT_EQ(::ftruncate(file->get(), kSize), 0);
  }
  auto allocated = [](const std::filesystem::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return uint64_t(info.st_blocks) * 512;
  };
  auto source = open_file(dir / "sparse", O_RDONLY);
  ASSERT_TRUE(source);
  const std::vector<ByteRange> held = data_ranges(source->get(), 0, kSize);
  ASSERT_EQ(held.size(), 2u);
  EXPECT_EQ(held[0].begin, 0u);
  EXPECT_LE(held[1].begin, kLate);
  EXPECT_GT(held[1].end, kLate + 3);
  EXPECT_TRUE(data_ranges(source->get(), 4096 * 4, 4096 * 8).empty());

  ASSERT_TRUE(copy_regular_file(dir / "sparse", dir / "copy", kNoSizeCap));
  EXPECT_EQ(std::filesystem::file_size(dir / "copy"), kSize);
  EXPECT_LT(allocated(dir / "copy"), 1u << 20);
  std::vector<uint8_t> four(4);
  auto copy = open_file(dir / "copy", O_RDONLY);
  ASSERT_EQ(read_exact_at(copy->get(), kLate, four), 0);
  EXPECT_EQ(std::string(four.begin(), four.end()), "late");

  // Named ranges only: the rest of the copy reads as zeros, and progress counts the bytes held.
  std::vector<std::pair<uint64_t, uint64_t>> seen;
  ASSERT_TRUE(copy_file_ranges(dir / "sparse", dir / "part", joined_ranges({{kLate, kLate + 2}, {1, 3}, {2, 4}}),
                               kLate + 2, [&](uint64_t done, uint64_t total) { seen.emplace_back(done, total); }));
  EXPECT_EQ(std::filesystem::file_size(dir / "part"), kLate + 2);
  auto part = open_file(dir / "part", O_RDONLY);
  std::vector<uint8_t> head(5);
  ASSERT_EQ(read_exact_at(part->get(), 0, head), 0);
  EXPECT_EQ(std::string(head.begin(), head.end()), std::string("\0ead\0", 5));
  ASSERT_EQ(read_exact_at(part->get(), kLate, std::span(four.data(), 2)), 0);
  EXPECT_EQ(std::string(four.begin(), four.begin() + 2), "la");
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), (std::pair<uint64_t, uint64_t>{5, 5}));
  EXPECT_EQ(joined_ranges({{5, 9}, {0, 2}, {2, 3}, {7, 8}, {4, 4}}), (std::vector<ByteRange>{{0, 3}, {5, 9}}));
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
