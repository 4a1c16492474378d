#include "mirel_platform/json.h"

#include <gtest/gtest.h>

namespace mirel_platform::json {
namespace {

std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(JsonParse, BuildsTheSameTreeAsTheLibrary) {
  const std::string text = R"({"b": [1, -2, 3.5, "x", null, true, {"c": {}}], "a": {"d": []}})";
  auto tree = parse(text);
  ASSERT_TRUE(tree) << tree.error();
  EXPECT_EQ(*tree, nlohmann::json::parse(text));
}

TEST(JsonParse, OrderedKeepsTheKeysOfTheText) {
  auto tree = parse_ordered(R"({"z": 1, "a": {"y": 2, "b": 3}})");
  ASSERT_TRUE(tree) << tree.error();
  EXPECT_EQ(tree->dump(), R"({"z":1,"a":{"y":2,"b":3}})");
}

TEST(JsonParse, DepthLimit) {
  EXPECT_TRUE(parse(nested(kMaxDepth)));
  auto refused = parse(nested(kMaxDepth + 1));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "recursion limit exceeded at line 1 column 65");
  // Brackets inside strings do not count; a deep message is refused without building it.
  EXPECT_TRUE(parse(R"(["[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[\"["])"));
  EXPECT_FALSE(parse(nested(100000)));
  EXPECT_TRUE(parse(nested(3), {.max_depth = 3}));
  EXPECT_EQ(parse("{\n \"a\": [[{}]]}", {.max_depth = 3}).error(), "recursion limit exceeded at line 2 column 9");
}

TEST(JsonParse, SyntaxErrorsNameTheirPlace) {
  struct Case {
    const char* text;
    const char* error;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"{\"a\": }",
            "syntax error while parsing value - unexpected '}'; expected '[', '{', or a literal at line 1 "
            "column 7"},
           {"[1,\n2,\n",
            "syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal "
            "at line 3 column 1"},
           {"",
            "syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal at line "
            "1 column 1"},
       }) {
    auto parsed = parse(c.text);
    ASSERT_FALSE(parsed) << c.text;
    EXPECT_EQ(parsed.error(), c.error) << c.text;
  }
}

TEST(JsonParse, ACheckRefusesAValueAtItsFirstCharacter) {
  ParseOptions options;
  options.check = [](std::size_t depth, const nlohmann::json& value) -> std::optional<std::string> {
    if (depth == 0 && !value.is_object()) return invalid_type(value, "a map");
    if (depth == 1 && !value.is_string()) return invalid_type(value, "a string");
    return std::nullopt;
  };
  struct Case {
    const char* text;
    const char* error;  // nullptr: accepted
  };
  for (const Case& c : std::initializer_list<Case>{
           {R"({"a": "x", "n": 5})", "invalid type: integer `5`, expected a string at line 1 column 17"},
           {"{\"a\":\n  true}", "invalid type: boolean `true`, expected a string at line 2 column 3"},
           {R"({"a": "x","b":[1]})", "invalid type: sequence, expected a string at line 1 column 15"},
           {R"({"a": 12345, "b": 1})", "invalid type: integer `12345`, expected a string at line 1 column 7"},
           {" \t[1, 2]", "invalid type: sequence, expected a map at line 1 column 3"},
           {R"("text")", "invalid type: string \"text\", expected a map at line 1 column 1"},
           {R"({"a": "x", "a": "y"})", nullptr},
           // Syntax errors are the parser's own, placed as ever.
           {R"({"a": })",
            "syntax error while parsing value - unexpected '}'; expected '[', '{', or a literal at line 1 "
            "column 7"},
       }) {
    auto parsed = parse(c.text, options);
    if (c.error == nullptr) {
      EXPECT_TRUE(parsed) << c.text;
      continue;
    }
    ASSERT_FALSE(parsed) << c.text;
    EXPECT_EQ(parsed.error(), c.error) << c.text;
  }
  // Without a check nothing is refused for its kind.
  EXPECT_TRUE(parse(R"({"n": 5})"));
}

TEST(JsonDescribe, NamesEachKind) {
  EXPECT_EQ(describe(nullptr), "null");
  EXPECT_EQ(describe(true), "boolean `true`");
  EXPECT_EQ(describe(-7), "integer `-7`");
  EXPECT_EQ(describe(18446744073709551615ull), "integer `18446744073709551615`");
  EXPECT_EQ(describe(60.0), "floating point `60.0`");
  EXPECT_EQ(describe(1.5), "floating point `1.5`");
  EXPECT_EQ(describe("x"), "string \"x\"");
  EXPECT_EQ(describe(nlohmann::json::array()), "sequence");
  EXPECT_EQ(describe(nlohmann::json::object()), "map");
  EXPECT_EQ(invalid_type(1, "a boolean"), "invalid type: integer `1`, expected a boolean");
}

}  // namespace
}  // namespace mirel_platform::json
