// What a peer of the preview server sends: the input is read as the server reads an upgrade
// request (its head up to 8 KiB, no body), checked as the server checks it, and what follows is fed
// to the scanner that watches an upgraded page, in pieces of the sizes the first byte gives. Any
// crash or sanitizer report is a fault, and so is an accepted request whose path is not the token's
// or that the WebSocket layer would not take.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <boost/beast/core/error.hpp>
#include <boost/beast/http/parser.hpp>

#include "peer_frames.h"
#include "upgrade_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace mirel_preview;
  namespace http = boost::beast::http;
  static const std::string expected = "/ws/0123456789abcdef0123456789abcdef";
  static const std::vector<std::string> origins = {"tarno://localhost"};
  if (size == 0) return 0;
  const size_t piece = 1 + data[0] % 64;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  http::request_parser<http::empty_body> parser;
  parser.header_limit(8192);
  parser.body_limit(0);
  boost::beast::error_code ec;
  size_t used = 0;
  while (used < bytes.size() && !parser.is_done() && !ec) {
    const size_t n = parser.put(boost::asio::buffer(bytes.data() + used, bytes.size() - used), ec);
    if (n == 0 && !ec) break;
    used += n;
  }
  if (ec || !parser.is_done()) return 0;
  const UpgradeRequest& request = parser.get();
  if (check_upgrade(request, expected, origins) == UpgradeVerdict::accepted) {
    const std::string_view target(request.target().data(), request.target().size());
    if (target.substr(0, target.find('?')) != expected) std::abort();
    if (!is_websocket_upgrade(normalized_for_accept(request))) std::abort();
  }
  PeerFrameScanner scanner;
  for (size_t at = used; at < bytes.size(); at += piece) {
    const auto* start = reinterpret_cast<const uint8_t*>(bytes.data() + at);
    if (scanner.feed(std::span<const uint8_t>(start, std::min(piece, bytes.size() - at)))) break;
  }
  return 0;
}
