#include "mirel_desktop/args.h"

#include <gtest/gtest.h>

namespace mirel_desktop {
namespace {

Invoke call_with(const char* args) {
  Invoke call;
  call.command = "cmd";
  call.args = nlohmann::json::parse(args);
  return call;
}

template <class T>
std::string failure(const char* args, ValueReader<T> reader) {
  auto read = read_argument(call_with(args), "k", reader);
  return read ? "<read>" : read.error();
}

TEST(Arguments, MissingKeyAndNonObjectPayload) {
  EXPECT_EQ(failure("{}", value::flag), "invalid args `k` for command `cmd`: command cmd missing required key k");
  EXPECT_EQ(failure("[1]", value::flag), "invalid args `k` for command `cmd`: command cmd missing required key k");
  EXPECT_EQ(failure(R"({"k": null})", value::flag),
            "invalid args `k` for command `cmd`: invalid type: null, expected a boolean");
}

TEST(Arguments, ABytesPayloadHasNoKeys) {
  Invoke call;
  call.command = "cmd";
  call.args = nullptr;
  call.bytes_payload = std::vector<uint8_t>{1, 2, 3};
  const char* expected =
      "invalid args `k` for command `cmd`: command cmd expected a value for key k but the IPC call used a bytes "
      "payload";
  EXPECT_EQ(read_argument(call, "k", value::text).error(), expected);
  EXPECT_EQ(read_optional_argument(call, "k", value::flag).error(), expected);
}

TEST(Arguments, EachReaderAcceptsOnlyItsKind) {
  struct Case {
    const char* args;
    std::string got;
    const char* expected;
  };
  const Case cases[] = {
      {R"({"k": 1})", failure(R"({"k": 1})", value::flag), "invalid type: integer `1`, expected a boolean"},
      {R"({"k": "true"})", failure(R"({"k": "true"})", value::flag),
       "invalid type: string \"true\", expected a boolean"},
      {R"({"k": 60.0})", failure(R"({"k": 60.0})", value::integer),
       "invalid type: floating point `60.0`, expected u32"},
      {R"({"k": -1})", failure(R"({"k": -1})", value::integer), "invalid value: integer `-1`, expected u32"},
      {R"({"k": 4294967296})", failure(R"({"k": 4294967296})", value::integer),
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"k": 256})", failure(R"({"k": 256})", value::small_integer), "invalid value: integer `256`, expected u8"},
      {R"({"k": 2147483648})", failure(R"({"k": 2147483648})", value::signed_integer),
       "invalid value: integer `2147483648`, expected i32"},
      {R"({"k": "1"})", failure(R"({"k": "1"})", value::number), "invalid type: string \"1\", expected f64"},
      {R"({"k": 3})", failure(R"({"k": 3})", value::text), "invalid type: integer `3`, expected a string"},
      {R"({"k": [[1, 2, 3]]})", failure(R"({"k": [[1, 2, 3]]})", value::points),
       "invalid length 3, expected a tuple of size 2"},
      {R"({"k": [[1, "a"]]})", failure(R"({"k": [[1, "a"]]})", value::points),
       "invalid type: string \"a\", expected f64"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.got, std::string("invalid args `k` for command `cmd`: ") + c.expected) << c.args;

  EXPECT_EQ(*read_argument(call_with(R"({"k": 3})"), "k", value::number), 3.0);
  EXPECT_EQ(*read_argument(call_with(R"({"k": 60})"), "k", value::integer), 60u);
  EXPECT_EQ(*read_argument(call_with(R"({"k": 4294967295})"), "k", value::integer), 4294967295u);
  EXPECT_EQ(*read_argument(call_with(R"({"k": -2147483648})"), "k", value::signed_integer), INT32_MIN);
  EXPECT_FLOAT_EQ(*read_argument(call_with(R"({"k": 0.05})"), "k", value::single), 0.05f);
  EXPECT_TRUE(read_argument(call_with(R"({"k": []})"), "k", value::points)->empty());
  auto points = read_argument(call_with(R"({"k": [[1, 2.5]]})"), "k", value::points);
  ASSERT_TRUE(points);
  EXPECT_EQ((*points)[0], std::make_pair(1.0, 2.5));
}

TEST(Arguments, OptionalTakesNullAsAbsent) {
  EXPECT_FALSE(read_optional_argument(call_with("{}"), "k", value::text)->has_value());
  EXPECT_FALSE(read_optional_argument(call_with(R"({"k": null})"), "k", value::text)->has_value());
  EXPECT_EQ(read_optional_argument(call_with(R"({"k": "a"})"), "k", value::text)->value(), "a");
  EXPECT_EQ(read_optional_argument(call_with(R"({"k": 1})"), "k", value::text).error(),
            "invalid args `k` for command `cmd`: invalid type: integer `1`, expected a string");
}

}  // namespace
}  // namespace mirel_desktop
