#pragma once
// What every download of the program over libcurl shares: HTTPS only, redirects too and a few at
// most, no signals, a time limit to connect, a transfer that stalls fails, an optional CA file.
// Included only where a transfer is made; those targets link libcurl.

#include <curl/curl.h>

namespace mirel_platform {

struct HttpsLimits {
  long max_redirects;
  long connect_timeout_s;
  long stall_timeout_s;  // a transfer that moves no byte this long fails
  const char* ca_file;   // empty or null: the system's certificates
};

inline void restrict_to_https(CURL* curl, char (&error_text)[CURL_ERROR_SIZE], const HttpsLimits& limits) {
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, limits.max_redirects);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, limits.connect_timeout_s);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, limits.stall_timeout_s);
  if (limits.ca_file && *limits.ca_file) curl_easy_setopt(curl, CURLOPT_CAINFO, limits.ca_file);
}

}  // namespace mirel_platform
