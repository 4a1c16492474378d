// The self-updater against a loopback HTTPS server with a certificate and a minisign key pair made
// here: signatures, the manifest, the endpoint order, the download with its events, the swap, and
// every refusal leaving the installed program as it was.

#include "mirel_desktop/updater.h"

#include <gtest/gtest.h>
#include <sodium.h>
#include <zlib.h>

#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>

#include <fmt/format.h>

#include "mirel_captions_testing/https_server.h"
#include "mirel_desktop/app_handle.h"
#include "mirel_desktop/plugins.h"
#include "mirel_platform/base64.h"
#include "mirel_testing/support.h"
#include "update_package.h"

namespace mirel_desktop::updater {
namespace {

namespace fs = std::filesystem;
using mirel_captions_testing::HttpsServer;
using Bytes = std::vector<uint8_t>;

Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }
std::string text_of(const Bytes& b) { return std::string(b.begin(), b.end()); }

std::string base64(const void* data, size_t size) {
  return mirel_platform::base64_encode({static_cast<const uint8_t*>(data), size});
}

// A minisign key pair made for the test.
struct KeyPair {
  std::array<uint8_t, 8> id{};
  std::array<uint8_t, crypto_sign_PUBLICKEYBYTES> pk{};
  std::array<uint8_t, crypto_sign_SECRETKEYBYTES> sk{};

  KeyPair() {
    EXPECT_GE(sodium_init(), 0);
    randombytes_buf(id.data(), id.size());
    crypto_sign_keypair(pk.data(), sk.data());
  }

  // The deployment setting: the Base64 of the two-line public-key file.
  std::string pubkey_setting() const {
    Bytes raw = bytes_of("Ed");
    raw.insert(raw.end(), id.begin(), id.end());
    raw.insert(raw.end(), pk.begin(), pk.end());
    std::string file = "untrusted comment: minisign public key\n" + base64(raw.data(), raw.size()) + "\n";
    return base64(file.data(), file.size());
  }

  // The text of a signature file; `prehashed` signs the BLAKE2b-512 hash of the data.
  std::string sign(const Bytes& data, bool prehashed = true, std::string comment = "timestamp:1\tfile:tarno.tar.gz",
                   std::optional<std::string> signed_comment = std::nullopt) const {
    std::array<uint8_t, 64> hash{};
    crypto_generichash(hash.data(), hash.size(), data.data(), data.size(), nullptr, 0);
    std::array<uint8_t, crypto_sign_BYTES> sig{};
    if (prehashed) {
      crypto_sign_detached(sig.data(), nullptr, hash.data(), hash.size(), sk.data());
    } else {
      crypto_sign_detached(sig.data(), nullptr, data.data(), data.size(), sk.data());
    }
    Bytes line = bytes_of(prehashed ? "ED" : "Ed");
    line.insert(line.end(), id.begin(), id.end());
    line.insert(line.end(), sig.begin(), sig.end());
    Bytes global(sig.begin(), sig.end());
    std::string to_sign = signed_comment.value_or(comment);
    global.insert(global.end(), to_sign.begin(), to_sign.end());
    std::array<uint8_t, crypto_sign_BYTES> global_sig{};
    crypto_sign_detached(global_sig.data(), nullptr, global.data(), global.size(), sk.data());
    return fmt::format("untrusted comment: signature from minisign secret key\n{}\ntrusted comment: {}\n{}\n",
                       base64(line.data(), line.size()), comment, base64(global_sig.data(), global_sig.size()));
  }
};

// ---- packages ----

struct Entry {
  std::string name;
  Bytes data;
  char type = '0';
};

Bytes gzip(const Bytes& in) {
  z_stream z{};
  deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  Bytes out(deflateBound(&z, in.size()));
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = uInt(in.size());
  z.next_out = out.data();
  z.avail_out = uInt(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

Bytes tar_gz(const std::vector<Entry>& entries) {
  Bytes tar;
  for (const Entry& e : entries) {
    std::array<uint8_t, 512> h{};
    std::memcpy(h.data(), e.name.data(), std::min<size_t>(e.name.size(), 100));
    std::snprintf(reinterpret_cast<char*>(&h[100]), 8, "%07o", 0755);
    std::snprintf(reinterpret_cast<char*>(&h[124]), 12, "%011zo", e.data.size());
    h[156] = uint8_t(e.type);
    std::memcpy(&h[257],
                "ustar\0"
                "00",
                8);
    std::memset(&h[148], ' ', 8);
    unsigned sum = 0;
    for (uint8_t b : h) sum += b;
    std::snprintf(reinterpret_cast<char*>(&h[148]), 8, "%06o", sum);
    tar.insert(tar.end(), h.begin(), h.end());
    tar.insert(tar.end(), e.data.begin(), e.data.end());
    tar.resize((tar.size() + 511) / 512 * 512);
  }
  tar.resize(tar.size() + 1024);
  return gzip(tar);
}

// The start of an ELF executable for the machine, then a text that tells versions apart.
Bytes program(const std::string& text, uint16_t machine = 62) {
  std::string b(64, '\0');
  b.replace(0, 7,
            "\x7f"
            "ELF\x02\x01\x01");
  b[16] = 3;  // a position-independent executable
  b[18] = char(machine & 0xff), b[19] = char(machine >> 8);
  return bytes_of(b + text);
}

std::string manifest(const std::string& version, const std::string& url, const std::string& signature,
                     const std::string& target = "linux-x86_64") {
  nlohmann::json m = {{"version", version},
                      {"notes", "Faster exports"},
                      {"pub_date", "2026-12-01T10:00:00Z"},
                      {"platforms", {{target, {{"url", url}, {"signature", signature}}}}}};
  return m.dump();
}

// An installed program in a folder of its own, and the server the updates come from.
struct Deployment {
  mirel_testing::TempDir home;
  KeyPair key;
  std::unique_ptr<HttpsServer> server;
  Settings settings;

  Deployment() {
    auto started = HttpsServer::start(home.path());
    EXPECT_TRUE(started) << started.error();
    server = std::move(*started);
    fs::create_directories(home / "bin");
    mirel_testing::write_file(home / "bin" / "tarno", text_of(program("1.3.1")));
    settings = {.endpoints = {server->base_url() + "/updates/latest.json"},
                .pubkey = key.pubkey_setting(),
                .current_version = "1.3.1",
                .program = home / "bin" / "tarno",
                .ca_file = server->ca_file().string()};
  }

  // Serves the package with a manifest offering it as 1.4.0, signed with `signature`.
  void offer(const Bytes& package, const std::string& signature, const std::string& target = "linux-x86_64") {
    server->answer("/pkg/tarno.tar.gz", {.body = text_of(package), .piece = 4096});
    server->answer("/updates/latest.json",
                   {.body = manifest("1.4.0", server->base_url() + "/pkg/tarno.tar.gz", signature, target)});
  }

  // What the program's folder holds, by name.
  std::map<std::string, std::string> folder() const {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(home / "bin")) {
      out[e.path().filename().string()] = mirel_testing::read_file(e.path());
    }
    return out;
  }
};

TEST(Minisign, VerifiesBothSignatureFormsAndRefusesEveryForgery) {
  KeyPair key, other;
  KeyPair same_id = other;
  same_id.id = key.id;  // another key that claims this key's id
  auto pk = parse_public_key(key.pubkey_setting());
  ASSERT_TRUE(pk) << pk.error();
  const Bytes data = bytes_of("the package");
  const std::string good = key.sign(data);
  struct Case {
    const char* what;
    Bytes data;
    std::string signature;
    const char* error;  // null: verifies
  };
  const Case cases[] = {
      {"prehashed", data, good, nullptr},
      {"plain", data, key.sign(data, false), nullptr},
      {"the file in Base64", data, base64(good.data(), good.size()), nullptr},
      {"CRLF lines", data,
       [&] {
         std::string s;
         for (char c : good) c == '\n' ? s += "\r\n" : s += c;
         return s;
       }(),
       nullptr},
      {"data changed", bytes_of("the packagf"), good, "the update signature does not verify"},
      {"another key", data, other.sign(data), "the update is signed with another key"},
      {"another key with this id", data, same_id.sign(data), "the update signature does not verify"},
      {"trusted comment changed", data, key.sign(data, true, "timestamp:2", "timestamp:1"),
       "the update signature's trusted comment does not verify"},
      {"missing", data, "", "the update has no signature"},
      {"not a signature", data, "hello", "the update signature is malformed"},
      {"no trusted comment", data, good.substr(0, good.find("trusted comment:", 30)),
       "the update signature is malformed"},
      {"short signature line", data, "untrusted comment: x\nRUQ=\ntrusted comment: t\nAAAA\n",
       "the update signature is malformed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto verified = verify(*pk, c.data, c.signature);
    if (!c.error) {
      EXPECT_TRUE(verified) << verified.error();
    } else {
      ASSERT_FALSE(verified);
      EXPECT_EQ(verified.error(), c.error);
    }
  }
  for (const char* bad : {"", "bm90IGEga2V5", "dW50cnVzdGVkIGNvbW1lbnQ6IHgKUldRPQo="}) {
    EXPECT_FALSE(parse_public_key(bad)) << bad;
  }
}

TEST(Manifest, OffersOnlyANewerVersionAndNeedsThisPlatformsPackage) {
  struct Case {
    const char* current;
    std::string manifest;
    std::optional<std::string> offered;  // the offered version; none for no update
    const char* error = nullptr;
  };
  const std::string url = "https://h/p.tar.gz";
  const Case cases[] = {
      {"1.3.1", manifest("1.4.0", url, "sig"), "1.4.0"},
      {"1.3.1", manifest("v1.3.10", url, "sig"), "v1.3.10"},
      {"1.3.1", manifest("1.3.1", url, "sig"), std::nullopt},
      {"1.3.1", manifest("1.2.9", url, "sig"), std::nullopt},
      {"1.4.0-beta.2", manifest("1.4.0", url, "sig"), "1.4.0"},
      {"1.4.0-beta.2", manifest("1.4.0-beta.10", url, "sig"), "1.4.0-beta.10"},
      {"1.4.0", manifest("1.4.0-rc.1", url, "sig"), std::nullopt},
      {"1.3.1", manifest("1.2.0", url, "sig", "darwin-aarch64"), std::nullopt},
      {"1.3.1", manifest("1.4.0", url, "sig", "darwin-aarch64"), std::nullopt,
       "the update manifest has no package for linux-x86_64"},
      {"1.3.1", manifest("1.4", url, "sig"), std::nullopt, "the update manifest has no valid version"},
      {"1.3.1", "[1, 2]", std::nullopt, "the update manifest is not a JSON object"},
      {"1.3.1", "{\"version\": ", std::nullopt, "the update manifest is not a JSON object"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.manifest);
    auto update = parse_manifest(c.manifest, c.current);
    if (c.error) {
      ASSERT_FALSE(update);
      EXPECT_EQ(update.error(), c.error);
      continue;
    }
    ASSERT_TRUE(update) << update.error();
    ASSERT_EQ(update->has_value(), c.offered.has_value());
    if (c.offered) {
      EXPECT_EQ((*update)->version, *c.offered);
      EXPECT_EQ((*update)->url, url);
      EXPECT_EQ((*update)->body, "Faster exports");
      EXPECT_EQ((*update)->date, "2026-12-01T10:00:00Z");
    }
  }
}

TEST(Check, TriesTheEndpointsInOrderOverTrustedHttpsOnly) {
  Deployment d;
  d.server->answer("/second/latest.json", {.body = manifest("1.5.0", "https://x/p", "sig")});
  d.server->answer("/third/latest.json", {.body = manifest("1.6.0", "https://x/p", "sig")});
  const std::string base = d.server->base_url();
  const std::string http_base = "http" + base.substr(5);
  d.settings.endpoints = {http_base + "/second/latest.json", base + "/missing/latest.json",
                          base + "/second/latest.json", base + "/third/latest.json"};
  auto found = check(d.settings);
  ASSERT_TRUE(found) << found.error();
  ASSERT_TRUE(found->has_value());
  EXPECT_EQ((*found)->version, "1.5.0");
  EXPECT_EQ(d.server->requests("/missing/latest.json"), 1);
  EXPECT_EQ(d.server->requests("/second/latest.json"), 1) << "the plain-HTTP address is never asked";
  EXPECT_EQ(d.server->requests("/third/latest.json"), 0);

  // A certificate the updater does not trust, and no endpoint left that answers.
  d.settings.endpoints = {base + "/second/latest.json"};
  d.settings.ca_file = (d.home / "nothing.pem").string();
  mirel_testing::write_file(d.home / "nothing.pem", "");
  ASSERT_FALSE(check(d.settings));
  d.settings.ca_file = d.server->ca_file().string();
  d.settings.endpoints = {base + "/missing/latest.json"};
  auto failed = check(d.settings);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "the update check failed: " + base + "/missing/latest.json answered HTTP 404");

  // Without endpoints or key: no update, and nothing asked.
  for (Settings unset : {Settings{.pubkey = "k"}, Settings{.endpoints = {base + "/third/latest.json"}}}) {
    auto none = check(unset);
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->has_value());
  }
  EXPECT_EQ(d.server->requests("/third/latest.json"), 0);
}

TEST(Install, DownloadsWithEventsSwapsTheProgramAndKeepsTheOldOneUntilTheNewStarts) {
  Deployment d;
  const Bytes package = tar_gz({{"./", {}, '5'}, {"./tarno", program("1.4.0")}, {"README", bytes_of("notes")}});
  d.offer(package, d.key.sign(package));
  auto update = check(d.settings);
  ASSERT_TRUE(update && update->has_value());

  std::optional<uint64_t> length;
  size_t received = 0;
  int finished = 0;
  auto downloaded = download(d.settings, **update,
                             {.started = [&](std::optional<uint64_t> n) { length = n; },
                              .progress = [&](size_t n) { received += n; },
                              .finished = [&] { ++finished; }});
  ASSERT_TRUE(downloaded) << downloaded.error();
  EXPECT_EQ(length, package.size());
  EXPECT_EQ(received, package.size());
  EXPECT_EQ(finished, 1);

  ASSERT_TRUE(install(d.settings, *downloaded));
  EXPECT_EQ(d.folder(),
            (std::map<std::string, std::string>{
                {"README", "notes"}, {"tarno", text_of(program("1.4.0"))}, {"tarno.old", text_of(program("1.3.1"))}}));
  EXPECT_EQ(fs::status(d.settings.program).permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
  remove_previous(d.settings.program);
  EXPECT_FALSE(fs::exists(d.home / "bin" / "tarno.old"));
}

TEST(Install, EveryRefusalLeavesTheProgramAsItWas) {
  Deployment d;
  KeyPair other;
  const Bytes good = tar_gz({{"tarno", program("1.4.0")}});
  const Bytes arm = tar_gz({{"tarno", program("1.4.0", 183)}});
  const Bytes no_program = tar_gz({{"tarno-cli", program("1.4.0")}});
  const Bytes escape = tar_gz({{"../tarno", program("1.4.0")}});
  const Bytes nested = tar_gz({{"bin/tarno", program("1.4.0")}});
  const Bytes link = tar_gz({{"tarno", {}, '2'}});
  const Bytes twice = tar_gz({{"tarno", program("1.4.0")}, {"./tarno", program("1.4.1")}});
  Bytes cut = good;
  cut.resize(cut.size() / 2);
  struct Case {
    const char* what;
    Bytes package;
    std::string signature;
    std::string error;
  };
  const Case cases[] = {
      {"signed with another key", good, other.sign(good), "the update is signed with another key"},
      {"package changed after signing", good, d.key.sign(tar_gz({{"tarno", program("1.4.9")}})),
       "the update signature does not verify"},
      {"no signature", good, "", "the update has no signature"},
      {"malformed signature", good, "untrusted comment: x\n", "the update signature is malformed"},
      {"another platform's program", arm, d.key.sign(arm),
       "the update package's tarno is not a program for linux-x86_64"},
      {"no program", no_program, d.key.sign(no_program), "the update package holds no tarno"},
      {"a path out of the folder", escape, d.key.sign(escape),
       "the update package holds a file outside its top folder: ../tarno"},
      {"a nested path", nested, d.key.sign(nested),
       "the update package holds a file outside its top folder: bin/tarno"},
      {"a link", link, d.key.sign(link), "the update package holds an entry that is not a file: tarno"},
      {"a name twice", twice, d.key.sign(twice), "the update package holds tarno twice"},
      {"cut short", cut, d.key.sign(cut), "the update package is cut short"},
      {"not gzip", bytes_of("plain text"), d.key.sign(bytes_of("plain text")),
       "the update package is not a gzip archive"},
  };
  const auto before = d.folder();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    d.offer(c.package, c.signature);
    auto update = check(d.settings);
    ASSERT_TRUE(update && update->has_value());
    auto package = download(d.settings, **update, {});
    auto outcome = package ? install(d.settings, *package) : std::unexpected(package.error());
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), c.error);
    EXPECT_EQ(d.folder(), before);
  }
  // A manifest for another platform only.
  d.offer(good, d.key.sign(good), "windows-x86_64");
  auto update = check(d.settings);
  ASSERT_FALSE(update);
  EXPECT_EQ(update.error(), "the update check failed: the update manifest has no package for linux-x86_64");
  EXPECT_EQ(d.folder(), before);
}

// Records the events the plug-in sends.
class EventLog final : public AppHandle {
 public:
  StateRegistry& state() override { return m_state; }
  Window* window(const std::string&) override { return nullptr; }
  void exit(int) override {}
  void emit(const std::string& event, const nlohmann::ordered_json& payload) override {
    std::lock_guard lock(m_mutex);
    events.push_back(event + " " + payload.dump());
  }
  mirel_platform::Result<fs::path> local_data_dir() override { return mirel_platform::fail("none"); }
  mirel_platform::Status create_tray(TraySpec) override { return {}; }
  mirel_platform::Status set_clipboard_files(const std::vector<std::string>&) override { return {}; }
  void run_on_main_thread(std::function<void()> task) override { task(); }
  bool on_ui_thread() const override { return true; }
  mirel_platform::Result<Window*> create_window(const WindowConfig&) override { return mirel_platform::fail("none"); }
  std::optional<DisplayInfo> primary_display() override { return std::nullopt; }

  std::vector<std::string> events;

 private:
  StateRegistry m_state;
  std::mutex m_mutex;
};

// One call of the plug-in, waited for: the JSON answer or "error: <text>".
std::string call(Plugin& plugin, EventLog& app, const std::string& command) {
  std::promise<std::string> answered;
  Invoke invoke{.command = command, .app = &app, .resolver = Resolver([&](Answer a) {
                                                   if (auto* e = std::get_if<ErrorText>(&a))
                                                     return answered.set_value("error: " + e->text);
                                                   answered.set_value(std::get<nlohmann::ordered_json>(a).dump());
                                                 })};
  plugin.handle(std::move(invoke));
  auto future = answered.get_future();
  EXPECT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready) << command;
  return future.get();
}

TEST(UpdaterPlugin, AnswersTheCheckAndReportsTheDownloadAsEvents) {
  Deployment d;
  EventLog app;
  auto unset = updater_plugin();
  unset->init(app, Context{});
  EXPECT_EQ(call(*unset, app, "check"), "null");
  for (const char* command : {"download", "install", "download_and_install"}) {
    EXPECT_EQ(call(*unset, app, command), "error: no update endpoint is configured");
  }

  // The package is for another platform: downloaded and verified, then refused; this test program,
  // the plug-in's installed program, stays as it was.
  const Bytes arm = tar_gz({{"mirel_desktop_tests", program("1.4.0", 183)}});
  d.offer(arm, d.key.sign(arm));
  Context context;
  context.config.version = "1.3.1";
  context.config.updater = {
      {"endpoints", d.settings.endpoints}, {"pubkey", d.settings.pubkey}, {"ca_file", d.settings.ca_file}};
  auto plugin = updater_plugin();
  plugin->init(app, context);
  EXPECT_EQ(call(*plugin, app, "download"), "error: no update is offered: check for one first");
  EXPECT_EQ(call(*plugin, app, "check"),
            R"({"currentVersion":"1.3.1","version":"1.4.0","date":"2026-12-01T10:00:00Z","body":"Faster exports"})");
  EXPECT_EQ(call(*plugin, app, "install"), "error: no update is downloaded");
  EXPECT_EQ(call(*plugin, app, "download_and_install"),
            "error: the update package's mirel_desktop_tests is not a program for linux-x86_64");
  ASSERT_GE(app.events.size(), 3u);
  EXPECT_EQ(app.events.front(),
            fmt::format(R"(updater-download {{"event":"Started","data":{{"contentLength":{}}}}})", arm.size()));
  EXPECT_EQ(app.events.back(), R"(updater-download {"event":"Finished"})");
  size_t received = 0;
  for (size_t i = 1; i + 1 < app.events.size(); ++i) {
    auto payload = nlohmann::json::parse(app.events[i].substr(app.events[i].find(' ') + 1));
    EXPECT_EQ(payload["event"], "Progress");
    received += payload["data"]["chunkLength"].get<size_t>();
  }
  EXPECT_EQ(received, arm.size());
  EXPECT_EQ(call(*plugin, app, "restart"), "error: plugin:updater|restart not found");
}

}  // namespace
}  // namespace mirel_desktop::updater
