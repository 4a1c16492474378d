// The number, string and layout rules of the writer.

#include <gtest/gtest.h>

#include <limits>

#include "mirel_project/json_writer.h"

namespace mirel_project {
namespace {

TEST(FormatNumbers, F64) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {2.0, "2.0"},
      {0.1, "0.1"},
      {0.00001, "0.00001"},
      {0.000001, "1e-6"},
      {1.5e-7, "1.5e-7"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e+16"},
      {1.25e17, "1.25e+17"},
      {123.456, "123.456"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {-2.5, "-2.5"},
      {0.30000000000000004, "0.30000000000000004"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {std::numeric_limits<double>::denorm_min(), "5e-324"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_f64(c.value), c.text) << c.text;
}

TEST(FormatNumbers, F32UsesItsOwnDigitsAndRange) {
  struct Case {
    float value;
    const char* text;
  };
  const Case cases[] = {
      {0.045f, "0.045"},
      {0.08f, "0.08"},
      {1.0f, "1.0"},
      {0.000001f, "0.000001"},
      {1e-7f, "1e-7"},
      {1e12f, "1000000000000.0"},
      {1e13f, "1e+13"},
      {16777216.0f, "16777216.0"},
      {std::numeric_limits<float>::max(), "3.4028235e+38"},
      {std::numeric_limits<float>::infinity(), "null"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_f32(c.value), c.text) << c.text;
}

TEST(JsonWriterLayout, PrettyAndCompact) {
  auto write = [](JsonWriter::Layout layout) {
    JsonWriter w(layout);
    w.begin_object();
    w.key("a");
    w.begin_array();
    w.value_f64(1.0);
    w.value_f64(2.5);
    w.end_array();
    w.key("empty");
    w.begin_array();
    w.end_array();
    w.key("o");
    w.begin_object();
    w.end_object();
    w.key("s");
    w.value_string("q\" b\\ \b\t\n\f\r \x01\x1f \x7f\xc3\xa9");
    w.key("n");
    w.value_null();
    w.end_object();
    return w.take();
  };
  EXPECT_EQ(write(JsonWriter::Layout::pretty),
            "{\n  \"a\": [\n    1.0,\n    2.5\n  ],\n  \"empty\": [],\n  \"o\": {},\n"
            "  \"s\": \"q\\\" b\\\\ \\b\\t\\n\\f\\r \\u0001\\u001f \x7f\xc3\xa9\",\n  \"n\": null\n}");
  EXPECT_EQ(write(JsonWriter::Layout::compact),
            "{\"a\":[1.0,2.5],\"empty\":[],\"o\":{},\"s\":\"q\\\" b\\\\ \\b\\t\\n\\f\\r \\u0001\\u001f \x7f\xc3\xa9\","
            "\"n\":null}");
}

}  // namespace
}  // namespace mirel_project
