// Instants with a zone offset, and their text forms.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/error.h"

namespace lh {

// An instant plus the zone it is expressed in. Seconds since 1970 are int64 so that the zero
// time (0001-01-01T00:00:00Z) fits. Two Times are equal when they denote the same instant
// (zone ignored); use SameZone() to compare zones as well.
class Time {
 public:
  // The zero time, 0001-01-01T00:00:00Z.
  Time();
  static Time FromUnix(int64_t seconds, int32_t nanos = 0);  // in UTC
  static Time FromUnixZoned(int64_t seconds, int32_t nanos, int32_t offset_seconds,
                            std::string zone_abbreviation);
  // From a civil date and time in a fixed offset; the abbreviation may be empty.
  static Time FromCivil(int year, int month, int day, int hour, int minute, int second,
                        int32_t nanos, int32_t offset_seconds, std::string zone_abbreviation);

  int64_t unix_seconds() const { return seconds_; }
  int32_t nanos() const { return nanos_; }
  int32_t offset_seconds() const { return offset_; }
  std::string_view zone() const;  // "UTC" for UTC; may be empty

  bool IsZero() const;
  // The same instant in UTC, or in the local zone of this process (localtime_r, respects TZ).
  Time UTC() const;
  Time Local() const;
  // The same instant expressed with a fixed offset.
  Time In(int32_t offset_seconds, std::string zone_abbreviation) const;

  Time AddSeconds(int64_t seconds) const;
  Time AddNanos(int64_t nanos) const;
  // Whole days added in the civil calendar of this time's own offset.
  Time AddDays(int days) const;

  // Civil fields in this time's own offset.
  struct Civil {
    int year, month, day, hour, minute, second;
    int32_t nanos;
  };
  Civil ToCivil() const;

  // YYYY-MM-DD in this time's own offset.
  std::string DateText() const;

  friend bool operator==(const Time& a, const Time& b) {
    return a.seconds_ == b.seconds_ && a.nanos_ == b.nanos_;
  }
  friend std::strong_ordering operator<=>(const Time& a, const Time& b) {
    if (auto c = a.seconds_ <=> b.seconds_; c != 0) return c;
    return a.nanos_ <=> b.nanos_;
  }
  bool SameZone(const Time& o) const { return offset_ == o.offset_ && zone() == o.zone(); }

 private:
  void SetZone(std::string_view name);

  // Records hold several times each and the stores keep many records, so the abbreviation lives
  // in the time itself: up to kInlineZone bytes in place (every abbreviation of the time zone
  // database and every name the stored-time reader accepts), a longer one as the index of its
  // one copy in a process-wide table (only a local zone's own abbreviations are that long).
  static constexpr size_t kInlineZone = 7;
  static constexpr uint8_t kTableZone = 0xFF;  // zone_size_ of a name in the table

  int64_t seconds_;  // since 1970-01-01T00:00:00Z
  int32_t nanos_;    // 0..999999999
  int32_t offset_;   // zone offset east of UTC, seconds
  char zone_[kInlineZone];  // the name, or the table index (uint32) of a longer one
  uint8_t zone_size_;
};

// The current time in the local zone.
Time Now();

// Times the text forms below carry: 0001-01-01T00:00:00Z up to 9999-12-31T23:59:59.999999999Z,
// judged in UTC (a time's own offset may put its civil year just outside). The readers refuse
// other instants, and the stores refuse to write them, so that everything written reads back.
bool InStorableRange(const Time& t);
// Ok in range; otherwise kInvalid "time <RFC 3339> is outside the years 0001 to 9999 in UTC".
Status CheckStorableTime(const Time& t);

// RFC 3339: "2006-01-02T15:04:05.999999999-07:00" (fraction only when non-zero, trailing zeros
// dropped; "Z" for a zero offset). An offset that ±hh:mm cannot carry (a seconds part, a day or
// more) or a civil year outside 0001-9999 in the time's own offset is written in UTC instead.
std::string FormatRFC3339(const Time& t);
// FormatRFC3339's text appended to out.
void AppendRFC3339(std::string& out, const Time& t);
// Reads date "T" time-with-seconds, optional fraction, then "Z" or "±hh:mm". The zone
// abbreviation is "UTC" for Z, empty otherwise. Error code kParse naming the text, also for an
// instant outside InStorableRange ("0000-01-01T09:15:02+10:00").
Result<Time> ParseRFC3339(std::string_view text);

// Strict YYYY-MM-DD (two-digit month and day) at midnight UTC; kParse naming the text. Both date
// readers refuse a midnight outside InStorableRange.
Result<Time> ParseDate(std::string_view text);
// Strict YYYY-MM-DD at midnight in the local zone.
Result<Time> ParseDateLocal(std::string_view text);

// "UTC text": the instant in UTC with whole seconds, YYYY-MM-DDTHH:MM:SSZ.
std::string FormatUTCText(const Time& t);
// "Zoned text": "YYYY-MM-DD HH:MM:SS[.fraction] +hhmm ZONE", e.g. "2025-03-04 09:15:02.5 +0100
// CET". A time whose abbreviation the reader would not accept (empty, or a numeric one such as
// "+0545") is written with a signed-hour zone name ("+03"), "UTC" for a zero offset, or, for
// offsets that are not whole hours, in UTC, so that ParseStoredTime returns the same instant.
std::string FormatZonedText(const Time& t);
// Reads a stored time column: the zoned form (anything from "m=" on and surrounding blanks
// ignored; the zone name is 3 to 5 letters or a signed hour such as "-03", never a four-digit
// offset), then after one trailing Z removed the forms "YYYY-MM-DD HH:MM:SS[.f]±hh:mm",
// "…T…±hh:mm", "YYYY-MM-DD HH:MM:SS[.f]", "…T…", "YYYY-MM-DD HH:MM", "…THH:MM" and
// "YYYY-MM-DD"; no offset means UTC. Other text: kParse naming the text.
Result<Time> ParseStoredTime(std::string_view text);

// An injectable clock; repositories and services take one so tests can pin "now".
class Clock {
 public:
  virtual ~Clock() = default;
  virtual Time Now() const = 0;
};

// The system clock in the local zone. Shared, lives forever.
const Clock& SystemClock();

}  // namespace lh
