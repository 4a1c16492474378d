#include "mirel_captions/download.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include <fmt/format.h>

#include "mirel_captions/model_check.h"
#include "mirel_platform/atomic_file.h"
#include "mirel_platform/file_io.h"
#include "mirel_platform/folders.h"
#include "mirel_platform/https_transfer.h"
#include "mirel_platform/result.h"
#include "sha256.h"

namespace mirel_captions {
namespace {

using mirel_platform::os_error_text;
using whisper::WhisperModel;

constexpr const char* kOffline = "#captions-model-offline";
constexpr const char* kDamaged = "#captions-model-damaged";
constexpr const char* kCancelled = "cancelled";

std::unexpected<DownloadFailure> failure(std::string answer, std::string warning = {}) {
  return std::unexpected(DownloadFailure{std::move(answer), std::move(warning)});
}

std::unexpected<DownloadFailure> save_failure(const std::string& cause) {
  return failure("couldn't save the speech model: " + cause);
}

std::unexpected<DownloadFailure> offline(const std::string& cause) {
  return failure(kOffline, "model download failed: " + cause);
}

std::unexpected<DownloadFailure> mismatch(uint64_t count, const std::string& digest) {
  return failure(kDamaged, fmt::format("model download mismatch: {} bytes, sha256 {}", count, digest));
}

// One lock per final path, for the life of the process.
std::shared_ptr<std::timed_mutex> lock_for(const std::filesystem::path& final_path) {
  static auto* guard = new std::mutex;
  static auto* locks = new std::map<std::string, std::shared_ptr<std::timed_mutex>>;
  std::lock_guard hold(*guard);
  auto& slot = (*locks)[final_path.lexically_normal().string()];
  if (!slot) slot = std::make_shared<std::timed_mutex>();
  return slot;
}

struct CurlHandle {
  CURL* curl = nullptr;
  ~CurlHandle() {
    if (curl) curl_easy_cleanup(curl);
  }
};

struct PartFile {
  std::filesystem::path path;
  mirel_platform::UniqueFd fd;
  bool keep = false;
  ~PartFile() {
    fd.reset();
    if (!keep) ::unlink(path.c_str());
  }
};

enum class Stop { none, http_status, cancelled, write_failed, too_long };

struct Transfer {
  const WhisperModel& model;
  const std::atomic<bool>& cancel;
  const DownloadProgress& progress;
  CURL* curl = nullptr;
  int fd = -1;
  Sha256 hash;
  uint64_t count = 0;
  std::optional<uint64_t> last_percent;
  Stop stop = Stop::none;
  std::string cause;
};

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const size_t length = size * count;
  const std::string_view line(data, length);
  if (line != "\r\n" && line != "\n") return length;
  long status = 0;
  curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200 || (status >= 300 && status < 400)) return length;  // interim or redirect
  if (status >= 400 && status <= 599) {
    t.stop = Stop::http_status;
    t.cause = fmt::format("HTTP status {}", status);
    return 0;
  }
  if (t.cancel.load()) {
    t.stop = Stop::cancelled;
    return 0;
  }
  return length;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const size_t length = size * count;
  if (t.stop != Stop::none) return 0;
  if (t.count + length > t.model.bytes) {
    // More than the file can hold: the rest is not worth waiting for.
    t.hash.update(data, length);
    t.count += length;
    t.stop = Stop::too_long;
    return 0;
  }
  if (int error = mirel_platform::write_all(t.fd, std::string_view(data, length))) {
    t.stop = Stop::write_failed;
    t.cause = os_error_text(error);
    return 0;
  }
  t.hash.update(data, length);
  t.count += length;
  const uint64_t percent = t.count * 100 / std::max<uint64_t>(t.model.bytes, 1);
  if (t.last_percent != percent) {
    t.last_percent = percent;
    if (t.progress) t.progress(t.count, t.model.bytes);
  }
  if (t.cancel.load()) {
    t.stop = Stop::cancelled;
    return 0;
  }
  return length;
}

// Also looked at while the server sends nothing, so a cancel does not wait for the read time-out.
int on_tick(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& t = *static_cast<Transfer*>(user);
  if (t.stop == Stop::none && t.cancel.load()) {
    t.stop = Stop::cancelled;
    return 1;
  }
  return 0;
}

// Waits for the path's lock, looking at the cancel flag now and then.
std::optional<std::unique_lock<std::timed_mutex>> acquire(std::timed_mutex& mutex, const std::atomic<bool>& cancel) {
  std::unique_lock hold(mutex, std::defer_lock);
  while (!hold.try_lock_for(std::chrono::milliseconds(100))) {
    if (cancel.load()) return std::nullopt;
  }
  return hold;
}

}  // namespace

std::expected<void, DownloadFailure> download_model(const WhisperModel& model, const std::filesystem::path& final_path,
                                                    const std::atomic<bool>& cancel, const DownloadProgress& progress,
                                                    const DownloadOptions& options) {
  if (auto made = mirel_platform::folders::create_private_dirs(final_path.parent_path()); !made)
    return save_failure(made.error());

  const auto path_lock = lock_for(final_path);
  const auto hold = acquire(*path_lock, cancel);
  if (!hold) return failure(kCancelled);
  // Another run may have finished this file while this one waited.
  if (whisper::model_present(final_path) && whisper::verify_model(final_path, model)) return {};

  static std::once_flag curl_ready;
  std::call_once(curl_ready, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  CurlHandle handle{curl_easy_init()};
  if (!handle.curl) return failure("couldn't start the download: the HTTP client could not be created");

  PartFile part{whisper::partial_path(final_path)};
  // A part left by an earlier attempt goes, so the new one is made with the private mode.
  ::unlink(part.path.c_str());
  auto part_fd = mirel_platform::open_file(part.path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (!part_fd) return save_failure(part_fd.error());
  part.fd = std::move(*part_fd);

  Transfer transfer{model, cancel, progress};
  transfer.curl = handle.curl;
  transfer.fd = part.fd.get();
  char error_text[CURL_ERROR_SIZE] = {};
  CURL* curl = handle.curl;
  mirel_platform::restrict_to_https(curl, error_text,
                                    {.max_redirects = 10,
                                     .connect_timeout_s = options.connect_timeout_s,
                                     .stall_timeout_s = options.read_timeout_s,
                                     .ca_file = options.ca_file.c_str()});
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_tick);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);

  for (const std::string& url : model.urls) {
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    error_text[0] = '\0';
    const CURLcode code = curl_easy_perform(curl);
    switch (transfer.stop) {
      case Stop::none:
        break;
      case Stop::http_status:
        return offline(transfer.cause + " for " + url);
      case Stop::cancelled:
        return failure(kCancelled);
      case Stop::write_failed:
        return save_failure(transfer.cause);
      case Stop::too_long:
        return mismatch(transfer.count, transfer.hash.hex());
    }
    if (code != CURLE_OK) return offline(error_text[0] ? std::string(error_text) : curl_easy_strerror(code));
  }

  if (::fsync(part.fd.get()) != 0) return save_failure(os_error_text(errno));
  if (int error = part.fd.close()) return save_failure(os_error_text(error));

  // What counts is the file on disk, not what this run believes it wrote.
  struct stat info {};
  if (::stat(part.path.c_str(), &info) != 0) return save_failure(os_error_text(errno));
  auto digest = whisper::file_sha256(part.path);
  if (!digest) return save_failure(digest.error());
  const auto size = static_cast<uint64_t>(info.st_size);
  if (transfer.count != model.bytes || size != model.bytes || *digest != model.sha256) {
    return mismatch(size, *digest);
  }
  if (auto moved = mirel_platform::commit_temp_file(part.path, final_path); !moved) return save_failure(moved.error());
  part.keep = true;
  return {};
}

}  // namespace mirel_captions
