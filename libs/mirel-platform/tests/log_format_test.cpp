#include <gtest/gtest.h>

#include "mirel_platform/log_output.h"

using namespace mirel_platform::log;
using mirel_platform::is_valid_utf8;
using std::chrono::system_clock;

namespace {

system_clock::time_point utc(int y, unsigned m, unsigned d, int hh, int mm, int ss, int us) {
  using namespace std::chrono;
  const sys_days date = year{y} / month{m} / std::chrono::day{d};
  return system_clock::time_point(date + hours{hh} + minutes{mm} + seconds{ss} + microseconds{us});
}

Event event(Level level, std::string_view target, std::string message, FieldList fields = {}) {
  return Event{level, target, std::move(message), std::move(fields), std::source_location::current()};
}

}  // namespace

TEST(LogFormat, StartUpLine) {
  const auto line = format_line(event(Level::Info, "tarno_lib", "TARNO starting", {field("version", "1.0.0")}), {},
                                utc(2025, 3, 7, 8, 15, 2, 123456), Colour::Off);
  EXPECT_EQ(line, "2025-03-07T08:15:02.123456Z  INFO tarno_lib: TARNO starting version=\"1.0.0\"\n");
}

TEST(LogFormat, LevelsFieldsAndSpans) {
  const auto t = utc(2024, 12, 31, 23, 59, 59, 999999);
  struct Case {
    Event e;
    std::vector<SpanRecord> spans;
    std::string expected;
  };
  std::vector<Case> cases;
  cases.push_back(
      {event(Level::Error, "tarno_lib", "thread panicked: boom", {field("location", display("src/a.cpp:7"))}),
       {},
       "2024-12-31T23:59:59.999999Z ERROR tarno_lib: thread panicked: boom location=src/a.cpp:7\n"});
  cases.push_back({event(Level::Warn, "tarno_lib::prefs", "x",
                         {field("n", 3), field("u", 4u), field("ok", true), field("f", 1.0), field("g", 0.25)}),
                   {},
                   "2024-12-31T23:59:59.999999Z  WARN tarno_lib::prefs: x n=3 u=4 ok=true f=1.0 g=0.25\n"});
  cases.push_back({event(Level::Debug, "m", "quoted", {field("path", "a\"b\\c\nd\x1b")}),
                   {},
                   "2024-12-31T23:59:59.999999Z DEBUG m: quoted path=\"a\\\"b\\\\c\\nd\\u{1b}\"\n"});
  cases.push_back({event(Level::Trace, "m", "in spans"),
                   {{"take", {field("id", 7)}}, {"export", {}}},
                   "2024-12-31T23:59:59.999999Z TRACE take{id=7}:export: m: in spans\n"});
  cases.push_back(
      {event(Level::Info, "m", "", {field("only", 1)}), {}, "2024-12-31T23:59:59.999999Z  INFO m: only=1\n"});
  for (const Case& c : cases) EXPECT_EQ(format_line(c.e, c.spans, t, Colour::Off), c.expected);
}

TEST(LogFormat, TimesOutsideFourDigitYears) {
  using namespace std::chrono;
  EXPECT_EQ(format_time(system_clock::time_point{}), "1970-01-01T00:00:00.000000Z");
  // Past the nanosecond clock's range: microsecond time points.
  auto far = [](int y) { return sys_time<microseconds>(sys_days(year{y} / January / 2)) + hours{3} + microseconds{6}; };
  EXPECT_EQ(format_time(far(12025)), "+12025-01-02T03:00:00.000006Z");
  EXPECT_EQ(format_time(far(-1)), "-0001-01-02T03:00:00.000006Z");
  EXPECT_EQ(format_time(utc(1969, 12, 31, 23, 59, 59, 500000)), "1969-12-31T23:59:59.500000Z");
}

TEST(LogFormat, ColourOnlyWhenAsked) {
  const auto e = event(Level::Info, "tarno_lib", "hello", {field("k", "v")});
  const auto plain = format_line(e, {}, utc(2025, 1, 1, 0, 0, 0, 0), Colour::Off);
  const auto coloured = format_line(e, {}, utc(2025, 1, 1, 0, 0, 0, 0), Colour::On);
  EXPECT_EQ(plain.find('\x1b'), std::string::npos);
  EXPECT_NE(coloured.find("\x1b[32m INFO\x1b[0m"), std::string::npos) << coloured;

  EXPECT_EQ(console_colour_from_env(nullptr), Colour::On);
  EXPECT_EQ(console_colour_from_env(""), Colour::On);
  EXPECT_EQ(console_colour_from_env("1"), Colour::Off);
  EXPECT_EQ(console_colour_from_env("\xff"), Colour::On);  // not valid UTF-8
}

TEST(LogFormat, Utf8Validation) {
  EXPECT_TRUE(is_valid_utf8("plain"));
  EXPECT_TRUE(is_valid_utf8("Gr\xc3\xbc\xc3\x9f \xe2\x82\xac \xf0\x9f\x8e\xa5"));
  EXPECT_FALSE(is_valid_utf8("\xc3"));          // cut short
  EXPECT_FALSE(is_valid_utf8("\xc0\xaf"));      // overlong
  EXPECT_FALSE(is_valid_utf8("\xed\xa0\x80"));  // surrogate
  EXPECT_FALSE(is_valid_utf8("\xf4\x90\x80\x80"));
}
