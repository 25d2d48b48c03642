/*
 * Pins down the exact text the JSON writer produces and how the readers take it back. Strings,
 * layout, key order and numbers are compared with literal output, in an indented default style and
 * a compact one. Other tests send text through parse, write and parse again to show that nothing
 * is lost. The parser's error reporting is covered last.
 */
#include "common/json.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace lh {
namespace {

using ::testing::HasSubstr;

// Beyond what JSON requires, the writer escapes <, > and & as well as U+2028 and U+2029. The
// slash, the DEL byte and other valid UTF-8 pass through unescaped.
TEST(JsonWriterTest, EscapesStrings) {
  struct Case {
    std::string in;
    const char* want;
  } cases[] = {
      {"plain", R"("plain")"},
      {"<b>&amp;</b>", R"("\u003cb\u003e\u0026amp;\u003c/b\u003e")"},
      {"quote \" backslash \\ slash /", R"("quote \" backslash \\ slash /")"},
      {"\n\r\t\b\f", R"("\n\r\t\b\f")"},
      {std::string("\x00\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\x7f\""},
      {"line\u2028para\u2029end", R"("line\u2028para\u2029end")"},
      {"é€😀", "\"é€😀\""},
      // Invalid UTF-8: a lone continuation byte, a truncated sequence before ASCII, an overlong
      // "/", an encoded surrogate, a byte that never occurs; each bad byte becomes U+FFFD.
      {"a\x80z", R"("a\ufffdz")"},
      {"\xe2\x82z", R"("\ufffd\ufffdz")"},
      {"\xc0\xaf", R"("\ufffd\ufffd")"},
      {"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},
      {"\xff", R"("\ufffd")"},
      {"\xef\xbf\xbd", "\"\xef\xbf\xbd\""},  // a real U+FFFD stays as it is
  };
  for (const Case& c : cases) {
    // Quoting a string directly and writing it as a value must give the same text, so a change to
    // one path has to hold for the other.
    EXPECT_EQ(json::quote(c.in), c.want) << c.in;
    EXPECT_EQ(json::write(Json(c.in)), c.want) << c.in;
    // Whatever was written reads back as valid JSON.
    EXPECT_TRUE(json::parse(c.want)) << c.want;
  }
  // Keys are escaped too.
  EXPECT_EQ(json::write(Json{{"<k>", 1}}, json::Style::kCompact), R"({"\u003ck\u003e":1})");
}

TEST(JsonWriterTest, IndentedLayout) {
  auto value = json::parse(R"({"b": [1, {"x": null, "e": {}}, []], "a": {"z": [], "y": true},
                                 "c": "s", "d": {}})");
  ASSERT_TRUE(value);
  // Nesting indents by two spaces, empty containers stay on one line, and there is no newline
  // after the last brace. The keys appear sorted, not in input order.
  EXPECT_EQ(json::write(*value),
            "{\n"
            "  \"a\": {\n"
            "    \"y\": true,\n"
            "    \"z\": []\n"
            "  },\n"
            "  \"b\": [\n"
            "    1,\n"
            "    {\n"
            "      \"e\": {},\n"
            "      \"x\": null\n"
            "    },\n"
            "    []\n"
            "  ],\n"
            "  \"c\": \"s\",\n"
            "  \"d\": {}\n"
            "}");
  EXPECT_EQ(json::write(*value, json::Style::kCompact),
            R"({"a":{"y":true,"z":[]},"b":[1,{"e":{},"x":null},[]],"c":"s","d":{}})");
  EXPECT_EQ(json::write(Json::object()), "{}");
  EXPECT_EQ(json::write(Json::array()), "[]");
  EXPECT_EQ(json::write(Json()), "null");
  EXPECT_EQ(json::write(Json("x")), "\"x\"");
}

TEST(JsonWriterTest, OrderedKeepsInsertionOrderAndSortedKeysSortByBytes) {
  // An ordered record keeps the order of assignment, so zeta stays in front of alpha in both
  // styles.
  OrderedJson record;
  record["zeta"] = 1;
  record["alpha"] = OrderedJson::array({OrderedJson::object()});
  record["mid"] = "<x>";
  EXPECT_EQ(json::write(record, json::Style::kCompact),
            R"({"zeta":1,"alpha":[{}],"mid":"\u003cx\u003e"})");
  EXPECT_EQ(json::write(record),
            "{\n  \"zeta\": 1,\n  \"alpha\": [\n    {}\n  ],\n  \"mid\": "
            "\"\\u003cx\\u003e\"\n}");

  // Sorting goes by bytes, not by alphabet: B (0x42) comes before a (0x61), and é (first byte
  // 0xc3) comes after ~ (0x7e).
  Json map = {{"b", 1}, {"B", 2}, {"\xc3\xa9", 3}, {"a", 4}, {"~", 5}};
  EXPECT_EQ(json::write(map, json::Style::kCompact), "{\"B\":2,\"a\":4,\"b\":1,\"~\":5,\"é\":3}");
}

// Integers are written digit for digit; 2^53 + 1 would change if it went through a double. Whole
// doubles keep ".0" so that they read back as floating point. Plain notation is used for 1e20 and
// 0.000001, while 1e21 and 1.2345e-7 take an exponent. NaN and infinity have no JSON form and
// become null.
TEST(JsonWriterTest, NumbersExact) {
  struct Case {
    Json value;
    const char* want;
  } cases[] = {
      {Json(0), "0"},
      {Json(-42), "-42"},
      {Json(int64_t{9007199254740993}), "9007199254740993"},  // 2^53 + 1
      {Json(std::numeric_limits<int64_t>::min()), "-9223372036854775808"},
      {Json(std::numeric_limits<int64_t>::max()), "9223372036854775807"},
      {Json(std::numeric_limits<uint64_t>::max()), "18446744073709551615"},
      {Json(0.1), "0.1"},
      {Json(1.5), "1.5"},
      {Json(-2.0), "-2.0"},
      {Json(100.0), "100.0"},
      {Json(1e20), "100000000000000000000.0"},
      {Json(1e21), "1e+21"},
      {Json(1.2345e-7), "1.2345e-7"},
      {Json(0.000001), "0.000001"},
      {Json(5e-324), "5e-324"},
      {Json(1.7976931348623157e308), "1.7976931348623157e+308"},
      {Json(std::nan("")), "null"},
      {Json(std::numeric_limits<double>::infinity()), "null"},
  };
  for (const Case& c : cases) EXPECT_EQ(json::write(c.value), c.want);
}

TEST(JsonWriterTest, NumbersRoundTripThroughText) {
  // The integers sit just past the exact range of a double and at the ends of the signed and
  // unsigned 64-bit ranges, and 0.30000000000000004 needs all of its 17 digits to survive.
  const char* text =
      R"([9007199254740993,-9223372036854775808,18446744073709551615,0.1,0.30000000000000004,)"
      R"(3.141592653589793,1e+300,2.2250738585072014e-308,123456789.123456789,-0.0,7])";
  auto parsed = json::parse(text);
  ASSERT_TRUE(parsed) << parsed.error().message();
  const std::string written = json::write(*parsed, json::Style::kCompact);
  auto again = json::parse(written);
  ASSERT_TRUE(again);
  // The sizes must match before the loop uses one index for both arrays.
  ASSERT_EQ(again->size(), parsed->size());
  for (size_t i = 0; i < parsed->size(); ++i) {
    // Types are compared as well as values, because a number that turned from floating point into
    // an integer could still compare equal.
    EXPECT_EQ((*again)[i].type(), (*parsed)[i].type()) << i;
    if ((*parsed)[i].is_number_float()) {
      EXPECT_EQ((*again)[i].get<double>(), (*parsed)[i].get<double>()) << written;
      // -0.0 equals 0.0 in a comparison, so a lost sign shows up just through signbit.
      EXPECT_EQ(std::signbit((*again)[i].get<double>()), std::signbit((*parsed)[i].get<double>()));
    } else {
      EXPECT_EQ((*again)[i], (*parsed)[i]) << i;
    }
  }
  EXPECT_THAT(written, HasSubstr("9007199254740993,-9223372036854775808,18446744073709551615,"
                                 "0.1,0.30000000000000004,3.141592653589793,1e+300,"));
  // Writing is stable: the second pass reproduces the first text byte for byte.
  EXPECT_EQ(json::write(*again, json::Style::kCompact), written);
}

// At 200000 levels a writer that called itself for each level would risk exhausting the stack.
TEST(JsonWriterTest, DeepNestingDoesNotRecurse) {
  const int depth = 200000;
  std::string text(depth, '[');
  text.append(depth, ']');
  // Past the reader's usual cap on purpose: the writer has none.
  auto parsed = json::parse(text, depth + 1);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(json::write(*parsed, json::Style::kCompact), text);
}

TEST(JsonParseTest, ErrorsAreParseErrors) {
  // The last entry is a string with an invalid UTF-8 byte. The reader refuses it, whereas the
  // writer replaces such bytes.
  for (const char* bad : {"", "{", "[1,]", "{\"a\" 1}", "nul", "[1] x", "\"\xff\""}) {
    auto r = json::parse(bad);
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error().code(), ErrorCode::kParse);
    EXPECT_THAT(r.error().message(), HasSubstr("parse error")) << r.error().message();
    // The JSON library's own exception prefix must not reach the message.
    EXPECT_EQ(r.error().message().find("[json.exception"), std::string::npos);
    EXPECT_FALSE(json::parse_ordered(bad)) << bad;
  }
  auto ordered = json::parse_ordered(R"({"z": 1, "a": {"y": 2, "b": 3}})");
  ASSERT_TRUE(ordered);
  EXPECT_EQ(json::write(*ordered, json::Style::kCompact), R"({"z":1,"a":{"y":2,"b":3}})");
  // The same kind of input through the ordinary reader comes back with sorted keys, in contrast to
  // the ordered result above.
  EXPECT_EQ(json::write(*json::parse(R"({"z": 1, "a": 2})"), json::Style::kCompact),
            R"({"a":2,"z":1})");
}

}  // namespace
}  // namespace lh
