#include "mirel_captions/model_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <tuple>
#include <vector>

#include "sha256.h"

namespace mirel_captions::whisper {
namespace {

using mirel_platform::fail;
using mirel_platform::os_error_text;

struct FileStamp {
  std::string path;
  std::string sha256;
  uint64_t size;
  int64_t mtime_ns;
  auto operator<=>(const FileStamp&) const = default;
};

// Files whose digest was already found right in this process.
struct VerifiedFiles {
  std::mutex lock;
  std::vector<FileStamp> stamps;
};

VerifiedFiles& verified_files() {
  static auto* files = new VerifiedFiles;  // lives for the process; no static destructor
  return *files;
}

}  // namespace

mirel_platform::Result<std::string> file_sha256(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail("open {}: {}", path.string(), os_error_text(errno));
  Sha256 hash;
  std::vector<char> buffer(1 << 20);
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      return fail("read {}: {}", path.string(), os_error_text(error));
    }
    if (n == 0) break;
    hash.update(buffer.data(), static_cast<size_t>(n));
  }
  ::close(fd);
  return hash.hex();
}

mirel_platform::Status verify_model(const std::filesystem::path& path, const WhisperModel& model) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return fail("{}: {}", path.string(), os_error_text(errno));
  const auto size = static_cast<uint64_t>(info.st_size);
  if (size != model.bytes) return fail("the model file is damaged ({} bytes, expected {})", size, model.bytes);

  const FileStamp stamp{path.string(), model.sha256, size,
                        static_cast<int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
  VerifiedFiles& files = verified_files();
  {
    std::lock_guard guard(files.lock);
    for (const FileStamp& known : files.stamps) {
      if (known == stamp) return {};
    }
  }
  auto digest = file_sha256(path);
  if (!digest) return std::unexpected(digest.error());
  if (*digest != model.sha256) return fail("the model file is damaged ({} bytes, sha256 {})", size, *digest);
  std::lock_guard guard(files.lock);
  files.stamps.push_back(stamp);
  return {};
}

}  // namespace mirel_captions::whisper
