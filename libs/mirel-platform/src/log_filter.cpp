#include <algorithm>
#include <cctype>

#include "mirel_platform/log_output.h"

namespace mirel_platform::log {
namespace {

std::string_view trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

std::optional<Level> parse_level(std::string_view text) {
  std::string lower(text);
  std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return std::tolower(c); });
  if (lower == "off") return Level::Off;
  if (lower == "error") return Level::Error;
  if (lower == "warn") return Level::Warn;
  if (lower == "info") return Level::Info;
  if (lower == "debug") return Level::Debug;
  if (lower == "trace") return Level::Trace;
  return std::nullopt;
}

bool valid_target(std::string_view target) {
  if (target.empty()) return false;
  return std::ranges::all_of(target,
                             [](unsigned char c) { return std::isalnum(c) || c == '_' || c == ':' || c == '-'; });
}

}  // namespace

std::optional<Filter> Filter::parse(std::string_view text) {
  Filter filter;
  size_t start = 0;
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) comma = text.size();
    const std::string_view piece = trim(text.substr(start, comma - start));
    start = comma + 1;
    if (piece.empty()) continue;
    const size_t equals = piece.find('=');
    if (equals == std::string_view::npos) {
      auto level = parse_level(piece);
      if (!level) return std::nullopt;
      filter.m_directives.push_back({{}, *level});
    } else {
      const std::string_view target = trim(piece.substr(0, equals));
      auto level = parse_level(trim(piece.substr(equals + 1)));
      if (!level || !valid_target(target)) return std::nullopt;
      filter.m_directives.push_back({std::string(target), *level});
    }
  }
  // The most specific directive first; among equals the later one wins.
  std::ranges::stable_sort(filter.m_directives,
                           [](const Directive& a, const Directive& b) { return a.target.size() > b.target.size(); });
  return filter;
}

bool Filter::enabled(Level level, std::string_view target) const {
  const Directive* best = nullptr;
  for (const Directive& directive : m_directives) {
    if (best && directive.target.size() < best->target.size()) break;
    if (target.starts_with(directive.target)) best = &directive;  // the later of equal length wins
  }
  if (!best) return false;
  return level != Level::Off && static_cast<uint8_t>(level) <= static_cast<uint8_t>(best->level);
}

Level Filter::max_level() const {
  uint8_t most = 0;
  for (const Directive& directive : m_directives) most = std::max(most, static_cast<uint8_t>(directive.level));
  return static_cast<Level>(most);
}

Filter filter_from_env(const char* value) {
  if (value && is_valid_utf8(value)) {
    if (auto parsed = Filter::parse(value)) return *parsed;
  }
  return *Filter::parse(kDefaultFilter);
}

}  // namespace mirel_platform::log
