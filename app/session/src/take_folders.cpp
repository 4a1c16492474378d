#include "tarno_lib/session/take_folders.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <limits>
#include <system_error>

#include <nlohmann/json.hpp>

#include "mirel_platform/folders.h"
#include "mirel_platform/system.h"
#include "mirel_platform/try.h"

namespace tarno_lib::session {

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kUnknownSizeRate = 62'208'000;  // 1920 × 1080 × 30
constexpr uint64_t kMinimumNeed = 2'147'483'648;   // 2 GiB
constexpr uint64_t kNeedSeconds = 30;
constexpr uint64_t kComfortSeconds = 300;

uint64_t saturating_mul(uint64_t a, uint64_t b) {
  uint64_t product = 0;
  return __builtin_mul_overflow(a, b, &product) ? std::numeric_limits<uint64_t>::max() : product;
}

}  // namespace

mirel_platform::Result<fs::path> recovery_dir() {
  auto temp = TRY(mirel_platform::folders::temp_dir());
  return temp / "tarno-recovery";
}

std::optional<SessionNumber> parse_session_name(const fs::path& path) {
  const std::string name = path.filename().string();
  size_t i = (!name.empty() && name[0] == '+') ? 1 : 0;
  if (i == name.size()) return std::nullopt;
  SessionNumber value = 0;
  for (; i < name.size(); ++i) {
    const char c = name[i];
    if (c < '0' || c > '9') return std::nullopt;
    if (__builtin_mul_overflow(value, SessionNumber(10), &value) ||
        __builtin_add_overflow(value, SessionNumber(c - '0'), &value)) {
      return std::nullopt;
    }
  }
  return value;
}

std::string session_name(SessionNumber number) {
  std::string digits;
  do {
    digits.push_back(char('0' + unsigned(number % 10)));
    number /= 10;
  } while (number != 0);
  std::reverse(digits.begin(), digits.end());
  return digits;
}

std::vector<fs::path> list_sessions(const fs::path& recovery) {
  struct Entry {
    SessionNumber number;
    fs::path path;
  };
  std::vector<Entry> found;
  std::error_code ec;
  fs::directory_iterator it(recovery, ec);
  if (ec) return {};
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    // The entry itself, not what a link points to.
    std::error_code status_ec;
    const fs::file_status status = it->symlink_status(status_ec);
    if (status_ec || status.type() != fs::file_type::directory) continue;
    if (auto number = parse_session_name(it->path())) found.push_back({*number, it->path()});
  }
  std::sort(found.begin(), found.end(), [](const Entry& a, const Entry& b) {
    if (a.number != b.number) return a.number > b.number;
    return a.path.filename() < b.path.filename();
  });
  std::vector<fs::path> paths;
  paths.reserve(found.size());
  for (Entry& entry : found) paths.push_back(std::move(entry.path));
  return paths;
}

bool same_take_folder(const fs::path& a, const fs::path& b) {
  const auto na = parse_session_name(a);
  const auto nb = parse_session_name(b);
  if (na && nb) return *na == *nb;
  return a.lexically_normal() == b.lexically_normal();
}

mirel_platform::Status remove_take_folder(const fs::path& folder) {
  std::error_code ec;
  // remove_all removes a link itself and never descends through one.
  fs::remove_all(folder, ec);
  if (ec) return mirel_platform::fail("remove {}: {}", folder.string(), ec.message());
  return {};
}

std::optional<uint64_t> free_disk_space(const fs::path& path) {
  fs::path probe = path.empty() ? fs::path(".") : path;
  for (;;) {
    struct stat info {};
    if (::stat(probe.c_str(), &info) == 0) break;
    fs::path parent = probe.parent_path();
    if (parent.empty() || parent == probe) return std::nullopt;
    probe = std::move(parent);
  }
  auto free = mirel_platform::free_disk_space(probe);
  if (!free) return std::nullopt;
  return *free;
}

uint64_t disk_write_rate(std::optional<CaptureSize> size) {
  if (!size) return kUnknownSizeRate;
  return std::max<uint64_t>(saturating_mul(saturating_mul(size->width, size->height), 30), 1);
}

std::string gigabytes_text(uint64_t bytes) {
  // One decimal of bytes / 10^9, rounded to nearest as a formatted float would be.
  return fmt::format("{:.1f} GB", double(bytes) / 1e9);
}

DiskCheck check_disk(std::optional<CaptureSize> size, std::optional<uint64_t> free_bytes) {
  if (!free_bytes) return {};
  const uint64_t rate = disk_write_rate(size);
  const uint64_t need = std::max(saturating_mul(kNeedSeconds, rate), kMinimumNeed);
  const uint64_t comfort = saturating_mul(kComfortSeconds, rate);
  DiskCheck check;
  if (*free_bytes < need) {
    nlohmann::json details = {
        {"free", gigabytes_text(*free_bytes)}, {"mbps", rate / 1'048'576}, {"need", gigabytes_text(need)}};
    check.refusal = "#disk-too-low " + details.dump();
  } else if (*free_bytes < comfort) {
    nlohmann::json details = {{"free", gigabytes_text(*free_bytes)}, {"minutes", *free_bytes / rate / 60}};
    check.warning = "#disk-low " + details.dump();
  }
  return check;
}

fs::path new_take_folder(const fs::path& recovery, uint64_t now_ms, const std::optional<fs::path>& keep) {
  const std::vector<fs::path> sessions = list_sessions(recovery);
  for (size_t i = 1; i < sessions.size(); ++i) {
    if (keep && same_take_folder(sessions[i], *keep)) continue;
    (void)remove_take_folder(sessions[i]);
  }
  SessionNumber candidate = std::max<SessionNumber>(now_ms, 1);
  const std::vector<fs::path> left = list_sessions(recovery);
  if (!left.empty()) {
    if (auto newest = parse_session_name(left.front())) {
      SessionNumber next = 0;
      if (__builtin_add_overflow(*newest, SessionNumber(1), &next)) next = ~SessionNumber(0);
      candidate = std::max<SessionNumber>(now_ms, next);
    }
  }
  fs::path folder = recovery / session_name(candidate);
  ::mkdir(recovery.c_str(), 0700);
  ::mkdir(folder.c_str(), 0700);
  return folder;
}

uint64_t system_clock_ms() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  return ms > 0 ? uint64_t(ms) : 0;
}

}  // namespace tarno_lib::session
