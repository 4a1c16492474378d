#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "mirel_platform/file_io.h"
#include "mirel_platform/folders.h"
#include "mirel_platform/log_output.h"
#include "mirel_platform/try.h"

namespace mirel_platform::log {
namespace fs = std::filesystem;
using std::chrono::system_clock;

namespace {

constexpr auto kDay = std::chrono::hours(24);

system_clock::time_point start_of_utc_day(system_clock::time_point time) {
  return std::chrono::floor<std::chrono::days>(time);
}

void report(std::string_view text) {
  std::string line(text);
  line += '\n';
  [[maybe_unused]] const ssize_t ignored = ::write(2, line.data(), line.size());
}

// Creation time where the file system records one, else the last change.
struct timespec creation_time(const fs::path& path) {
  struct statx info {};
  if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_MTIME, &info) == 0) {
    if (info.stx_mask & STATX_BTIME) return {info.stx_btime.tv_sec, info.stx_btime.tv_nsec};
    return {info.stx_mtime.tv_sec, info.stx_mtime.tv_nsec};
  }
  return {0, 0};
}

}  // namespace

void remove_old_log_files(const fs::path& folder, size_t max_files) {
  struct Entry {
    fs::path path;
    struct timespec created;
  };
  std::vector<Entry> files;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) {
    report(fmt::format("log: cannot list {}: {}", folder.string(), ec.message()));
    return;
  }
  for (const fs::directory_entry& entry : it) {
    std::error_code kind_ec;
    if (!entry.is_regular_file(kind_ec) || entry.is_symlink(kind_ec)) continue;
    const std::string name = entry.path().filename().string();
    if (!is_valid_utf8(name) || !name.starts_with(RollingFile::kPrefix)) continue;
    files.push_back({entry.path(), creation_time(entry.path())});
  }
  if (max_files == 0 || files.size() < max_files) return;
  std::ranges::sort(files, [](const Entry& a, const Entry& b) {
    if (a.created.tv_sec != b.created.tv_sec) return a.created.tv_sec < b.created.tv_sec;
    if (a.created.tv_nsec != b.created.tv_nsec) return a.created.tv_nsec < b.created.tv_nsec;
    return a.path < b.path;
  });
  const size_t remove = files.size() - (max_files - 1);
  for (size_t i = 0; i < remove; ++i) {
    std::error_code remove_ec;
    fs::remove(files[i].path, remove_ec);
    if (remove_ec) report(fmt::format("log: cannot remove {}: {}", files[i].path.string(), remove_ec.message()));
  }
}

RollingFile::RollingFile(fs::path folder, SystemClock clock, size_t max_files)
    : m_folder(std::move(folder)), m_clock(std::move(clock)), m_max_files(max_files) {}

RollingFile::~RollingFile() {
  if (m_fd >= 0) ::close(m_fd);
}

std::string RollingFile::file_name_for(system_clock::time_point time) {
  // The date part of the formatted time: "YYYY-MM-DD".
  const std::string stamp = format_time(time);
  return fmt::format("{}.{}", kPrefix, stamp.substr(0, stamp.find('T')));
}

// The log may hold paths and names of the user's windows: it is readable by the user alone, also
// when an earlier run left it readable by others.
static int open_private(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd >= 0) ::fchmod(fd, 0600);
  return fd;
}

std::unique_ptr<RollingFile> RollingFile::open(fs::path folder, SystemClock clock, size_t max_files) {
  std::unique_ptr<RollingFile> file(new RollingFile(std::move(folder), std::move(clock), max_files));
  const system_clock::time_point now = file->m_clock();
  remove_old_log_files(file->m_folder, file->m_max_files);
  const fs::path path = file->m_folder / file_name_for(now);
  int fd = open_private(path);
  if (fd < 0) {
    (void)folders::create_private_dirs(file->m_folder);
    fd = open_private(path);
  }
  if (fd < 0) return nullptr;
  ::chmod(file->m_folder.c_str(), 0700);
  file->m_fd = fd;
  file->m_path = path;
  file->m_next_roll = start_of_utc_day(now) + kDay;
  return file;
}

void RollingFile::roll(system_clock::time_point now) {
  m_next_roll = start_of_utc_day(now) + kDay;
  remove_old_log_files(m_folder, m_max_files);
  const fs::path path = m_folder / file_name_for(now);
  const int fd = open_private(path);
  if (fd < 0) {
    report(fmt::format("log: cannot open {}: {}; writing on into {}", path.string(), os_error_text(errno),
                       m_path.string()));
    return;
  }
  ::close(m_fd);
  m_fd = fd;
  m_path = path;
}

void RollingFile::write_line(std::string_view line) {
  const system_clock::time_point now = m_clock();
  if (now >= m_next_roll) roll(now);
  (void)write_all(m_fd, line);  // a failed write is dropped; the next line tries again
}

BackgroundWriter::BackgroundWriter(std::unique_ptr<LineSink> sink, size_t capacity)
    : m_sink(std::move(sink)), m_capacity(capacity) {}

Result<std::unique_ptr<BackgroundWriter>> BackgroundWriter::start(std::unique_ptr<LineSink> sink, size_t capacity) {
  std::unique_ptr<BackgroundWriter> writer(new BackgroundWriter(std::move(sink), capacity));
  auto thread = TRY(spawn_thread("tarno-log", [raw = writer.get()] { raw->run(); }));
  writer->m_thread = std::move(thread);
  return writer;
}

BackgroundWriter::~BackgroundWriter() {
  {
    std::lock_guard lock(m_mutex);
    m_stop = true;
  }
  m_wake.notify_all();
  m_thread.join();
}

bool BackgroundWriter::push(std::string line) {
  {
    std::lock_guard lock(m_mutex);
    if (m_queue.size() >= m_capacity) {
      if (m_dropped != UINT64_MAX) ++m_dropped;
      return false;
    }
    m_queue.push_back(std::move(line));
  }
  m_wake.notify_one();
  return true;
}

bool BackgroundWriter::flush(std::chrono::milliseconds timeout) {
  std::unique_lock lock(m_mutex);
  return m_drained.wait_for(lock, timeout, [&] { return m_queue.empty() && !m_busy; });
}

uint64_t BackgroundWriter::dropped() const {
  std::lock_guard lock(m_mutex);
  return m_dropped;
}

void BackgroundWriter::run() {
  std::unique_lock lock(m_mutex);
  for (;;) {
    m_wake.wait(lock, [&] { return m_stop || !m_queue.empty(); });
    if (m_queue.empty()) break;  // stopping, and everything queued is written
    std::string line = std::move(m_queue.front());
    m_queue.pop_front();
    m_busy = true;
    lock.unlock();
    m_sink->write_line(line);
    lock.lock();
    m_busy = false;
    if (m_queue.empty()) m_drained.notify_all();
  }
  m_drained.notify_all();
}

LineSubscriber::LineSubscriber(OutputConfig config) : m_config(std::move(config)) {
  if (!m_config.clock) m_config.clock = [] { return system_clock::now(); };
}

bool LineSubscriber::enabled(Level level, std::string_view target) const {
  return m_config.filter.enabled(level, target);
}

Level LineSubscriber::max_level() const { return m_config.filter.max_level(); }

void LineSubscriber::event(const Event& event) {
  if (!m_config.filter.enabled(event.level, event.target)) return;
  const system_clock::time_point now = m_config.clock();
  const auto& spans = current_spans();
  if (m_config.console_fd >= 0) {
    const std::string line = format_line(event, spans, now, m_config.console_colour);
    std::lock_guard lock(m_console_mutex);
    (void)write_all(m_config.console_fd, line);  // no standard error stream: the line is lost for this output
  }
  if (m_config.file) m_config.file->push(format_line(event, spans, now, Colour::Off));
}

}  // namespace mirel_platform::log
