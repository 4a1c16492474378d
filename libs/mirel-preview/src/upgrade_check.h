#pragma once
// The request check of the preview upgrade, apart from the sockets so it can be tested on its own.

#include <string>
#include <string_view>
#include <vector>

#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/message.hpp>

namespace mirel_preview {

using UpgradeRequest = boost::beast::http::request<boost::beast::http::empty_body>;

enum class UpgradeVerdict {
  not_upgrade,  // not a WebSocket upgrade request: closed without a reply
  refused,      // a valid upgrade with another path or a foreign Origin: the 403 refusal
  accepted,     // upgraded
};

// The exact bytes of the refusal: status line, the empty line, the body; no header fields.
inline constexpr std::string_view kRefusal = "HTTP/1.1 403 Forbidden\r\n\r\ninvalid preview token";

// Method GET, HTTP/1.1 or later, Connection holding "upgrade", Upgrade holding "websocket",
// Sec-WebSocket-Version 13 and a Sec-WebSocket-Key of at most 24 characters.
bool is_websocket_upgrade(const UpgradeRequest& request);

// The verdict for one request. The path is the target before the first "?" and must equal
// expected_path byte for byte (compared in constant time); an Origin field, when present, must be one
// of allowed_origins.
UpgradeVerdict check_upgrade(const UpgradeRequest& request, std::string_view expected_path,
                             const std::vector<std::string>& allowed_origins);

// The request as the WebSocket layer's own accept wants it: version 1.1 and a Host field, so that a
// request this check accepted is never answered with that layer's 400.
UpgradeRequest normalized_for_accept(const UpgradeRequest& request);

}  // namespace mirel_preview
