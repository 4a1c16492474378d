#pragma once
// Makes a folder refuse new files (or a file refuse writes) for the life of the object: mode 0500
// for a normal user, and the immutable attribute when the tests run as root (who writes through any
// mode).

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace tarno_lib::testing {

class ReadOnlyFolder {
 public:
  explicit ReadOnlyFolder(std::filesystem::path dir) : m_dir(std::move(dir)) { set(true); }
  ~ReadOnlyFolder() { set(false); }
  ReadOnlyFolder(const ReadOnlyFolder&) = delete;
  ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;
  bool active() const { return m_active; }

 private:
  void set(bool on) {
    if (::geteuid() != 0) {
      m_active = ::chmod(m_dir.c_str(), on ? 0500 : 0700) == 0;
      return;
    }
    const int fd = ::open(m_dir.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    int flags = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
      flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
      m_active = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0 && on;
    }
    ::close(fd);
  }
  std::filesystem::path m_dir;
  bool m_active = false;
};

using ReadOnlyFile = ReadOnlyFolder;

}  // namespace tarno_lib::testing
