/*
 * Checks the byte-level text helpers: quoting, UTF-8 decoding and encoding, trimming and ASCII
 * case folding. Malformed UTF-8 runs through the cases, because each helper must give a defined
 * result for it.
 */
#include "common/strings.h"

#include <gtest/gtest.h>

namespace lh {
namespace {

TEST(QuoteTest, GoStyleEscapes) {
  struct Case {
    std::string in;
    const char* want;
  } cases[] = {
      {"", R"("")"},
      {"3f2c-id", R"("3f2c-id")"},
      {"say \"hi\" \\ bye", R"("say \"hi\" \\ bye")"},
      {"a\nb\tc\rd", R"("a\nb\tc\rd")"},
      {"\a\b\f\v", R"("\a\b\f\v")"},
      {std::string("\x00\x1b\x7f", 3), R"("\x00\x1b\x7f")"},
      {"bad \xff\xfe utf8 \xe2\x82", R"("bad \xff\xfe utf8 \xe2\x82")"},
      {"é 日本 😀", "\"é 日本 😀\""},
      {"nbsp\u00a0zwsp\u200bls\u2028bom\ufeff", R"("nbsp\u00a0zwsp\u200bls\u2028bom\ufeff")"},
      {"<&>'", R"("<&>'")"},
  };
  for (const Case& c : cases) EXPECT_EQ(Quote(c.in), c.want) << c.in;
}

// A good sequence returns its byte length, here 4. A bad one returns 1 with kReplacementChar, so a
// caller steps over one byte and goes on. F4 90 80 80 would decode to 0x110000, and E0 80 AF is a
// three-byte spelling of 0x2F.
TEST(StringsTest, Utf8Decoding) {
  char32_t r;
  EXPECT_EQ(DecodeRune("\xf0\x9f\x98\x80", 0, &r), 4u);
  EXPECT_EQ(r, U'😀');
  EXPECT_EQ(DecodeRune("\xf4\x90\x80\x80", 0, &r), 1u);  // above U+10FFFF
  EXPECT_EQ(r, kReplacementChar);
  EXPECT_EQ(DecodeRune("\xe0\x80\xaf", 0, &r), 1u);  // overlong
  EXPECT_TRUE(IsValidUTF8("ok é €"));
  EXPECT_FALSE(IsValidUTF8("\xed\xa0\x80"));  // surrogate
  EXPECT_FALSE(IsValidUTF8("\xc3"));
  std::string out;
  // The surrogate 0xD800 has no UTF-8 form, so it is appended as the replacement character, EF BF
  // BD.
  for (char32_t c : {U'a', U'é', U'€', U'😀', char32_t{0xD800}}) AppendRune(out, c);
  EXPECT_EQ(out, "aé€😀\xef\xbf\xbd");
}

TEST(StringsTest, TrimSpaceAndCase) {
  struct Case {
    std::string in;
    const char* want;
  } cases[] = {
      {"  name\t\n", "name"},
      {"\u00a0\u3000 inner  space \u2003", "inner  space"},
      {"   ", ""},
      {"", ""},
      {"é", "é"},
      {" \xff ", "\xff"},
      {"x\u200b", "x\u200b"},  // zero-width space is not white space
  };
  for (const Case& c : cases) EXPECT_EQ(TrimSpace(c.in), c.want) << c.in;
  EXPECT_EQ(ToLowerASCII("Report.PDF É"), "report.pdf É");
  EXPECT_TRUE(EqualFoldASCII(".JPEG", ".jpeg"));
  EXPECT_FALSE(EqualFoldASCII(".jpe", ".jpeg"));
}

}  // namespace
}  // namespace lh
