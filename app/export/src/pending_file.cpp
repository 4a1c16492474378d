#include "tarno_lib/export/pending_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "mirel_platform/atomic_file.h"
#include "mirel_platform/file_io.h"
#include "mirel_platform/system.h"

namespace tarno_lib::exports {
namespace {

using mirel_platform::fail;
using mirel_platform::os_error_text;

constexpr int kAttempts = 16;

mirel_platform::Result<std::string> random_hex() {
  std::array<std::byte, 6> bytes;
  if (auto got = mirel_platform::random_bytes(bytes); !got) return std::unexpected(got.error());
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (std::byte b : bytes) {
    out += kDigits[std::to_integer<unsigned>(b) >> 4];
    out += kDigits[std::to_integer<unsigned>(b) & 15];
  }
  return out;
}

// Creates a file that did not exist under a name made by `name_for`; EEXIST tries another name.
mirel_platform::Result<std::filesystem::path> create_new(const auto& name_for, mode_t mode) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    auto hex = random_hex();
    if (!hex) return std::unexpected(hex.error());
    std::filesystem::path path = name_for(*hex);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) {
      ::close(fd);
      return path;
    }
    if (errno != EEXIST) return std::unexpected(os_error_text(errno));
  }
  return std::unexpected(os_error_text(EEXIST));
}

}  // namespace

mirel_platform::Result<PendingFile> PendingFile::create(const std::filesystem::path& target) {
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
  auto path = create_new(
      [&](const std::string& hex) { return folder / (target.filename().string() + "." + hex + ".part"); }, 0666);
  if (!path) return std::unexpected(path.error());
  return PendingFile(std::move(*path), target);
}

PendingFile::PendingFile(PendingFile&& other) noexcept
    : m_path(std::move(other.m_path)), m_target(std::move(other.m_target)), m_done(other.m_done) {
  other.m_done = true;
}

PendingFile::~PendingFile() {
  if (!m_done) ::unlink(m_path.c_str());
}

mirel_platform::Status PendingFile::commit() {
  m_done = true;
  auto fd = mirel_platform::open_file(m_path, O_RDONLY);
  if (!fd || ::fsync(fd->get()) != 0) {
    std::string error = fd ? os_error_text(errno) : fd.error();
    if (fd) fd->reset();
    ::unlink(m_path.c_str());
    return std::unexpected(std::move(error));
  }
  fd->reset();
  return mirel_platform::commit_temp_file(m_path, m_target);
}

mirel_platform::Status PendingFile::still_there() const {
  struct stat info {};
  if (::lstat(m_path.c_str(), &info) != 0) return std::unexpected(os_error_text(errno));
  return {};
}

mirel_platform::Result<std::filesystem::path> create_unique_file(const std::filesystem::path& folder,
                                                                 std::string_view prefix, std::string_view suffix) {
  return create_new([&](const std::string& hex) { return folder / (std::string(prefix) + hex + std::string(suffix)); },
                    0600);
}

}  // namespace tarno_lib::exports
