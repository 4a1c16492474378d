#include "tarno_lib/export/pending_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "mirel_platform/atomic_file.h"
#include "mirel_platform/file_io.h"
#include "mirel_platform/folders.h"
#include "mirel_platform/log.h"
#include "mirel_platform/system.h"
#include "mirel_platform/try.h"

namespace tarno_lib::exports {
namespace {

namespace fs = std::filesystem;
using mirel_platform::os_error_text;

constexpr const char* kLogTarget = "tarno_lib::export";
constexpr int kAttempts = 16;
constexpr uintmax_t kLargestRecord = 64 * 1024;

mirel_platform::Result<std::string> random_hex() {
  std::array<std::byte, 6> bytes;
  TRY(mirel_platform::random_bytes(bytes));
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (std::byte b : bytes) {
    out += kDigits[std::to_integer<unsigned>(b) >> 4];
    out += kDigits[std::to_integer<unsigned>(b) & 15];
  }
  return out;
}

// Creates a file that did not exist under a name made by `name_for`; EEXIST tries another name.
mirel_platform::Result<fs::path> create_new(const auto& name_for, mode_t mode) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    auto hex = TRY(random_hex());
    fs::path path = name_for(hex);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) {
      ::close(fd);
      return path;
    }
    if (errno != EEXIST) return std::unexpected(os_error_text(errno));
  }
  return std::unexpected(os_error_text(EEXIST));
}

// The part files of running exports are kept in the private temp folder, one record each named by
// the part's random digits: {"path": the part file} before the file is made, then with its "dev"
// and "ino" once it exists. A record left by a program that ended mid-export names a part file to
// remove at the next start.
std::optional<fs::path> records_folder() {
  auto temp = mirel_platform::folders::temp_dir();
  if (!temp) return std::nullopt;
  const fs::path folder = *temp / "exports";
  if (!mirel_platform::folders::create_private_dirs(folder)) return std::nullopt;
  if (!mirel_platform::folders::ensure_private_dir(folder)) return std::nullopt;
  return folder;
}

bool write_record(const fs::path& record, const fs::path& part, const struct stat* made) {
  nlohmann::json json = {{"path", part.string()}};
  if (made) {
    json["dev"] = uint64_t(made->st_dev);
    json["ino"] = uint64_t(made->st_ino);
  }
  auto written = mirel_platform::write_file_atomic(record, json.dump(), "tmp");
  if (!written) MLOG_WARN(kLogTarget, "export part file not recorded: {}", written.error());
  return bool(written);
}

// The mode a new file gets from this process: 0666 less the umask.
mode_t created_file_mode() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("Umask:")) return 0666 & ~mode_t(std::stoul(line.substr(6), nullptr, 8));
  }
  return 0644;
}

}  // namespace

mirel_platform::Result<PendingFile> PendingFile::create(const fs::path& target) {
  // A file the user made read-only is not replaced, as writing it in place would not be.
  if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0 && (errno == EACCES || errno == EPERM))
    return std::unexpected(os_error_text(errno));
  const fs::path folder = target.has_parent_path() ? target.parent_path() : ".";
  const std::optional<fs::path> records = records_folder();
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    auto hex = TRY(random_hex());
    fs::path path = folder / (target.filename().string() + "." + hex + ".part");
    std::optional<fs::path> record;
    if (records && write_record(*records / hex, path, nullptr)) record = *records / hex;
    // Only the user reads it until it becomes the target.
    mirel_platform::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    const int error = fd ? 0 : errno;
    if (fd) {
      struct stat made {};
      if (record && (::fstat(fd.get(), &made) != 0 || !write_record(*record, path, &made))) {
        ::unlink(record->c_str());
        record.reset();
      }
      return PendingFile(std::move(path), target, std::move(record));
    }
    if (record) ::unlink(record->c_str());
    if (error != EEXIST) return std::unexpected(os_error_text(error));
  }
  return std::unexpected(os_error_text(EEXIST));
}

PendingFile::PendingFile(PendingFile&& other) noexcept
    : m_path(std::move(other.m_path)),
      m_target(std::move(other.m_target)),
      m_record(std::move(other.m_record)),
      m_done(other.m_done) {
  other.m_done = true;
  other.m_record.reset();
}

PendingFile::~PendingFile() {
  if (!m_done) ::unlink(m_path.c_str());
  forget();
}

void PendingFile::forget() {
  if (m_record) ::unlink(m_record->c_str());
  m_record.reset();
}

mirel_platform::Status PendingFile::commit() {
  m_done = true;
  auto fd = mirel_platform::open_file(m_path, O_RDONLY);
  if (!fd || ::fchmod(fd->get(), created_file_mode()) != 0 || ::fsync(fd->get()) != 0) {
    std::string error = fd ? os_error_text(errno) : fd.error();
    if (fd) fd->reset();
    ::unlink(m_path.c_str());
    forget();
    return std::unexpected(std::move(error));
  }
  fd->reset();
  auto committed = mirel_platform::commit_temp_file(m_path, m_target);
  forget();
  return committed;
}

mirel_platform::Status PendingFile::still_there() const {
  struct stat info {};
  if (::lstat(m_path.c_str(), &info) != 0) return std::unexpected(os_error_text(errno));
  return {};
}

size_t remove_left_part_files() {
  const std::optional<fs::path> records = records_folder();
  if (!records) return 0;
  size_t removed = 0;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(*records, ec)) {
    const fs::path record = entry.path();
    const std::string hex = record.filename().string();
    std::error_code size_ec;
    if (entry.is_regular_file(size_ec) && entry.file_size(size_ec) <= kLargestRecord) {
      std::ifstream in(record);
      const nlohmann::json json = nlohmann::json::parse(in, nullptr, false);
      const fs::path part = json.is_object() && json.contains("path") && json["path"].is_string()
                                ? fs::path(json["path"].get<std::string>())
                                : fs::path();
      // Only the file this program made under that name: a regular file of this user's, the same
      // one when it was recorded, or still empty when the program ended before it could be.
      struct stat info {};
      const bool ours = !part.empty() && part.filename().string().ends_with("." + hex + ".part") &&
                        ::lstat(part.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::getuid() &&
                        (json.contains("ino") ? json.value("dev", uint64_t{0}) == uint64_t(info.st_dev) &&
                                                    json.value("ino", uint64_t{0}) == uint64_t(info.st_ino)
                                              : info.st_size == 0);
      if (ours && ::unlink(part.c_str()) == 0) {
        MLOG_INFO(kLogTarget, "removed the part file of an export that never ended: {}", part.string());
        ++removed;
      }
    }
    ::unlink(record.c_str());
  }
  return removed;
}

mirel_platform::Status write_whole_file(const std::filesystem::path& target, std::string_view bytes) {
  auto pending = TRY(PendingFile::create(target));
  auto fd = TRY(mirel_platform::open_file(pending.path(), O_WRONLY | O_TRUNC));
  if (const int error = mirel_platform::write_all(fd.get(), bytes)) return std::unexpected(os_error_text(error));
  if (const int error = fd.close()) return std::unexpected(os_error_text(error));
  return pending.commit();
}

mirel_platform::Result<fs::path> create_unique_file(const fs::path& folder, std::string_view prefix,
                                                    std::string_view suffix) {
  return create_new([&](const std::string& hex) { return folder / (std::string(prefix) + hex + std::string(suffix)); },
                    0600);
}

}  // namespace tarno_lib::exports
