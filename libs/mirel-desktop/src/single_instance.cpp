// The single-instance guard: an exclusive lock file keyed on the application identifier, and a Unix
// socket beside it on which the running instance hears of later launches.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "launch_message.h"
#include "mirel_desktop/plugins.h"
#include "mirel_platform/folders.h"
#include "mirel_platform/log.h"
#include "mirel_platform/thread.h"
#include "process_arguments.h"

namespace mirel_desktop {
namespace {

constexpr const char* kLogTarget = "mirel_desktop::single_instance";
constexpr size_t kMaxMessageBytes = 1 << 20;
constexpr std::chrono::milliseconds kMessageTimeout{1000};

std::filesystem::path guard_folder() {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') return runtime;
  if (auto temp = mirel_platform::folders::temp_dir()) return *temp;
  return std::filesystem::temp_directory_path();
}

bool fill_address(sockaddr_un& address, const std::string& path) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size());
  return true;
}

// The second launch: hands its arguments and folder over and ends with exit code 0.
[[noreturn]] void hand_over_and_exit(const std::string& socket_path) {
  nlohmann::json message = {{"args", process_arguments()}, {"cwd", std::filesystem::current_path().string()}};
  std::string text = message.dump();
  sockaddr_un address;
  if (fill_address(address, socket_path)) {
    // The running instance may still be binding its socket: retry for a short while.
    for (int attempt = 0; attempt < 40; ++attempt) {
      int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (fd < 0) break;
      if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        size_t sent = 0;
        while (sent < text.size()) {
          ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
          if (n <= 0) break;
          sent += size_t(n);
        }
        ::close(fd);
        break;
      }
      ::close(fd);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  ::_exit(0);
}

class SingleInstancePlugin final : public Plugin {
 public:
  explicit SingleInstancePlugin(SecondInstanceFn callback) : m_callback(std::move(callback)) {}

  std::string name() const override { return "single-instance"; }

  void init(AppHandle& app, const Context& context) override {
    m_app = &app;
    auto folder = guard_folder();
    std::string base = context.config.identifier.empty() ? std::string("mirel-app") : context.config.identifier;
    std::string lock_path = (folder / (base + ".lock")).string();
    m_socket_path = (folder / (base + ".sock")).string();
    m_lock_fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_lock_fd < 0) {
      MLOG_WARN(kLogTarget, "single-instance lock {} unavailable: {}", lock_path, std::strerror(errno));
      return;
    }
    if (::flock(m_lock_fd, LOCK_EX | LOCK_NB) != 0) {
      if (errno == EWOULDBLOCK) hand_over_and_exit(m_socket_path);
      MLOG_WARN(kLogTarget, "single-instance lock {} failed: {}", lock_path, std::strerror(errno));
      return;
    }
    listen_for_launches();
  }

 private:
  // Later launches are heard on a thread of their own, so a client that sends slowly or not at all
  // never holds up the windows; the callback runs on the UI thread.
  void listen_for_launches() {
    sockaddr_un address;
    if (!fill_address(address, m_socket_path)) return;
    ::unlink(m_socket_path.c_str());
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    // Launches in quick succession wait in the queue rather than being refused.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, SOMAXCONN) != 0) {
      MLOG_WARN(kLogTarget, "single-instance socket {} failed: {}", m_socket_path, std::strerror(errno));
      ::close(fd);
      return;
    }
    ::chmod(m_socket_path.c_str(), 0600);
    m_listen_fd = fd;
    auto listener = mirel_platform::spawn_thread("single-instance", [this] { serve(); });
    if (!listener) {
      MLOG_WARN(kLogTarget, "single-instance listener: {}", listener.error());
      return;
    }
    listener->detach();
  }

  void serve() {
    for (;;) {
      int client = ::accept4(m_listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        MLOG_WARN(kLogTarget, "single-instance socket stopped: {}", std::strerror(errno));
        return;
      }
      std::string text = read_launch_text(client, kMaxMessageBytes, kMessageTimeout);
      ::close(client);
      std::optional<LaunchMessage> message = parse_launch_message(text);
      // Only a launch of the program brings the window forward.
      if (!message) continue;
      MLOG_DEBUG(kLogTarget, "second launch with {} arguments", message->args.size());
      if (!m_callback) continue;
      m_app->run_on_main_thread([this, message = std::move(*message)]() mutable {
        m_callback(*m_app, std::move(message.args), std::move(message.cwd));
      });
    }
  }

  SecondInstanceFn m_callback;
  AppHandle* m_app = nullptr;
  std::string m_socket_path;
  int m_lock_fd = -1;
  int m_listen_fd = -1;
};

}  // namespace

std::unique_ptr<Plugin> single_instance_plugin(SecondInstanceFn on_second_instance) {
  return std::make_unique<SingleInstancePlugin>(std::move(on_second_instance));
}

}  // namespace mirel_desktop
