#include "upgrade_check.h"

#include <algorithm>

#include <boost/beast/http/rfc7230.hpp>

#include "mirel_preview/token.h"

namespace mirel_preview {

namespace http = boost::beast::http;

namespace {

bool has_token(const UpgradeRequest& request, http::field name, std::string_view token) {
  const auto it = request.find(name);
  if (it == request.end()) return false;
  return http::token_list{it->value()}.exists(boost::beast::string_view(token.data(), token.size()));
}

}  // namespace

bool is_websocket_upgrade(const UpgradeRequest& request) {
  if (request.method() != http::verb::get || request.version() < 11) return false;
  if (!has_token(request, http::field::connection, "upgrade")) return false;
  if (!has_token(request, http::field::upgrade, "websocket")) return false;
  const auto version = request.find(http::field::sec_websocket_version);
  if (version == request.end() || version->value() != "13") return false;
  const auto key = request.find(http::field::sec_websocket_key);
  return key != request.end() && key->value().size() <= 24;
}

UpgradeVerdict check_upgrade(const UpgradeRequest& request, std::string_view expected_path,
                             const std::vector<std::string>& allowed_origins) {
  if (!is_websocket_upgrade(request)) return UpgradeVerdict::not_upgrade;
  const auto target = request.target();
  const std::string_view path(target.data(), std::min(target.find('?'), target.size()));
  const bool path_ok = constant_time_equal(path, expected_path);
  bool origin_ok = true;
  if (const auto origin = request.find(http::field::origin); origin != request.end()) {
    const std::string_view value(origin->value().data(), origin->value().size());
    origin_ok = std::find(allowed_origins.begin(), allowed_origins.end(), value) != allowed_origins.end();
  }
  return path_ok && origin_ok ? UpgradeVerdict::accepted : UpgradeVerdict::refused;
}

UpgradeRequest normalized_for_accept(const UpgradeRequest& request) {
  UpgradeRequest copy = request;
  copy.version(11);
  if (copy.find(http::field::host) == copy.end()) copy.set(http::field::host, "127.0.0.1");
  return copy;
}

}  // namespace mirel_preview
