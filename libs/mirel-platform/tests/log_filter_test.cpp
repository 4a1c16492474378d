#include <gtest/gtest.h>

#include "mirel_platform/log_output.h"

using namespace mirel_platform::log;

TEST(LogFilter, DefaultFilter) {
  EXPECT_EQ(kDefaultFilter.size(), 156u);
  const Filter filter = filter_from_env(nullptr);
  struct Case {
    Level level;
    const char* target;
    bool passes;
  };
  const Case cases[] = {
      {Level::Info, "tarno_lib::prefs", true},
      {Level::Info, "mirel_audio::capture", false},
      {Level::Debug, "tarno_lib", false},
      {Level::Warn, "mirel_audio::capture", true},
      {Level::Warn, "anything", true},
      {Level::Error, "mirel_camera::capture", true},
      {Level::Info, "mirel_captions::whisper", false},
      {Level::Info, "mirel_preview::server", true},
      {Level::Trace, "mirel_render", false},
  };
  for (const Case& c : cases) EXPECT_EQ(filter.enabled(c.level, c.target), c.passes) << c.target;
  EXPECT_EQ(filter.max_level(), Level::Info);
}

TEST(LogFilter, EnvironmentValue) {
  // One bad directive: the whole variable is ignored and the default applies.
  const Filter mixed = filter_from_env("debug,tarno_lib=loud");
  EXPECT_FALSE(mixed.enabled(Level::Debug, "tarno_lib"));
  EXPECT_TRUE(mixed.enabled(Level::Info, "tarno_lib"));

  // Set but empty: no directive, nothing passes.
  const Filter empty = filter_from_env("");
  EXPECT_FALSE(empty.enabled(Level::Error, "tarno_lib"));

  // Most specific wins in both directions.
  const Filter specific = filter_from_env("info,mirel_audio=debug,mirel_audio::capture=error");
  EXPECT_TRUE(specific.enabled(Level::Debug, "mirel_audio::mix"));
  EXPECT_FALSE(specific.enabled(Level::Warn, "mirel_audio::capture::imp"));
  EXPECT_TRUE(specific.enabled(Level::Info, "tarno_lib"));
  EXPECT_EQ(specific.max_level(), Level::Debug);

  // Without a bare level, an unmatched target is dropped.
  const Filter only = filter_from_env("tarno_lib=trace");
  EXPECT_TRUE(only.enabled(Level::Trace, "tarno_lib::session"));
  EXPECT_FALSE(only.enabled(Level::Error, "mirel_capture"));

  EXPECT_FALSE(Filter::parse("verbose").has_value());
  EXPECT_FALSE(Filter::parse("=info").has_value());
  EXPECT_TRUE(Filter::parse(" WARN , tarno_lib = Info ").has_value());
  EXPECT_FALSE(filter_from_env("\xff").enabled(Level::Debug, "tarno_lib"));  // not UTF-8: default
}
