#pragma once
// A loopback HTTPS server for download tests: a certificate for 127.0.0.1 made on start (its PEM
// file is what the client trusts), and scripted answers per path. Each connection runs on its own
// thread and is closed after one answer.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "mirel_platform/result.h"

namespace mirel_captions_testing {

struct Answer {
  int status = 200;
  std::string body;
  std::string location;               // sent as Location (redirects)
  size_t piece = 16 * 1024;           // bytes per write
  std::optional<size_t> stall_after;  // stop sending after this many body bytes until released
};

class HttpsServer {
 public:
  // The key and certificate are written into folder.
  static mirel_platform::Result<std::unique_ptr<HttpsServer>> start(const std::filesystem::path& folder);
  ~HttpsServer();

  std::string base_url() const;  // "https://127.0.0.1:PORT"
  const std::filesystem::path& ca_file() const;

  // Paths without an answer get 404.
  void answer(const std::string& path, Answer answer);
  // Lets every stalled answer go on.
  void release();
  // How many requests asked for the path so far.
  int requests(const std::string& path) const;
  // Waits until an answer to the path has stalled (at most timeout_ms); true when one did.
  bool wait_stalled(const std::string& path, int timeout_ms);

  struct State;

 private:
  explicit HttpsServer(std::unique_ptr<State> state);
  std::unique_ptr<State> m_state;
};

}  // namespace mirel_captions_testing
