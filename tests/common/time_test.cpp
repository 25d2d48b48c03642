/*
 * Checks the Time type from calendar arithmetic up to the texts it is written as and read from. A
 * Time holds an instant in seconds and nanoseconds plus an offset and zone name; equality looks at
 * the instant alone, and SameZone looks at the zone. The tests first pin the civil-date
 * conversions, then the RFC 3339 and date parsers, local zones, and the stored forms, where writer
 * and reader are run against each other. Tests that need a local zone hold a ScopedTZ while they
 * read it.
 */
#include "common/time.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>

namespace lh {
namespace {

using ::testing::HasSubstr;

// Switches the process's local zone for one test (tests run with TZ=UTC otherwise). POSIX zone
// strings keep the tests independent of the installed zone database.
class ScopedTZ {
 public:
  explicit ScopedTZ(const char* tz) {
    // The old value is copied because the pointer from getenv may stop being valid once setenv
    // changes the variable.
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", tz, 1);
    // The C library caches the zone rules, so tzset must follow each change of TZ.
    tzset();
  }
  // An unset TZ is put back as unset, not as an empty string. Nested guards unwind in reverse
  // order, so each one restores the zone of the scope around it.
  ~ScopedTZ() {
    if (old_) {
      setenv("TZ", old_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::optional<std::string> old_;
};

// POSIX offsets are positive to the west, so CET-1 means UTC+1. M3.5.0 is the last Sunday of
// March, at 02:00 by default; M10.5.0/3 is the last Sunday of October at 03:00.
constexpr char kBerlin[] = "CET-1CEST,M3.5.0,M10.5.0/3";
constexpr char kKathmandu[] = "<+0545>-5:45";  // abbreviation is a four-digit offset
constexpr char kSaoPaulo[] = "<-03>3";         // abbreviation is a signed hour

// A default-constructed Time is the start of year 1, not the Unix epoch, so it carries a large
// negative second count. Epoch zero is an ordinary time, and so is one nanosecond past the zero
// time.
TEST(TimeTest, ZeroTime) {
  Time zero;
  EXPECT_TRUE(zero.IsZero());
  EXPECT_EQ(zero.unix_seconds(), -62135596800);
  EXPECT_EQ(FormatRFC3339(zero), "0001-01-01T00:00:00Z");
  auto parsed = ParseRFC3339("0001-01-01T00:00:00Z");
  ASSERT_TRUE(parsed) << parsed.error().message();
  EXPECT_TRUE(parsed->IsZero());
  EXPECT_FALSE(Time::FromUnix(0).IsZero());
  EXPECT_FALSE(zero.AddNanos(1).IsZero());
}

// The dates sit around the leap rules: 1600 and 2000 are leap years, 1900 is not. For 2000-03-01
// the count is 30 * 365 days, 7 leap days from 1972 to 1996, then 31 + 29 days: 11017 days, or
// 951868800 seconds.
TEST(TimeTest, CivilDaysAgreeWithKnownInstants) {
  struct Case {
    int year, month, day;
    int64_t seconds;
  } cases[] = {
      {1, 1, 1, -62135596800},
      {1600, 2, 29, -11670998400},
      {1900, 3, 1, -2203891200},
      {1969, 12, 31, -86400},
      {1970, 1, 1, 0},
      {2000, 3, 1, 951868800},
      {9999, 12, 31, 253402214400},
  };
  for (const Case& c : cases) {
    Time t = Time::FromCivil(c.year, c.month, c.day, 0, 0, 0, 0, 0, "UTC");
    EXPECT_EQ(t.unix_seconds(), c.seconds) << c.year << "-" << c.month << "-" << c.day;
    Time::Civil back = t.ToCivil();
    EXPECT_EQ(back.year, c.year);
    EXPECT_EQ(back.month, c.month);
    EXPECT_EQ(back.day, c.day);
  }
}

TEST(TimeTest, EveryDayFromYear1To9999RoundTrips) {
  // Walk day by day: each date must follow the previous one in the calendar and map back to the
  // same instant.
  Time t = Time::FromCivil(1, 1, 1, 12, 0, 0, 0, 0, "UTC");
  Time::Civil prev = t.ToCivil();
  int days = 0;
  while (true) {
    t = t.AddDays(1);
    Time::Civil c = t.ToCivil();
    // Leaving before prev is updated keeps prev at the last day of 9999 for the checks after the
    // loop.
    if (c.year == 10000) break;
    ++days;
    const bool next_day = c.year == prev.year && c.month == prev.month && c.day == prev.day + 1;
    // This accepts a new month after any day of the previous one; the total day count after the
    // loop is what pins the month lengths.
    const bool next_month = c.year == prev.year && c.month == prev.month + 1 && c.day == 1;
    const bool next_year =
        c.year == prev.year + 1 && c.month == 1 && c.day == 1 && prev.month == 12 && prev.day == 31;
    // Plain checks in the loop: gtest assertions per day would dominate the run time.
    if (!(next_day || next_month || next_year) ||
        Time::FromCivil(c.year, c.month, c.day, 12, 0, 0, 0, 0, "").unix_seconds() !=
            t.unix_seconds()) {
      FAIL() << prev.year << "-" << prev.month << "-" << prev.day << " -> " << c.year << "-"
             << c.month << "-" << c.day;
    }
    prev = c;
  }
  // Years 1 to 9999 hold 9999 * 365 + 2424 leap days = 3652059 days. The starting day is not
  // counted, which leaves one fewer.
  EXPECT_EQ(days, 3652058);  // days from 0001-01-01 to 9999-12-31
  EXPECT_EQ(prev.month, 12);
  EXPECT_EQ(prev.day, 31);
}

// A fraction is written without trailing zeros and left out when it is zero, so 120 ns becomes
// .00000012. A zero offset is written as Z whatever the zone is called.
TEST(TimeTest, FormatRFC3339) {
  struct Case {
    Time time;
    const char* want;
  } cases[] = {
      {Time::FromUnix(1741082400), "2025-03-04T10:00:00Z"},
      {Time::FromUnix(1741082400, 500000000), "2025-03-04T10:00:00.5Z"},
      {Time::FromUnix(1741082400, 120), "2025-03-04T10:00:00.00000012Z"},
      {Time::FromUnix(1741082400, 999999999), "2025-03-04T10:00:00.999999999Z"},
      {Time::FromUnix(1741082400).In(3600, "CET"), "2025-03-04T11:00:00+01:00"},
      {Time::FromUnix(1741082400).In(-(3 * 3600 + 30 * 60), ""), "2025-03-04T06:30:00-03:30"},
      {Time::FromUnix(1741082400).In(0, "GMT"), "2025-03-04T10:00:00Z"},
      // An offset with seconds cannot be written as ±hh:mm; the instant is kept by using UTC.
      {Time::FromUnix(0).In(3208, "LMT"), "1970-01-01T00:00:00Z"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatRFC3339(c.time), c.want);
}

// Seconds are stored in UTC and the offset is kept beside them: 06:30 at -03:30 is 10:00Z with
// offset -12600. Z gives the zone name "UTC", while a numeric offset, even +00:00, leaves the name
// empty.
TEST(TimeTest, ParseRFC3339KeepsOffsetAndFraction) {
  struct Case {
    const char* text;
    int64_t seconds;
    int32_t nanos;
    int32_t offset;
    const char* zone;
  } cases[] = {
      {"2025-03-04T10:00:00Z", 1741082400, 0, 0, "UTC"},
      {"2025-03-04T11:00:00+01:00", 1741082400, 0, 3600, ""},
      {"2025-03-04T06:30:00.25-03:30", 1741082400, 250000000, -12600, ""},
      {"2025-03-04T10:00:00.1234567891Z", 1741082400, 123456789, 0, "UTC"},  // beyond ns dropped
      {"2024-02-29T23:59:59+00:00", 1709251199, 0, 0, ""},
  };
  for (const Case& c : cases) {
    auto t = ParseRFC3339(c.text);
    ASSERT_TRUE(t) << c.text << ": " << t.error().message();
    EXPECT_EQ(t->unix_seconds(), c.seconds) << c.text;
    EXPECT_EQ(t->nanos(), c.nanos) << c.text;
    EXPECT_EQ(t->offset_seconds(), c.offset) << c.text;
    EXPECT_EQ(t->zone(), c.zone) << c.text;
  }
  // Writing what was read gives the text back (fraction already trimmed).
  for (const char* text : {"2025-03-04T11:00:00+01:00", "2025-03-04T06:30:00.25-03:30",
                           "0001-01-01T00:00:00Z", "9999-12-31T23:59:59.000000001Z"}) {
    // This holds only for texts already in the writer's form; a trailing zero in the fraction or a
    // +00:00 offset would come back changed.
    EXPECT_EQ(FormatRFC3339(*ParseRFC3339(text)), text);
  }
}

TEST(TimeTest, ParseRFC3339RejectsWithTextInMessage) {
  struct Case {
    const char* text;
    const char* reason;
  } cases[] = {
      {"", "expected a date"},
      {"xyz", "expected a date"},
      {"2025-03-04", "expected \"T\""},
      {"2025-03-04 10:00:00Z", "expected \"T\""},
      {"2025-03-04T10:00Z", "expected a time"},
      {"2025-03-04T10:00:00", "expected Z or a zone offset"},
      {"2025-03-04T10:00:00+0100", "zone offset"},
      {"2025-03-04T10:00:00z", "zone offset"},
      {"2025-03-04T24:00:00Z", "hour out of range"},
      {"2025-03-04T10:60:00Z", "minute out of range"},
      {"2025-03-04T10:00:60Z", "second out of range"},
      {"2025-02-29T10:00:00Z", "day out of range"},
      {"2025-13-01T10:00:00Z", "month out of range"},
      {"2025-03-04T10:00:00+24:00", "zone offset out of range"},
      {"2025-03-04T10:00:00.Z", "expected Z or a zone offset"},
      {"2025-03-04T10:00:00Z ", "extra text \" \""},
      {"25-03-04T10:00:00Z", "expected a date"},
  };
  for (const Case& c : cases) {
    auto t = ParseRFC3339(c.text);
    ASSERT_FALSE(t) << c.text;
    EXPECT_EQ(t.error().code(), ErrorCode::kParse);
    // The text is put between plain quotes here, which matches because no case in the table holds
    // a character that needs escaping. The newline case below covers that.
    EXPECT_THAT(t.error().message(), HasSubstr(std::string("parsing time \"") + c.text + "\": "));
    EXPECT_THAT(t.error().message(), HasSubstr(c.reason)) << c.text;
  }
  // Control characters in the text are escaped in the message.
  EXPECT_EQ(ParseRFC3339("a\nb").error().message(),
            "parsing time \"a\\nb\": expected a date YYYY-MM-DD");
}

// Fields need their full width in ASCII digits and the day must exist in that month, so 2023-02-29
// fails where 2024-02-29 passes. Spaces, a time part and full-width digits are refused too.
TEST(TimeTest, ParseDateIsStrict) {
  auto ok = ParseDate("2024-02-29");
  ASSERT_TRUE(ok);
  EXPECT_EQ(FormatRFC3339(*ok), "2024-02-29T00:00:00Z");
  EXPECT_EQ(ok->zone(), "UTC");
  for (const char* bad :
       {"2024-2-29", "2024-02-9", "24-02-29", "2023-02-29", "2024-04-31", "2024-00-10",
        "2024-02-00", "2024-02-29T00:00:00Z", " 2024-02-29", "2024/02/29", "", "２０２４-02-29"}) {
    auto t = ParseDate(bad);
    ASSERT_FALSE(t) << bad;
    EXPECT_EQ(t.error().code(), ErrorCode::kParse);
    EXPECT_THAT(t.error().message(), HasSubstr("parsing time "));
  }
  EXPECT_EQ(ParseDate("2023-02-29").error().message(),
            "parsing time \"2023-02-29\": day out of range");
}

// Midnight is taken in the process's zone: 00:00 at three hours behind UTC is 03:00Z.
TEST(TimeTest, ParseDateLocalIsLocalMidnight) {
  ScopedTZ tz(kSaoPaulo);
  auto t = ParseDateLocal("2025-03-04");
  ASSERT_TRUE(t);
  EXPECT_EQ(FormatRFC3339(t->UTC()), "2025-03-04T03:00:00Z");
  EXPECT_EQ(t->zone(), "-03");
  {
    // The day after the spring change in Berlin begins at +02:00, the day of it at +01:00.
    ScopedTZ berlin(kBerlin);
    // The clocks change at 02:00 on 30 March, so that day's midnight still has the winter offset.
    // The offset must be looked up for the midnight itself, not for the day as a whole.
    EXPECT_EQ(FormatRFC3339(*ParseDateLocal("2025-03-30")), "2025-03-30T00:00:00+01:00");
    EXPECT_EQ(FormatRFC3339(*ParseDateLocal("2025-03-31")), "2025-03-31T00:00:00+02:00");
  }
}

// A zone abbreviation of any length survives copies and arithmetic; zones of the same name compare
// equal whether the name is short or long. POSIX TZ rules may name zones at length.
TEST(TimeTest, ZoneNamesOfAnyLengthAreKept) {
  // The daylight name has no offset of its own, so POSIX makes it one hour ahead of standard time.
  ScopedTZ tz("<LongStandardName>-5<LongDaylightName>,M3.5.0,M10.5.0");
  Time winter = Time::FromUnix(1741082400).Local();
  EXPECT_EQ(winter.zone(), "LongStandardName");
  EXPECT_EQ(winter.offset_seconds(), 5 * 3600);
  Time summer = Time::FromUnix(1751623200).Local();
  EXPECT_EQ(summer.zone(), "LongDaylightName");
  // The 1.5 billion nanoseconds carry one second over and leave 500 million, hence the + 1 in the
  // seconds below. Arithmetic keeps the zone it started with, even across longer spans.
  Time later = winter.AddDays(1).AddNanos(1'500'000'000);
  EXPECT_EQ(later.zone(), "LongStandardName");
  EXPECT_TRUE(later.SameZone(winter));
  EXPECT_FALSE(later.SameZone(summer));
  EXPECT_EQ(later.unix_seconds(), 1741082400 + 86400 + 1);
  EXPECT_EQ(later.nanos(), 500'000'000);
  for (std::string_view name : {"", "UTC", "ChST", "1234567", "12345678"}) {
    Time t = Time::FromUnixZoned(0, 0, 0, std::string(name));
    Time copy = t;
    EXPECT_EQ(copy.zone(), name);
    // The two times are five seconds apart, so this passes only if SameZone disregards the
    // instant.
    EXPECT_TRUE(copy.SameZone(Time::FromUnixZoned(5, 0, 0, std::string(name))));
  }
}

TEST(TimeTest, LocalFollowsTZ) {
  ScopedTZ tz(kBerlin);
  Time winter = Time::FromUnix(1741082400).Local();  // 2025-03-04
  EXPECT_EQ(winter.offset_seconds(), 3600);
  EXPECT_EQ(winter.zone(), "CET");
  Time summer = Time::FromUnix(1751623200).Local();  // 2025-07-04
  EXPECT_EQ(summer.offset_seconds(), 7200);
  EXPECT_EQ(summer.zone(), "CEST");
  EXPECT_EQ(summer, Time::FromUnix(1751623200));  // same instant, zone ignored
  // FromUnix gives a time in UTC, so the zones differ although the instants are equal.
  EXPECT_FALSE(summer.SameZone(Time::FromUnix(1751623200)));

  Time now = Now();
  // Either name is right, depending on the day the test runs.
  EXPECT_TRUE(now.zone() == "CET" || now.zone() == "CEST") << now.zone();
  Time clock_now = SystemClock().Now();
  EXPECT_GE(clock_now, now);
  // The margin leaves room for a slow machine between the two clock readings.
  EXPECT_LT(clock_now.unix_seconds() - now.unix_seconds(), 60);
}

// Dates come from the time's own offset, not from UTC: 22:00Z is 01:00 the next day at +3 hours
// and 23:00 the day before at -23 hours. AddDays keeps the local hour and crosses month ends, so
// four days before 4 March 2025 is 28 February.
TEST(TimeTest, DateTextAndAddDaysUseOwnOffset) {
  Time late = Time::FromUnix(1741125600);  // 2025-03-04T22:00:00Z
  EXPECT_EQ(late.DateText(), "2025-03-04");
  EXPECT_EQ(late.In(3 * 3600, "").DateText(), "2025-03-05");
  EXPECT_EQ(late.In(-23 * 3600, "").DateText(), "2025-03-03");
  EXPECT_EQ(FormatRFC3339(late.In(3600, "CET").AddDays(-4)), "2025-02-28T23:00:00+01:00");
  EXPECT_EQ(FormatRFC3339(Time::FromUnix(0).AddNanos(-1)), "1969-12-31T23:59:59.999999999Z");
  EXPECT_EQ(FormatRFC3339(Time::FromUnix(0).AddNanos(2'500'000'000)), "1970-01-01T00:00:02.5Z");
  // A negative nanosecond argument borrows from the seconds, giving 9 s and 999999999 ns, so nanos
  // stay within 0 to 999999999.
  EXPECT_EQ(FormatRFC3339(Time::FromUnix(10, -1)), "1970-01-01T00:00:09.999999999Z");
  EXPECT_LT(Time::FromUnix(0).AddNanos(-1), Time::FromUnix(0));
}

// The zoned form keeps the fraction, the numeric offset and the abbreviation; the UTC form keeps
// whole seconds only.
TEST(TimeTest, StoredTextForms) {
  const Time t = Time::FromUnix(1741076102, 500000000).In(3600, "CET");
  EXPECT_EQ(FormatZonedText(t), "2025-03-04 09:15:02.5 +0100 CET");
  EXPECT_EQ(FormatZonedText(t.UTC()), "2025-03-04 08:15:02.5 +0000 UTC");
  EXPECT_EQ(FormatZonedText(Time::FromUnix(1741079702)), "2025-03-04 09:15:02 +0000 UTC");
  EXPECT_EQ(FormatUTCText(t), "2025-03-04T08:15:02Z");
  // Zones without a readable abbreviation.
  EXPECT_EQ(FormatZonedText(t.In(3 * 3600, "")), "2025-03-04 11:15:02.5 +0300 +03");
  // A whole-hour offset without a name gets a signed two-digit abbreviation, which the reader
  // accepts.
  EXPECT_EQ(FormatZonedText(t.In(-3 * 3600, "")), "2025-03-04 05:15:02.5 -0300 -03");
  EXPECT_EQ(FormatZonedText(t.In(0, "")), "2025-03-04 08:15:02.5 +0000 UTC");
  // A four-digit offset is not accepted as a zone name when reading, so such a time is written in
  // UTC. The instant survives and the offset is lost. The unnamed -09:30 zone below goes the same
  // way.
  EXPECT_EQ(FormatZonedText(t.In(5 * 3600 + 45 * 60, "+0545")), "2025-03-04 08:15:02.5 +0000 UTC");
  EXPECT_EQ(FormatZonedText(t.In(-(9 * 3600 + 30 * 60), "")), "2025-03-04 08:15:02.5 +0000 UTC");
}

TEST(TimeTest, ZonedTextReadsBackTheSameInstant) {
  std::vector<Time> times = {
      Time(),
      Time::FromUnix(1741079702, 123456789).In(3600, "CET"),
      Time::FromUnix(1741079702).In(-3 * 3600, ""),
      Time::FromUnix(1741079702).In(5 * 3600 + 45 * 60, ""),
      Time::FromUnix(1741079702).In(5 * 3600 + 45 * 60, "+0545"),
      Time::FromUnix(1741079702).In(10 * 3600, "ChST"),
      Time::FromUnix(-5000000000).In(3208, "LMT"),
  };
  for (const char* tz : {kBerlin, kKathmandu, kSaoPaulo}) {
    ScopedTZ scoped(tz);
    // Local() must run while the guard is alive. The result carries its offset and name, so it can
    // still be formatted after TZ has been restored.
    times.push_back(Time::FromUnix(1741079702, 1).Local());
    times.push_back(Now());
  }
  for (const Time& t : times) {
    const std::string text = FormatZonedText(t);
    auto back = ParseStoredTime(text);
    ASSERT_TRUE(back) << text << ": " << back.error().message();
    EXPECT_EQ(*back, t) << text;
    // Equality ignores the zone, so writing the parsed value again is what shows that the offset
    // and abbreviation were kept as well.
    EXPECT_EQ(FormatZonedText(*back), text);
  }
}

// The reader takes several shapes: zoned text with or without an m= suffix, RFC 3339, and shorter
// forms without offset, seconds or time of day. A missing offset means UTC, and missing time
// fields count as zero.
TEST(TimeTest, ParseStoredTimeForms) {
  struct Case {
    const char* text;
    const char* want;  // RFC 3339 of the result, offset included
  } cases[] = {
      {"2025-03-04 11:00:00 +0100 CET m=+5.000000000", "2025-03-04T11:00:00+01:00"},
      {"  2025-03-04 11:00:00.25 +0100 CET  ", "2025-03-04T11:00:00.25+01:00"},
      {"2025-03-04 07:00:00 -0300 -03", "2025-03-04T07:00:00-03:00"},
      {"2025-03-04 10:00:00 +0000 UTC", "2025-03-04T10:00:00Z"},
      // The UTC form this program writes, read at fixed positions.
      {"2024-02-29 23:59:59.082564739 +0000 UTC", "2024-02-29T23:59:59.082564739Z"},
      {"2025-03-04 10:00:00.5 +0000 UTC", "2025-03-04T10:00:00.5Z"},
      {"2025-03-04 10:00:00.1234567891 +0000 UTC", "2025-03-04T10:00:00.123456789Z"},
      {"0001-01-01 00:00:00 +0000 UTC", "0001-01-01T00:00:00Z"},
      {"2025-03-04 10:00:00.5 +0000 UTC m=+1.5", "2025-03-04T10:00:00.5Z"},
      {"2025-03-04T10:00:00Z", "2025-03-04T10:00:00Z"},
      {"2025-03-04 10:00:00", "2025-03-04T10:00:00Z"},
      {"2025-03-04 11:00:00.5+01:00", "2025-03-04T11:00:00.5+01:00"},
      {"2025-03-04T11:00:00+01:00", "2025-03-04T11:00:00+01:00"},
      {"2025-03-04T10:00:00.000000001", "2025-03-04T10:00:00.000000001Z"},
      {"2025-03-04 10:00", "2025-03-04T10:00:00Z"},
      {"2025-03-04T10:00Z", "2025-03-04T10:00:00Z"},
      {"2025-03-04", "2025-03-04T00:00:00Z"},
      {"2025-03-04Z", "2025-03-04T00:00:00Z"},
  };
  for (const Case& c : cases) {
    auto t = ParseStoredTime(c.text);
    ASSERT_TRUE(t) << c.text << ": " << t.error().message();
    EXPECT_EQ(FormatRFC3339(*t), c.want) << c.text;
  }
  auto zoned = ParseStoredTime("2025-03-04 11:00:00 +0100 CET m=+5.000000000");
  // The m= suffix is dropped without disturbing the abbreviation in front of it.
  EXPECT_EQ(zoned->zone(), "CET");
  EXPECT_EQ(*zoned, *ParseStoredTime("2025-03-04T10:00:00Z"));
  EXPECT_EQ(*zoned, *ParseStoredTime("2025-03-04 10:00:00"));
}

// Leniency ends where shapes mix. Zoned text needs seconds, an offset without a colon and an
// alphabetic or signed-hour zone name; a time without seconds may end in Z but not in a numeric
// offset. Field ranges hold in every form, so hour 24 and second 60 fail.
TEST(TimeTest, ParseStoredTimeRejects) {
  for (const char* bad :
       {"", "xyz", "2025-03-04 11:00:00 +0100 +0100",  // four-digit offset as zone name
        "2025-03-04 11:00:00 +0100",                   // zoned text without zone
        "2025-03-04 11:00:00 +0100 C3T", "2025-03-04 11:00:00 +01:00 CET",
        "2025-03-04 11:00 +0100 CET", "2025-03-04 10:00+01:00", "2025-03-04T10:00:00ZZ",
        "2025-03-04 25:00:00", "2025-02-30", "2025-03-04 10", "2025-03-04T10:00:00 Z",
        "2025-03-04 11:00:00 +0100 CET extra", "2023-02-29 10:00:00 +0000 UTC",
        "2025-03-04 24:00:00 +0000 UTC", "2025-13-04 10:00:00 +0000 UTC",
        "2025-03-04 10:00:60 +0000 UTC", "2025-03-04 10:00:00. +0000 UTC",
        "2025-03-04 10:00:00.5x +0000 UTC", "2025-03-04 1a:00:00 +0000 UTC"}) {
    auto t = ParseStoredTime(bad);
    ASSERT_FALSE(t) << bad;
    EXPECT_EQ(t.error().code(), ErrorCode::kParse);
    EXPECT_THAT(t.error().message(), HasSubstr(std::string("parsing time \"") + bad + "\""));
  }
}

}  // namespace
}  // namespace lh
