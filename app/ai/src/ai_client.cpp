#include "tarno_lib/ai/ai_client.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include <nlohmann/json.hpp>

#include "json_record.h"
#include "mirel_captions/transcript.h"
#include "mirel_platform/log.h"
#include "mirel_platform/try.h"
#include "mirel_platform/utf8.h"
#include "tarno_lib/prefs/prefs.h"

namespace tarno_lib::ai {
namespace {

using mirel_platform::fail_text;
using mirel_platform::Result;
using mirel_platform::Status;

std::string_view reason_phrase(long status) {
  switch (status) {
    case 300:
      return "Multiple Choices";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 304:
      return "Not Modified";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 402:
      return "Payment Required";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 406:
      return "Not Acceptable";
    case 408:
      return "Request Timeout";
    case 409:
      return "Conflict";
    case 410:
      return "Gone";
    case 411:
      return "Length Required";
    case 413:
      return "Payload Too Large";
    case 415:
      return "Unsupported Media Type";
    case 422:
      return "Unprocessable Entity";
    case 429:
      return "Too Many Requests";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    case 505:
      return "HTTP Version Not Supported";
    default:
      return "<unknown status code>";
  }
}

std::string valid_utf8(std::string_view bytes) {
  if (mirel_platform::is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size());
  for (char32_t c : mirel_platform::decode_utf8_lossy(bytes)) mirel_platform::append_utf8(out, c);
  return out;
}

// Visible ASCII, space, tab and bytes of 0x80 and above: what a header value may hold.
bool valid_header_value(std::string_view value) {
  for (unsigned char c : value) {
    if (c == '\t' || c >= 0x80) continue;
    if (c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

bool is_loopback_host(std::string host) {
  for (auto& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (host.size() > 1 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  return host == "localhost" || host == "::1" || host.starts_with("127.");
}

struct UrlParts {
  std::string scheme;
  std::string host;
};

std::optional<UrlParts> url_parts(const std::string& url) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), curl_url_cleanup);
  if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return std::nullopt;
  UrlParts parts;
  for (auto [part, out] : {std::pair{CURLUPART_SCHEME, &parts.scheme}, std::pair{CURLUPART_HOST, &parts.host}}) {
    char* text = nullptr;
    if (curl_url_get(handle.get(), part, &text, 0) != CURLUE_OK) return std::nullopt;
    *out = text;
    curl_free(text);
  }
  return parts;
}

struct Transfer {
  std::string body;
  long last_status = 0;
  // The headers of a final answer have arrived: a failure from here on is one of reading the body.
  bool answered = false;
};

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    const size_t space = line.find(' ');
    transfer.last_status =
        space == std::string_view::npos ? 0 : std::atol(std::string(line.substr(space + 1, 3)).c_str());
  } else if ((line == "\r\n" || line == "\n") && transfer.last_status >= 200) {
    transfer.answered = true;
  }
  return size * count;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  transfer.answered = true;
  transfer.body.append(data, size * count);
  return size * count;
}

void ensure_curl() {
  static std::once_flag ready;
  std::call_once(ready, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool url_char(char c) { return c > ' ' && c != '"' && c != '\'' && c != '<' && c != '>' && c != '`'; }

}  // namespace

std::string_view trim(std::string_view text) { return mirel_captions::whisper::trim_white_space(text); }

Result<AiConfig> load_ai_config(const prefs::Prefs& prefs) {
  AiConfig config;
  config.base_url = prefs.get("ai-base-url").value_or("");
  config.api_key = prefs.get(prefs::kApiKey).value_or("");
  config.model = prefs.get("ai-model").value_or("");
  if (trim(config.base_url).empty() || trim(config.model).empty()) return fail_text(kNotConfigured);
  return config;
}

std::string ai_endpoint_url(const AiConfig& config) {
  std::string_view base = trim(config.base_url);
  while (base.ends_with('/')) base.remove_suffix(1);
  return std::string(base) + "/chat/completions";
}

std::string request_body(std::string_view model, std::string_view system, std::string_view user, uint32_t max_tokens) {
  // nlohmann's object keeps its keys sorted, which is the order the body is written in.
  nlohmann::json body = {
      {"max_tokens", max_tokens},
      {"messages",
       nlohmann::json::array({{{"content", system}, {"role", "system"}}, {{"content", user}, {"role", "user"}}})},
      {"model", model},
      {"temperature", 0.2},
  };
  return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

Result<std::string> read_reply(std::string_view body) {
  nlohmann::json reply;
  try {
    reply = nlohmann::json::parse(body);
  } catch (const nlohmann::json::exception&) {
    return fail_text(kBadResponse);
  }
  auto record = JsonRecord::of(reply, 1);
  const nlohmann::json* choices = record ? record->field("choices", 0) : nullptr;
  if (!choices || !choices->is_array()) return fail_text(kBadResponse);
  // Every choice must be a Choice; only the first is used.
  std::optional<std::string> first;
  for (size_t i = 0; i < choices->size(); ++i) {
    auto choice = JsonRecord::of((*choices)[i], 1);
    const nlohmann::json* message = choice ? choice->field("message", 0) : nullptr;
    auto msg = message ? JsonRecord::of(*message, 1) : std::nullopt;
    if (!msg) return fail_text(kBadResponse);
    const nlohmann::json* content = msg->field("content", 0);
    if (content && !content->is_null() && !content->is_string()) return fail_text(kBadResponse);
    if (i == 0) first = content && content->is_string() ? content->get<std::string>() : std::string();
  }
  if (!first || trim(*first).empty()) return fail_text(kBadResponse);
  return *first;
}

Result<std::string> chat_completion(const AiConfig& config, std::string_view system, std::string_view user,
                                    uint32_t max_tokens, const ChatTimeouts& timeouts) {
  ensure_curl();
  const std::string url = ai_endpoint_url(config);
  const std::string_view key = trim(config.api_key);
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return fail_text(kRequestFailed);

  if (!valid_header_value(key)) {
    MLOG_WARN(kLogTarget, "AI request failed: the API key is not a valid header value");
    return fail_text(kRequestFailed);
  }
  if (auto parts = url_parts(url); parts && parts->scheme == "http" && !is_loopback_host(parts->host)) {
    MLOG_WARN(kLogTarget, "AI address {} is plain HTTP: the API key and the request travel unencrypted",
              log_safe(url, key));
  }

  const std::string body = request_body(trim(config.model), system, user, max_tokens);
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(nullptr, curl_slist_free_all);
  for (const std::string& line : {"Authorization: Bearer " + std::string(key),
                                  std::string("Content-Type: application/json"), std::string("Expect:")}) {
    headers.reset(curl_slist_append(headers.release(), line.c_str()));
    if (!headers) return fail_text(kRequestFailed);
  }

  Transfer transfer;
  char error_text[CURL_ERROR_SIZE] = {};
  CURL* h = curl.get();
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, timeouts.connect_ms);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, timeouts.total_ms);
  curl_easy_setopt(h, CURLOPT_POST, 1L);
  curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);

  const CURLcode done = curl_easy_perform(h);
  if (done != CURLE_OK) {
    if (transfer.answered) return fail_text(kRequestFailed);  // the body could not be read
    const std::string cause = error_text[0] != '\0' ? error_text : curl_easy_strerror(done);
    MLOG_WARN(kLogTarget, "AI request failed: {}", log_safe(cause, key));
    return fail_text(kRequestFailed);
  }
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  const std::string text = valid_utf8(transfer.body);
  if (status < 200 || status > 299) {
    MLOG_WARN(kLogTarget, "AI endpoint returned {} {}: {}", status, reason_phrase(status),
              log_safe(truncate_chars(text, 300), key));
    return fail_text(status == 401 || status == 403 ? kAuthFailed : kRequestFailed);
  }
  return read_reply(text);
}

std::optional<std::string_view> extract_json(std::string_view text) {
  text = trim(text);
  if (text.starts_with("```")) {
    text.remove_prefix(text.starts_with("```json") ? 7 : 3);
    if (size_t fence = text.find("```"); fence != std::string_view::npos) text = text.substr(0, fence);
  }
  const size_t open = text.find_first_of("[{");
  if (open == std::string_view::npos) return std::nullopt;
  const char opener = text[open];
  const char closer = opener == '[' ? ']' : '}';
  int depth = 0;
  bool in_string = false;
  for (size_t i = open; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == opener) {
      ++depth;
    } else if (c == closer && --depth == 0) {
      return text.substr(open, i - open + 1);
    }
  }
  return std::nullopt;
}

std::string truncate_chars(std::string_view text, size_t n) {
  size_t count = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (count++ == n) return std::string(text.substr(0, i));
  }
  return std::string(text);
}

std::string log_safe(std::string_view text, std::string_view secret) {
  std::string masked(text);
  if (!secret.empty()) {
    for (size_t at = masked.find(secret); at != std::string::npos; at = masked.find(secret, at + 10))
      masked.replace(at, secret.size(), "[redacted]");
  }
  std::string out;
  size_t i = 0;
  while (i < masked.size()) {
    const size_t mark = masked.find("://", i);
    if (mark == std::string::npos) break;
    size_t end = mark + 3;
    while (end < masked.size() && url_char(masked[end])) ++end;
    out.append(masked, i, mark + 3 - i);
    std::string_view rest = std::string_view(masked).substr(mark + 3, end - mark - 3);
    const size_t authority_end = std::min(rest.find_first_of("/?#"), rest.size());
    if (size_t at = rest.substr(0, authority_end).rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
    out.append(rest.substr(0, std::min(rest.find_first_of("?#"), rest.size())));
    i = end;
  }
  out.append(masked, i);
  return out;
}

Status ai_test_connection(const AiConfig& config, const ChatTimeouts& timeouts) {
  auto reply =
      TRY(chat_completion(config, "You are a connection test.", "Reply with the single word: pong", 16, timeouts));
  if (trim(reply).empty()) return fail_text(kBadResponse);
  return {};
}

}  // namespace tarno_lib::ai
