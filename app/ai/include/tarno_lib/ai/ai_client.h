#pragma once
// The client of the user's chat-completions service: its settings, the one request operation, the
// reading of the service's reply and of the JSON inside a model's free-text answer. Every call is
// one stateless request; the API key is never logged and never handed to the page.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "mirel_platform/result.h"

namespace tarno_lib::prefs {
class Prefs;
}

namespace tarno_lib::ai {

inline constexpr const char* kLogTarget = "tarno_lib::ai";

inline constexpr const char* kNotConfigured = "#ai-not-configured";
inline constexpr const char* kRequestFailed = "#ai-request-failed";
inline constexpr const char* kAuthFailed = "#ai-auth-failed";
inline constexpr const char* kBadResponse = "#ai-bad-response";

// The three settings as stored (each use trims them).
struct AiConfig {
  std::string base_url;
  std::string api_key;
  std::string model;
};

// "ai-base-url", "ai-api-key" (credential store first, then an older prefs.json entry) and
// "ai-model"; "#ai-not-configured" when the base address or the model is blank. An empty key is fine.
mirel_platform::Result<AiConfig> load_ai_config(const prefs::Prefs& prefs);

// The base address trimmed, without its trailing slashes, + "/chat/completions".
std::string ai_endpoint_url(const AiConfig& config);

struct ChatTimeouts {
  long connect_ms = 15'000;
  // Connecting, sending, waiting and reading the whole body.
  long total_ms = 180'000;
};

// The request body: compact JSON, keys sorted, temperature 0.2.
std::string request_body(std::string_view model, std::string_view system, std::string_view user, uint32_t max_tokens);

// One POST to the endpoint; the first choice's content as received (not trimmed), or
// "#ai-request-failed", "#ai-auth-failed" (401, 403) or "#ai-bad-response". Blocking: callers run
// it on the job pool. Follows no redirects; an http address to a host other than loopback is sent
// with a warning that the key travels unencrypted.
mirel_platform::Result<std::string> chat_completion(const AiConfig& config, std::string_view system,
                                                    std::string_view user, uint32_t max_tokens,
                                                    const ChatTimeouts& timeouts = {});

// The first choice's content of a reply body that must be exactly one JSON value; "#ai-bad-response"
// for anything else, no choice, or a content that is null, absent or blank.
mirel_platform::Result<std::string> read_reply(std::string_view body);

// The first JSON array or object of a model's answer (a ``` or ```json fence dropped first), the
// brackets matched outside strings; none when there is no opener or it is never closed.
std::optional<std::string_view> extract_json(std::string_view text);

// The first n characters (code points) of a UTF-8 text.
std::string truncate_chars(std::string_view text, size_t n);

// The text with the user-info and the query of every address in it removed, and `secret` (when not
// empty) masked: what may go into a log line.
std::string log_safe(std::string_view text, std::string_view secret);

// Unicode White_Space removed from both ends.
std::string_view trim(std::string_view text);

// The request of the command ai_test_connection (after load_ai_config): null, the request's error,
// or "#ai-bad-response" for a blank answer. Any other answer counts as a working connection.
mirel_platform::Status ai_test_connection(const AiConfig& config, const ChatTimeouts& timeouts = {});

}  // namespace tarno_lib::ai
