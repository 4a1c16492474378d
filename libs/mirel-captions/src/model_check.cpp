#include "mirel_captions/model_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <tuple>
#include <vector>

#include "mirel_platform/file_io.h"
#include "mirel_platform/try.h"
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
  auto fd = mirel_platform::open_file(path, O_RDONLY);
  if (!fd) return fail("open {}: {}", path.string(), fd.error());
  Sha256 hash;
  std::vector<uint8_t> buffer(1 << 20);
  for (;;) {
    size_t got = 0;
    if (int error = mirel_platform::read_some(fd->get(), buffer, got))
      return fail("read {}: {}", path.string(), os_error_text(error));
    if (got == 0) break;
    hash.update(reinterpret_cast<const char*>(buffer.data()), got);
  }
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
  auto digest = TRY(file_sha256(path));
  if (digest != model.sha256) return fail("the model file is damaged ({} bytes, sha256 {})", size, digest);
  std::lock_guard guard(files.lock);
  files.stamps.push_back(stamp);
  return {};
}

}  // namespace mirel_captions::whisper
