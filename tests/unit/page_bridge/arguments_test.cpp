/*
 * Arguments::parse reads a command's JSON arguments and returns either Arguments or an
 * ArgumentError naming the argument at fault. The second parameter is the argument blamed when the
 * input is not an object, as the array case shows with "first".
 */
#include <gtest/gtest.h>

#include <string>

#include "page_bridge/arguments.hpp"

using moravel::page_bridge::ArgumentError;
using moravel::page_bridge::Arguments;

namespace {

TEST(Arguments, RefusesKeysGivenTwiceAtAnyDepthInTheNameOfTheirArgument) {
  struct {
    const char* json;
    const char* argument;
    const char* message;
  } cases[] = {
      {R"({"options":{"title":"a","title":"b"}})", "options", "duplicate field `title`"},
      {R"({"options":{"extra":{"k":1,"k":2}}})", "options", "duplicate field `k`"},
      {R"({"options":{"attachments":[{"id":"a","id":"b"}]}})", "options", "duplicate field `id`"},
      {R"({"options":{},"options":{}})", "options", "argument `options` given twice"},
      {R"({"url":"x","other":{"a":1,"a":1}})", "other", "duplicate field `a`"},
      {R"([{"a":1,"a":2}])", "first", "duplicate field `a`"},
  };
  // Duplicates are found at any depth, inside arrays as well, and are reported against the
  // top-level key that holds them; a repeated top-level key has its own message.
  for (const auto& item : cases) {
    SCOPED_TRACE(item.json);
    auto parsed = Arguments::parse(item.json, "first");
    const auto* error = std::get_if<ArgumentError>(&parsed);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->argument, item.argument);
    EXPECT_EQ(error->message, item.message);
  }
}

TEST(Arguments, AcceptsTheSameKeyInSiblingObjects) {
  // The same key in separate objects, including separate array elements, is not a duplicate.
  auto parsed = Arguments::parse(R"({"a":{"k":1},"b":{"k":2},"c":[{"k":1},{"k":2}]})", "a");
  ASSERT_TRUE(std::holds_alternative<Arguments>(parsed));
  const Arguments& args = std::get<Arguments>(parsed);
  ASSERT_NE(args.find("b"), nullptr);
  EXPECT_EQ(args.find("b")->at("k"), 2);
  EXPECT_EQ(args.find("missing"), nullptr);
}

TEST(Arguments, TreatsNullAsAbsent) {
  auto parsed = Arguments::parse(R"({"with":null})", "url");
  ASSERT_TRUE(std::holds_alternative<Arguments>(parsed));
  EXPECT_EQ(std::get<Arguments>(parsed).find("with"), nullptr);
}

TEST(Arguments, RefusesDeepNesting) {
  // 200 levels of nested arrays under "a" are refused, and the error names "a", the key that holds
  // the deep value.
  std::string deep = R"({"a":)";
  for (int i = 0; i < 200; ++i) deep += "[";
  for (int i = 0; i < 200; ++i) deep += "]";
  deep += "}";
  auto parsed = Arguments::parse(deep, "x");
  const auto* error = std::get_if<ArgumentError>(&parsed);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->argument, "a");
  EXPECT_EQ(error->message, "the arguments are nested too deeply");
}

}  // namespace
