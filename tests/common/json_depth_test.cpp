/*
 * Checks that both JSON readers, the sorted and the ordered one, enforce the same nesting limit.
 * Generated texts sit exactly at the limit, one level past it, or far beyond. A second test makes
 * sure that ordinary values and syntax errors behave as usual beside that limit.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/json.h"

namespace lh {
namespace {

// Repeats the opening text, adds the inner value and repeats the closing text: depth 2 with
// brackets gives "[[1]]".
std::string Nested(size_t depth, std::string_view open, std::string_view close,
                   std::string_view inner = "1") {
  std::string text;
  for (size_t i = 0; i < depth; ++i) text += open;
  text += inner;
  for (size_t i = 0; i < depth; ++i) text += close;
  return text;
}

TEST(JsonDepthTest, AcceptsNestingUpToTheLimitAndRefusesBeyond) {
  struct Case {
    std::string name;
    std::string text;
    bool ok;
  };
  // With a limit of 512 the mixed case repeats its pair 513 / 2 = 256 times, two levels each, and
  // the inner "[]" adds level 513.
  const Case cases[] = {
      {"arrays at the limit", Nested(json::kMaxDepth, "[", "]"), true},
      {"objects at the limit", Nested(json::kMaxDepth, "{\"a\":", "}"), true},
      {"arrays one past", Nested(json::kMaxDepth + 1, "[", "]"), false},
      {"mixed one past", Nested((json::kMaxDepth + 1) / 2, "[{\"k\":", "}]", "[]"), false},
      // Deep enough to overflow any recursive walk of the value.
      {"arrays 300000 deep", Nested(300000, "[", "]"), false},
      {"unclosed 300000 deep", std::string(300000, '['), false},
      {"objects 100000 deep", Nested(100000, "{\"a\":", "}"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto parsed = json::parse(c.text);
    auto ordered = json::parse_ordered(c.text);
    EXPECT_EQ(parsed.has_value(), c.ok);
    EXPECT_EQ(ordered.has_value(), c.ok);
    // The unclosed text is wrong in two ways, so for it the refusal is checked but not which error
    // is reported.
    if (!c.ok && c.name != "unclosed 300000 deep") {
      ASSERT_FALSE(parsed);
      EXPECT_EQ(parsed.error().code(), ErrorCode::kParse);
      EXPECT_EQ(parsed.error().message(), "nested deeper than 512 levels");
    }
  }
}

TEST(JsonDepthTest, ValuesAndErrorsBesideTheLimitAreUnchanged) {
  auto ok = json::parse(R"({"b":[1,2.5,"x",null,true],"a":{}})");
  ASSERT_TRUE(ok);
  EXPECT_EQ((*ok)["b"][2], "x");
  // The keys come out as a, b although b was read first, since the default value type sorts them.
  EXPECT_EQ(json::write(*ok, json::Style::kCompact), R"({"a":{},"b":[1,2.5,"x",null,true]})");
  // Key order survives in the ordered reader.
  auto ordered = json::parse_ordered(R"({"b":1,"a":2})");
  ASSERT_TRUE(ordered);
  EXPECT_EQ(ordered->begin().key(), "b");
  // Syntax errors and trailing text still fail with the reader's own message.
  for (std::string_view bad : {"[1,", "{} x", "", "[1]]"}) {
    auto parsed = json::parse(bad);
    ASSERT_FALSE(parsed) << bad;
    EXPECT_EQ(parsed.error().code(), ErrorCode::kParse);
    EXPECT_NE(parsed.error().message().find("parse error"), std::string::npos)
        << parsed.error().message();
  }
}

}  // namespace
}  // namespace lh
