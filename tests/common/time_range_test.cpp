// The range of instants the text forms carry, and the promise that every stored or RFC 3339 text
// the program writes reads back as the same instant.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/time.h"

namespace lh {
namespace {

// The limit applies to the instant in UTC, not to the year written in the text.
// 0001-01-01T09:59:59+10:00 is 0000-12-31T23:59:59Z and is refused, while one second later is the
// zero time and is accepted.
TEST(TimeRangeTest, ReadersRefuseInstantsOutsideTheYearsOneToNineThousandNineHundredNinetyNine) {
  struct Case {
    std::string text;
    bool ok;
  };
  const Case rfc[] = {
      {"0000-01-01T09:15:02+10:00", false},  // year -1 in UTC
      {"9999-12-31T23:59:59-10:00", false},  // year 10000 in UTC
      {"0000-12-31T23:59:59Z", false},
      {"0001-01-01T09:59:59+10:00", false},
      {"0001-01-01T10:00:00+10:00", true},  // exactly the zero time
      {"0001-01-01T00:00:00Z", true},
      {"9999-12-31T23:59:59.999999999Z", true},
      {"9999-12-31T13:59:59-10:00", true},
      {"9999-12-31T14:00:00-10:00", false},
  };
  for (const auto& c : rfc) {
    auto t = ParseRFC3339(c.text);
    EXPECT_EQ(t.has_value(), c.ok) << c.text;
    // The expectation above does not stop the loop, so the error is read only when parsing really
    // failed.
    if (!c.ok && !t) {
      EXPECT_EQ(t.error().code(), ErrorCode::kParse);
      EXPECT_EQ(t.error().message(),
                "parsing time \"" + c.text + "\": outside the years 0001 to 9999 in UTC");
    }
  }
  EXPECT_FALSE(ParseDate("0000-06-01"));
  EXPECT_TRUE(ParseDate("0001-01-01"));
  EXPECT_TRUE(ParseDate("9999-12-31"));
}

TEST(TimeRangeTest, CheckStorableTimeNamesTheTime) {
  EXPECT_TRUE(CheckStorableTime(Time()));
  // FromCivil itself can build year 10000, which is why the range needs a check of its own before
  // a time is stored.
  Time past_end = Time::FromCivil(10000, 1, 1, 0, 0, 0, 0, 0, "UTC");
  auto st = CheckStorableTime(past_end);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().code(), ErrorCode::kInvalid);
  EXPECT_EQ(st.error().message(),
            "time 10000-01-01T00:00:00Z is outside the years 0001 to 9999 in UTC");
  // One nanosecond before the zero time is already out of range.
  EXPECT_FALSE(CheckStorableTime(Time().AddNanos(-1)));
}

// Every writer against its reader over the edges of the range, odd offsets and zone names.
TEST(TimeRangeTest, WrittenTextsReadBackAsTheSameInstant) {
  const Time first = Time();
  const Time last = Time::FromCivil(9999, 12, 31, 23, 59, 59, 999999999, 0, "UTC");
  const std::vector<Time> instants = {
      first, first.AddNanos(1), first.AddSeconds(3600), last, last.AddSeconds(-86399),
      Time::FromCivil(2024, 2, 29, 12, 30, 15, 500000000, 0, "UTC"),
  };
  struct Zone {
    int32_t offset;
    std::string name;
  };
  // The offsets include some that ±hh:mm cannot carry: those with odd seconds, such as 3661 and
  // -59, and those of a full day or more. 86340 is 23:59, the largest that fits.
  const std::vector<Zone> zones = {
      {0, "UTC"},      {0, ""},        {3600, "CET"},       {-36000, "HST"},  {50400, "+14"},
      {20700, "+0545"}, {-3600, ""},   {19800, "IST"},      {86340, "XX"},    {-86340, ""},
      {86400, "ABC"},  {108000, ""},   {-100000, "LONGZN"}, {3661, "LMT"},    {-59, ""},
  };
  for (const Time& instant : instants) {
    // Pairing edge instants with offsets moves the local year out of range: the first instant at
    // -36000 reads as 14:00 on the last day of year 0. The written text must still parse to the
    // same instant.
    for (const Zone& zone : zones) {
      const Time t = instant.In(zone.offset, zone.name);
      const std::string rfc = FormatRFC3339(t);
      auto rfc_back = ParseRFC3339(rfc);
      ASSERT_TRUE(rfc_back) << rfc << ": " << rfc_back.error().message();
      EXPECT_EQ(*rfc_back, t) << rfc;

      const std::string zoned = FormatZonedText(t);
      auto zoned_back = ParseStoredTime(zoned);
      ASSERT_TRUE(zoned_back) << zoned << ": " << zoned_back.error().message();
      EXPECT_EQ(*zoned_back, t) << zoned;

      const std::string utc = FormatUTCText(t);
      auto utc_back = ParseStoredTime(utc);
      ASSERT_TRUE(utc_back) << utc << ": " << utc_back.error().message();
      // FormatUTCText drops the fraction, so only whole seconds can be compared.
      EXPECT_EQ(utc_back->unix_seconds(), t.unix_seconds()) << utc;
    }
  }
}

}  // namespace
}  // namespace lh
