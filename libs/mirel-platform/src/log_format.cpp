#include <cmath>

#include "mirel_platform/log_output.h"

namespace mirel_platform::log {
namespace {

constexpr std::string_view kDim = "\x1b[2m";
constexpr std::string_view kBold = "\x1b[1m";
constexpr std::string_view kItalic = "\x1b[3m";
constexpr std::string_view kReset = "\x1b[0m";

std::string_view level_text(Level level) {
  switch (level) {
    case Level::Error:
      return "ERROR";
    case Level::Warn:
      return " WARN";
    case Level::Info:
      return " INFO";
    case Level::Debug:
      return "DEBUG";
    case Level::Trace:
      return "TRACE";
    case Level::Off:
      break;
  }
  return "  OFF";
}

std::string_view level_colour(Level level) {
  switch (level) {
    case Level::Error:
      return "\x1b[31m";
    case Level::Warn:
      return "\x1b[33m";
    case Level::Info:
      return "\x1b[32m";
    case Level::Debug:
      return "\x1b[34m";
    case Level::Trace:
      return "\x1b[35m";
    case Level::Off:
      break;
  }
  return "";
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void civil_from_days(int64_t days, int64_t& year, unsigned& month, unsigned& day) {
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(days - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  year = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = doy - (153 * mp + 2) / 5 + 1;
  month = mp < 10 ? mp + 3 : mp - 9;
  if (month <= 2) ++year;
}

std::string format_double(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  std::string text = fmt::format("{}", value);
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

void append_value(std::string& out, const Value& value) {
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::string>) {
          out += debug_quote(v);
        } else if constexpr (std::is_same_v<T, Display>) {
          out += v.text;
        } else if constexpr (std::is_same_v<T, bool>) {
          out += v ? "true" : "false";
        } else if constexpr (std::is_same_v<T, double>) {
          out += format_double(v);
        } else {
          out += fmt::format("{}", v);
        }
      },
      value);
}

void append_fields(std::string& out, const FieldList& fields, Colour colour, bool leading_space) {
  bool first = !leading_space;
  for (const Field& f : fields) {
    if (!first) out += ' ';
    first = false;
    if (colour == Colour::On) {
      out.append(kItalic).append(f.name).append(kReset).append(kDim).append("=").append(kReset);
    } else {
      out.append(f.name).append("=");
    }
    append_value(out, f.value);
  }
}

}  // namespace

std::string debug_quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += fmt::format("\\u{{{:x}}}", c);
        } else {
          out += ch;
        }
    }
  }
  out += '"';
  return out;
}

std::string format_time(std::chrono::sys_time<std::chrono::microseconds> time) {
  const int64_t micros = time.time_since_epoch().count();
  int64_t days = micros / 86'400'000'000LL;
  int64_t rest = micros % 86'400'000'000LL;
  if (rest < 0) {
    rest += 86'400'000'000LL;
    --days;
  }
  int64_t year;
  unsigned month, day;
  civil_from_days(days, year, month, day);
  const int64_t secs = rest / 1'000'000;
  const int64_t us = rest % 1'000'000;
  std::string year_text;
  if (year > 9999) {
    year_text = fmt::format("+{}", year);
  } else if (year < 0) {
    year_text = fmt::format("-{:04}", -year);
  } else {
    year_text = fmt::format("{:04}", year);
  }
  return fmt::format("{}-{:02}-{:02}T{:02}:{:02}:{:02}.{:06}Z", year_text, month, day, secs / 3600, (secs / 60) % 60,
                     secs % 60, us);
}

std::string format_line(const Event& event, const std::vector<SpanRecord>& spans,
                        std::chrono::system_clock::time_point time, Colour colour) {
  const bool c = colour == Colour::On;
  std::string out;
  out.reserve(96 + event.message.size());
  if (c) out += kDim;
  out += format_time(time);
  if (c) out += kReset;
  out += ' ';
  if (c) out += level_colour(event.level);
  out += level_text(event.level);
  if (c) out += kReset;
  out += ' ';
  if (!spans.empty()) {
    for (const SpanRecord& span : spans) {
      if (c) out += kBold;
      out += span.name;
      if (!span.fields.empty()) {
        out += '{';
        append_fields(out, span.fields, colour, false);
        out += '}';
      }
      if (c) out += kReset;
      out += ':';
    }
    out += ' ';
  }
  if (c) out += kDim;
  out.append(event.target).append(":");
  if (c) out += kReset;
  out += ' ';
  out += event.message;
  append_fields(out, event.fields, colour, !event.message.empty());
  out += '\n';
  return out;
}

}  // namespace mirel_platform::log
