#include "mirel_desktop/updater.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <mutex>

#include <nlohmann/json.hpp>

#include "mirel_platform/https_transfer.h"
#include "mirel_platform/log.h"
#include "mirel_platform/try.h"
#include "update_package.h"

namespace mirel_desktop::updater {
namespace {

using mirel_platform::fail;
namespace fs = std::filesystem;

constexpr const char* kLogTarget = "mirel_desktop::updater";
constexpr size_t kMaxManifest = 1 << 20;
constexpr size_t kMaxPackage = size_t(768) << 20;

// ---- versions ----

struct Version {
  uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre;  // dot-separated pre-release identifiers; empty for a release
};

std::optional<uint64_t> number(std::string_view text) {
  uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<Version> parse_version(std::string_view text) {
  if (text.starts_with('v')) text.remove_prefix(1);
  if (size_t plus = text.find('+'); plus != std::string_view::npos) text = text.substr(0, plus);
  Version v;
  if (size_t dash = text.find('-'); dash != std::string_view::npos) {
    std::string_view pre = text.substr(dash + 1);
    text = text.substr(0, dash);
    while (true) {
      size_t dot = pre.find('.');
      if (pre.substr(0, dot).empty()) return std::nullopt;
      v.pre.emplace_back(pre.substr(0, dot));
      if (dot == std::string_view::npos) break;
      pre.remove_prefix(dot + 1);
    }
  }
  uint64_t* parts[] = {&v.major, &v.minor, &v.patch};
  for (int i = 0; i < 3; ++i) {
    size_t dot = text.find('.');
    if ((i < 2) == (dot == std::string_view::npos)) return std::nullopt;
    auto n = number(text.substr(0, dot));
    if (!n) return std::nullopt;
    *parts[i] = *n;
    text.remove_prefix(i < 2 ? dot + 1 : text.size());
  }
  return v;
}

// Release order: numbers first, then a pre-release before its release.
bool newer(const Version& a, const Version& b) {
  if (std::tie(a.major, a.minor, a.patch) != std::tie(b.major, b.minor, b.patch)) {
    return std::tie(a.major, a.minor, a.patch) > std::tie(b.major, b.minor, b.patch);
  }
  if (a.pre.empty() || b.pre.empty()) return a.pre.empty() && !b.pre.empty();
  for (size_t i = 0; i < std::min(a.pre.size(), b.pre.size()); ++i) {
    auto na = number(a.pre[i]), nb = number(b.pre[i]);
    if (a.pre[i] == b.pre[i]) continue;
    if (na && nb) return *na > *nb;
    if (na || nb) return !na;  // identifiers with letters follow numeric ones
    return a.pre[i] > b.pre[i];
  }
  return a.pre.size() > b.pre.size();
}

// ---- HTTPS ----

struct Transfer {
  std::vector<uint8_t> body;
  size_t limit = 0;
  bool too_large = false;
  bool started = false;
  CURL* curl = nullptr;
  const DownloadEvents* events = nullptr;
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t n = size * count;
  if (t->body.size() + n > t->limit) {
    t->too_large = true;
    return 0;
  }
  if (t->events && !t->started) {
    t->started = true;
    curl_off_t length = -1;
    curl_easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (t->events->started) t->events->started(length >= 0 ? std::optional<uint64_t>(length) : std::nullopt);
  }
  t->body.insert(t->body.end(), data, data + n);
  if (t->events && t->events->progress) t->events->progress(n);
  return n;
}

// GET of an https address; redirects may lead to https addresses only.
mirel_platform::Result<std::vector<uint8_t>> https_get(const Settings& settings, const std::string& url, size_t limit,
                                                       const DownloadEvents* events) {
  if (!url.starts_with("https://")) return fail("not an HTTPS address: {}", url);
  static std::once_flag curl_ready;
  std::call_once(curl_ready, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return fail("the HTTP client could not be created");
  Transfer transfer{.limit = limit, .curl = curl.get(), .events = events};
  char error_text[CURL_ERROR_SIZE] = "";
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  mirel_platform::restrict_to_https(c, error_text,
                                    {.max_redirects = 5,
                                     .connect_timeout_s = settings.connect_timeout_s,
                                     .stall_timeout_s = settings.read_timeout_s,
                                     .ca_file = settings.ca_file.c_str()});
  curl_easy_setopt(c, CURLOPT_USERAGENT, ("tarno/" + settings.current_version).c_str());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
  const CURLcode code = curl_easy_perform(c);
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  if (transfer.too_large) return fail("{} is larger than {} bytes", url, limit);
  if (code != CURLE_OK) return fail("{}: {}", url, error_text[0] ? error_text : curl_easy_strerror(code));
  if (status != 200) return fail("{} answered HTTP {}", url, status);
  return std::move(transfer.body);
}

// ---- installing ----

mirel_platform::Status write_file(const fs::path& path, std::span<const uint8_t> data) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0700);
  if (fd < 0) return fail("{}: {}", path.string(), mirel_platform::os_error_text(errno));
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int error = errno;
      ::close(fd);
      return fail("{}: {}", path.string(), mirel_platform::os_error_text(error));
    }
    done += size_t(n);
  }
  bool ok = ::fchmod(fd, 0755) == 0 && ::fsync(fd) == 0;
  int error = errno;
  ::close(fd);
  if (!ok) return fail("{}: {}", path.string(), mirel_platform::os_error_text(error));
  return {};
}

void sync_folder(const fs::path& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

// The staging folder beside the program, removed with what is left in it.
class Staging {
 public:
  static mirel_platform::Result<Staging> create(const fs::path& folder) {
    std::string pattern = (folder / ".tarno-update-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
      return fail("no folder for the update beside the program: {}", mirel_platform::os_error_text(errno));
    }
    return Staging(pattern);
  }
  Staging(Staging&& other) noexcept : m_path(std::exchange(other.m_path, {})) {}
  ~Staging() {
    std::error_code ec;
    if (!m_path.empty()) fs::remove_all(m_path, ec);
  }
  const fs::path& path() const { return m_path; }

 private:
  explicit Staging(fs::path path) : m_path(std::move(path)) {}
  fs::path m_path;
};

fs::path previous_of(const fs::path& program) { return fs::path(program.string() + ".old"); }

}  // namespace

bool configured(const Settings& settings) { return !settings.endpoints.empty() && !settings.pubkey.empty(); }

mirel_platform::Result<std::optional<Update>> parse_manifest(std::string_view text, std::string_view current_version) {
  auto manifest = nlohmann::json::parse(text, nullptr, false);
  if (manifest.is_discarded() || !manifest.is_object()) return fail("the update manifest is not a JSON object");
  auto field = [&](const nlohmann::json& object, const char* key) -> std::string {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  const std::string version_text = field(manifest, "version");
  auto version = parse_version(version_text);
  if (!version) return fail("the update manifest has no valid version");
  auto current = parse_version(current_version);
  if (!current) return fail("the running version is not a version: {}", current_version);
  if (!newer(*version, *current)) return std::optional<Update>();
  const nlohmann::json* entry = nullptr;
  if (auto platforms = manifest.find("platforms"); platforms != manifest.end() && platforms->is_object()) {
    auto found = platforms->find(std::string(kTarget));
    if (found != platforms->end() && found->is_object()) entry = &*found;
  }
  if (!entry) return fail("the update manifest has no package for {}", kTarget);
  Update update{.version = version_text,
                .date = field(manifest, "pub_date"),
                .body = field(manifest, "notes"),
                .url = field(*entry, "url"),
                .signature = field(*entry, "signature")};
  if (update.url.empty()) return fail("the update manifest has no package address for {}", kTarget);
  return std::optional<Update>(std::move(update));
}

mirel_platform::Result<std::optional<Update>> check(const Settings& settings) {
  if (!configured(settings)) return std::optional<Update>();
  std::string last_error;
  for (const std::string& endpoint : settings.endpoints) {
    auto text = https_get(settings, endpoint, kMaxManifest, nullptr);
    auto update = text ? parse_manifest(std::string_view(reinterpret_cast<const char*>(text->data()), text->size()),
                                        settings.current_version)
                       : std::unexpected(text.error());
    if (update) return update;
    last_error = update.error();
    MLOG_WARN(kLogTarget, "update check: {}", last_error);
  }
  return fail("the update check failed: {}", last_error);
}

mirel_platform::Result<std::vector<uint8_t>> download(const Settings& settings, const Update& update,
                                                      const DownloadEvents& events) {
  auto key = TRY(parse_public_key(settings.pubkey));
  // A missing signature refuses the update before anything is fetched.
  if (update.signature.empty()) return fail("the update has no signature");
  auto package = https_get(settings, update.url, kMaxPackage, &events);
  if (!package) return fail("the update download failed: {}", package.error());
  if (events.finished) events.finished();
  TRY(verify(key, *package, update.signature));
  MLOG_INFO(kLogTarget, "update {} downloaded and verified ({} bytes)", update.version, package->size());
  return package;
}

mirel_platform::Status install(const Settings& settings, std::span<const uint8_t> package) {
  auto files = TRY(unpack_package(package));
  const fs::path folder = settings.program.parent_path();
  const std::string name = settings.program.filename().string();
  auto program = std::find_if(files.begin(), files.end(), [&](const PackageFile& f) { return f.name == name; });
  if (program == files.end()) return fail("the update package holds no {}", name);
  if (!is_program_for_this_platform(program->data)) {
    return fail("the update package's {} is not a program for {}", name, kTarget);
  }
  auto staging = TRY(Staging::create(folder));
  for (const PackageFile& file : files) {
    if (auto written = write_file(staging.path() / file.name, file.data); !written) {
      return fail("the update could not be unpacked: {}", written.error());
    }
  }
  sync_folder(staging.path());
  // The program goes last; until then the old one is whole.
  std::rotate(program, program + 1, files.end());
  const fs::path previous = previous_of(settings.program);
  for (const PackageFile& file : files) {
    const fs::path target = folder / file.name;
    if (file.name == name) {
      std::error_code ec;
      fs::remove(previous, ec);
      if (::link(target.c_str(), previous.c_str()) != 0) {
        fs::copy_file(target, previous, ec);
        if (ec) return fail("the old program could not be kept: {}", ec.message());
      }
    }
    if (::rename((staging.path() / file.name).c_str(), target.c_str()) != 0) {
      return fail("the update could not be put in place: {}", mirel_platform::os_error_text(errno));
    }
  }
  sync_folder(folder);
  MLOG_INFO(kLogTarget, "update installed as {}", settings.program.string());
  return {};
}

void remove_previous(const fs::path& program) {
  std::error_code ec;
  if (fs::remove(previous_of(program), ec)) MLOG_INFO(kLogTarget, "removed the program the last update replaced");
}

}  // namespace mirel_desktop::updater
