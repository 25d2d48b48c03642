#include "common/time.h"

#include <time.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <unordered_map>
#include <optional>

#include "common/strings.h"

namespace lh {

namespace {

constexpr int64_t kSecondsPerDay = 86400;
constexpr int32_t kNanosPerSecond = 1'000'000'000;

int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm). Valid for any
// year in range; a day beyond the month's end simply continues into the next month.
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2;
  const int64_t era = FloorDiv(y, 400);
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int* year, int* month, int* day) {
  z += 719468;
  const int64_t era = FloorDiv(z, 146097);
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const int64_t m = mp < 10 ? mp + 3 : mp - 9;
  *year = static_cast<int>(yoe + era * 400 + (m <= 2));
  *month = static_cast<int>(m);
  *day = static_cast<int>(d);
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

const int64_t kZeroSeconds = DaysFromCivil(1, 1, 1) * kSecondsPerDay;
// First second after 9999-12-31T23:59:59.999999999Z.
const int64_t kEndSeconds = DaysFromCivil(10000, 1, 1) * kSecondsPerDay;

// Offsets the ±hh:mm and ±hhmm fields can carry (the readers refuse hh above 23).
bool OffsetWritable(int32_t offset) { return offset % 60 == 0 && offset > -86400 && offset < 86400; }

// A time whose civil fields, in its own offset, have a four-digit year.
bool CivilYearWritable(const Time& t) {
  const int year = t.ToCivil().year;
  return year >= 1 && year <= 9999;
}

// Offset and abbreviation of the local zone at an instant.
struct LocalZone {
  int32_t offset = 0;
  std::string abbreviation = "UTC";
};

LocalZone LocalZoneAt(int64_t seconds) {
  LocalZone zone;
  time_t t = static_cast<time_t>(seconds);
  struct tm tm {};
  if (localtime_r(&t, &tm) != nullptr) {
    zone.offset = static_cast<int32_t>(tm.tm_gmtoff);
    zone.abbreviation = tm.tm_zone != nullptr ? tm.tm_zone : "";
  }
  return zone;
}

void AppendDigits(std::string& out, int64_t value, int width) {
  if (value < 0 || width > 19) {
    // Rare (years before 0001 are not written as such); printf's rule: the sign counts in width.
    char buf[32];
    std::snprintf(buf, sizeof buf, "%0*lld", width, static_cast<long long>(value));
    out += buf;
    return;
  }
  // Every list answer formats several times per record; printf was most of that cost.
  char buf[20];
  char* end = buf + sizeof buf;
  char* p = end;
  auto rest = static_cast<uint64_t>(value);
  do {
    *--p = static_cast<char>('0' + rest % 10);
    rest /= 10;
  } while (rest != 0);
  while (end - p < width) *--p = '0';
  out.append(p, end);
}

// ".5", ".123456789"; nothing for zero. nanos is in [0, 1e9), as Time keeps it.
void AppendFraction(std::string& out, int32_t nanos) {
  if (nanos == 0) return;
  char digits[9];
  for (int i = 8, rest = nanos; i >= 0; --i, rest /= 10) {
    digits[i] = static_cast<char>('0' + rest % 10);
  }
  size_t n = 9;
  while (digits[n - 1] == '0') --n;
  out += '.';
  out.append(digits, n);
}

void AppendDateTime(std::string& out, const Time::Civil& c, char separator) {
  AppendDigits(out, c.year, 4);
  out += '-';
  AppendDigits(out, c.month, 2);
  out += '-';
  AppendDigits(out, c.day, 2);
  out += separator;
  AppendDigits(out, c.hour, 2);
  out += ':';
  AppendDigits(out, c.minute, 2);
  out += ':';
  AppendDigits(out, c.second, 2);
}

// ---- Reading ----

// A cursor over time text. Each Read* consumes on success; on failure `reason` says why.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  bool AtEnd() const { return pos_ == text_.size(); }
  bool Peek(char c) const { return pos_ < text_.size() && text_[pos_] == c; }
  bool Consume(char c) {
    if (!Peek(c)) return false;
    ++pos_;
    return true;
  }
  std::string_view Rest() const { return text_.substr(pos_); }

  // Exactly n decimal digits.
  bool Digits(int n, int* value) {
    if (text_.size() - pos_ < static_cast<size_t>(n)) return false;
    int v = 0;
    for (int i = 0; i < n; ++i) {
      char c = text_[pos_ + i];
      if (c < '0' || c > '9') return false;
      v = v * 10 + (c - '0');
    }
    pos_ += n;
    *value = v;
    return true;
  }

  // "." then one or more digits; digits beyond nanoseconds are dropped.
  bool Fraction(int32_t* nanos) {
    if (!Peek('.') || pos_ + 1 >= text_.size() || text_[pos_ + 1] < '0' || text_[pos_ + 1] > '9') {
      return false;
    }
    ++pos_;
    int32_t v = 0;
    int digits = 0;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
      if (digits < 9) {
        v = v * 10 + (text_[pos_] - '0');
        ++digits;
      }
      ++pos_;
    }
    for (; digits < 9; ++digits) v *= 10;
    *nanos = v;
    return true;
  }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

struct Fields {
  int year = 0, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  int32_t nanos = 0;
};

// YYYY-MM-DD with a valid day of month. Returns an empty reason on success.
std::string ReadDate(Scanner& s, Fields* f) {
  if (!s.Digits(4, &f->year) || !s.Consume('-') || !s.Digits(2, &f->month) || !s.Consume('-') ||
      !s.Digits(2, &f->day)) {
    return "expected a date YYYY-MM-DD";
  }
  if (f->month < 1 || f->month > 12) return "month out of range";
  if (f->day < 1 || f->day > DaysInMonth(f->year, f->month)) return "day out of range";
  return "";
}

// HH:MM, then :SS unless seconds are optional and absent, then an optional fraction after the
// seconds. *with_seconds tells whether seconds were present.
std::string ReadClock(Scanner& s, Fields* f, bool seconds_optional, bool* with_seconds) {
  if (!s.Digits(2, &f->hour) || !s.Consume(':') || !s.Digits(2, &f->minute)) {
    return "expected a time HH:MM:SS";
  }
  *with_seconds = false;
  if (s.Peek(':')) {
    s.Consume(':');
    if (!s.Digits(2, &f->second)) return "expected a time HH:MM:SS";
    *with_seconds = true;
    s.Fraction(&f->nanos);
  } else if (!seconds_optional) {
    return "expected a time HH:MM:SS";
  }
  if (f->hour > 23) return "hour out of range";
  if (f->minute > 59) return "minute out of range";
  if (f->second > 59) return "second out of range";
  return "";
}

// ±hh:mm (colon) or ±hhmm (no colon).
std::string ReadOffset(Scanner& s, bool colon, int32_t* offset) {
  int sign = 0;
  if (s.Consume('+')) {
    sign = 1;
  } else if (s.Consume('-')) {
    sign = -1;
  } else {
    return colon ? "expected Z or a zone offset ±hh:mm" : "expected a zone offset ±hhmm";
  }
  int hh = 0, mm = 0;
  if (!s.Digits(2, &hh) || (colon && !s.Consume(':')) || !s.Digits(2, &mm)) {
    return colon ? "expected a zone offset ±hh:mm" : "expected a zone offset ±hhmm";
  }
  if (hh > 23 || mm > 59) return "zone offset out of range";
  *offset = sign * (hh * 3600 + mm * 60);
  return "";
}

Error ParseError(std::string_view text, std::string_view reason) {
  return Error(ErrorCode::kParse, "parsing time " + Quote(text) + ": " + std::string(reason));
}

constexpr std::string_view kOutOfRange = "outside the years 0001 to 9999 in UTC";

Time FromFields(const Fields& f, int32_t offset, std::string zone) {
  return Time::FromCivil(f.year, f.month, f.day, f.hour, f.minute, f.second, f.nanos, offset,
                         std::move(zone));
}

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A zone name the stored-time reader accepts: letters (such as "CET", "UTC", "ChST"), or a signed
// hour such as "-03" or "+11". A four-digit offset such as "+0545" is not one.
bool IsReadableZoneName(std::string_view name) {
  if (name.size() == 3 && (name[0] == '+' || name[0] == '-')) {
    return name[1] >= '0' && name[1] <= '9' && name[2] >= '0' && name[2] <= '9' &&
           (name[1] - '0') * 10 + (name[2] - '0') <= 23;
  }
  if (name.size() < 3 || name.size() > 5) return false;
  for (char c : name) {
    if (!IsAsciiLetter(c)) return false;
  }
  return true;
}

// "YYYY-MM-DD HH:MM:SS[.f] ±hhmm ZONE" (the clock suffix is removed by the caller).
std::optional<Time> ReadZonedText(std::string_view text) {
  Scanner s(text);
  Fields f;
  bool with_seconds = false;
  int32_t offset = 0;
  if (!ReadDate(s, &f).empty() || !s.Consume(' ') ||
      !ReadClock(s, &f, /*seconds_optional=*/false, &with_seconds).empty() || !s.Consume(' ') ||
      !ReadOffset(s, /*colon=*/false, &offset).empty() || !s.Consume(' ')) {
    return std::nullopt;
  }
  std::string_view zone = s.Rest();
  if (!IsReadableZoneName(zone)) return std::nullopt;
  return FromFields(f, offset, std::string(zone));
}

// The form this program writes in UTC, "YYYY-MM-DD HH:MM:SS[.f] +0000 UTC", read without looking
// for a clock suffix, blanks or a zone name: lists read two or three per row. Anything else gives
// nullopt and takes the general path, which reads this form to the same time.
std::optional<Time> ReadWrittenUTC(std::string_view text) {
  constexpr std::string_view kSuffix = " +0000 UTC";
  if (!text.ends_with(kSuffix)) return std::nullopt;
  text.remove_suffix(kSuffix.size());
  Scanner s(text);
  Fields f;
  bool with_seconds = false;
  if (!ReadDate(s, &f).empty() || !s.Consume(' ') ||
      !ReadClock(s, &f, /*seconds_optional=*/false, &with_seconds).empty() || !s.AtEnd()) {
    return std::nullopt;
  }
  return FromFields(f, 0, "UTC");
}

// The stored forms other than zoned text: date, optionally " " or "T" and a clock (seconds
// optional), optionally ±hh:mm after a clock with seconds. No offset means UTC.
std::optional<Time> ReadPlainStoredForm(std::string_view text) {
  Scanner s(text);
  Fields f;
  if (!ReadDate(s, &f).empty()) return std::nullopt;
  if (s.AtEnd()) return FromFields(f, 0, "UTC");
  if (!s.Consume(' ') && !s.Consume('T')) return std::nullopt;
  bool with_seconds = false;
  if (!ReadClock(s, &f, /*seconds_optional=*/true, &with_seconds).empty()) return std::nullopt;
  if (s.AtEnd()) return FromFields(f, 0, "UTC");
  int32_t offset = 0;
  if (!with_seconds || !ReadOffset(s, /*colon=*/true, &offset).empty() || !s.AtEnd()) {
    return std::nullopt;
  }
  return FromFields(f, offset, "");
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

class SystemClockImpl final : public Clock {
 public:
  Time Now() const override { return lh::Now(); }
};

}  // namespace

// ---- Time ----

bool InStorableRange(const Time& t) {
  return t.unix_seconds() >= kZeroSeconds && t.unix_seconds() < kEndSeconds;
}

Status CheckStorableTime(const Time& t) {
  if (InStorableRange(t)) return Ok();
  return Fail(ErrorCode::kInvalid, "time " + FormatRFC3339(t) + " is " + std::string(kOutOfRange));
}

Time::Time() : seconds_(kZeroSeconds), nanos_(0), offset_(0), zone_{'U', 'T', 'C'}, zone_size_(3) {}

namespace {

// Zone abbreviations longer than a Time holds in place. They come from the local zone's rules, so
// there are a handful; the table only grows and its strings never move (a deque).
struct LongZones {
  std::mutex mu;
  std::deque<std::string> names;
  std::unordered_map<std::string_view, uint32_t> index;
};

LongZones& LongZoneTable() {
  static auto* table = new LongZones();  // never destroyed: times may outlive static teardown
  return *table;
}

}  // namespace

void Time::SetZone(std::string_view name) {
  if (name.size() <= kInlineZone) {
    std::memcpy(zone_, name.data(), name.size());
    zone_size_ = static_cast<uint8_t>(name.size());
    return;
  }
  LongZones& table = LongZoneTable();
  uint32_t at = 0;
  {
    std::lock_guard lock(table.mu);
    if (auto found = table.index.find(name); found != table.index.end()) {
      at = found->second;
    } else {
      at = static_cast<uint32_t>(table.names.size());
      const std::string& kept = table.names.emplace_back(name);
      table.index.emplace(kept, at);
    }
  }
  static_assert(sizeof at <= kInlineZone);
  std::memcpy(zone_, &at, sizeof at);
  zone_size_ = kTableZone;
}

std::string_view Time::zone() const {
  if (zone_size_ != kTableZone) return {zone_, zone_size_};
  uint32_t at = 0;
  std::memcpy(&at, zone_, sizeof at);
  LongZones& table = LongZoneTable();
  std::lock_guard lock(table.mu);
  return table.names[at];
}

Time Time::FromUnix(int64_t seconds, int32_t nanos) {
  return FromUnixZoned(seconds, nanos, 0, "UTC");
}

Time Time::FromUnixZoned(int64_t seconds, int32_t nanos, int32_t offset_seconds,
                         std::string zone_abbreviation) {
  Time t;
  t.seconds_ = seconds + FloorDiv(nanos, kNanosPerSecond);
  t.nanos_ = static_cast<int32_t>(nanos - FloorDiv(nanos, kNanosPerSecond) * kNanosPerSecond);
  t.offset_ = offset_seconds;
  t.SetZone(zone_abbreviation);
  return t;
}

Time Time::FromCivil(int year, int month, int day, int hour, int minute, int second, int32_t nanos,
                     int32_t offset_seconds, std::string zone_abbreviation) {
  // Normalise the month first; days, hours, minutes and seconds carry linearly.
  int64_t y = year + FloorDiv(month - 1, 12);
  int64_t m = month - 1 - FloorDiv(month - 1, 12) * 12 + 1;
  int64_t local = DaysFromCivil(y, m, 1) * kSecondsPerDay + (int64_t{day} - 1) * kSecondsPerDay +
                  int64_t{hour} * 3600 + int64_t{minute} * 60 + second;
  return FromUnixZoned(local - offset_seconds, nanos, offset_seconds, std::move(zone_abbreviation));
}

bool Time::IsZero() const { return seconds_ == kZeroSeconds && nanos_ == 0; }

Time Time::UTC() const { return FromUnixZoned(seconds_, nanos_, 0, "UTC"); }

Time Time::Local() const {
  LocalZone zone = LocalZoneAt(seconds_);
  return FromUnixZoned(seconds_, nanos_, zone.offset, std::move(zone.abbreviation));
}

Time Time::In(int32_t offset_seconds, std::string zone_abbreviation) const {
  return FromUnixZoned(seconds_, nanos_, offset_seconds, std::move(zone_abbreviation));
}

Time Time::AddSeconds(int64_t seconds) const {
  Time t = *this;
  t.seconds_ += seconds;
  return t;
}

Time Time::AddNanos(int64_t nanos) const {
  int64_t total = int64_t{nanos_} + nanos;
  int64_t carry = FloorDiv(total, kNanosPerSecond);
  Time t = *this;
  t.seconds_ += carry;
  t.nanos_ = static_cast<int32_t>(total - carry * kNanosPerSecond);
  return t;
}

Time Time::AddDays(int days) const { return AddSeconds(int64_t{days} * kSecondsPerDay); }

Time::Civil Time::ToCivil() const {
  const int64_t local = seconds_ + offset_;
  const int64_t days = FloorDiv(local, kSecondsPerDay);
  const int64_t rest = local - days * kSecondsPerDay;
  Civil c{};
  CivilFromDays(days, &c.year, &c.month, &c.day);
  c.hour = static_cast<int>(rest / 3600);
  c.minute = static_cast<int>(rest % 3600 / 60);
  c.second = static_cast<int>(rest % 60);
  c.nanos = nanos_;
  return c;
}

std::string Time::DateText() const {
  Civil c = ToCivil();
  std::string out;
  AppendDigits(out, c.year, 4);
  out += '-';
  AppendDigits(out, c.month, 2);
  out += '-';
  AppendDigits(out, c.day, 2);
  return out;
}

Time Now() {
  struct timespec ts {};
  clock_gettime(CLOCK_REALTIME, &ts);
  return Time::FromUnix(ts.tv_sec, static_cast<int32_t>(ts.tv_nsec)).Local();
}

// ---- Text forms ----

void AppendRFC3339(std::string& out, const Time& time) {
  // ±hh:mm cannot carry seconds of an offset (historic local mean times) nor a day or more, and
  // a year needs four digits; write such times in UTC so that ParseRFC3339 reads them back.
  const Time t =
      OffsetWritable(time.offset_seconds()) && CivilYearWritable(time) ? time : time.UTC();
  AppendDateTime(out, t.ToCivil(), 'T');
  AppendFraction(out, t.nanos());
  const int32_t offset = t.offset_seconds();
  if (offset == 0) {
    out += 'Z';
    return;
  }
  out += offset < 0 ? '-' : '+';
  int32_t minutes = (offset < 0 ? -offset : offset) / 60;
  AppendDigits(out, minutes / 60, 2);
  out += ':';
  AppendDigits(out, minutes % 60, 2);
}

std::string FormatRFC3339(const Time& time) {
  std::string out;
  AppendRFC3339(out, time);
  return out;
}

Result<Time> ParseRFC3339(std::string_view text) {
  Scanner s(text);
  Fields f;
  bool with_seconds = false;
  if (std::string reason = ReadDate(s, &f); !reason.empty()) return Fail(ParseError(text, reason));
  if (!s.Consume('T')) return Fail(ParseError(text, "expected \"T\" after the date"));
  if (std::string reason = ReadClock(s, &f, /*seconds_optional=*/false, &with_seconds);
      !reason.empty()) {
    return Fail(ParseError(text, reason));
  }
  Time t;
  if (s.Consume('Z')) {
    t = FromFields(f, 0, "UTC");
  } else {
    int32_t offset = 0;
    if (std::string reason = ReadOffset(s, /*colon=*/true, &offset); !reason.empty()) {
      return Fail(ParseError(text, reason));
    }
    t = FromFields(f, offset, "");
  }
  if (!s.AtEnd()) return Fail(ParseError(text, "extra text " + Quote(s.Rest())));
  if (!InStorableRange(t)) return Fail(ParseError(text, kOutOfRange));
  return t;
}

Result<Time> ParseDate(std::string_view text) {
  Scanner s(text);
  Fields f;
  if (std::string reason = ReadDate(s, &f); !reason.empty()) return Fail(ParseError(text, reason));
  if (!s.AtEnd()) return Fail(ParseError(text, "extra text " + Quote(s.Rest())));
  Time t = FromFields(f, 0, "UTC");
  if (!InStorableRange(t)) return Fail(ParseError(text, kOutOfRange));
  return t;
}

Result<Time> ParseDateLocal(std::string_view text) {
  LH_ASSIGN_OR_RETURN(Time utc_midnight, ParseDate(text));
  // The local offset at local midnight: take the offset at the UTC reading, then check it
  // against the offset at the corrected instant (they differ only near a zone transition).
  const int64_t wall = utc_midnight.unix_seconds();
  const int32_t guess = LocalZoneAt(wall).offset;
  int64_t instant = wall - guess;
  if (int32_t actual = LocalZoneAt(instant).offset; actual != guess) instant = wall - actual;
  Time local = Time::FromUnix(instant).Local();
  if (!InStorableRange(local)) return Fail(ParseError(text, kOutOfRange));
  return local;
}

std::string FormatUTCText(const Time& t) {
  std::string out;
  AppendDateTime(out, t.UTC().ToCivil(), 'T');
  out += 'Z';
  return out;
}

std::string FormatZonedText(const Time& t) {
  Time shown = t;
  std::string zone(t.zone());
  if (!IsReadableZoneName(zone)) {
    // No usable abbreviation: a signed hour names a whole-hour offset; other offsets are written
    // in UTC so that the text still denotes the same instant.
    const int32_t offset = t.offset_seconds();
    if (offset == 0) {
      zone = "UTC";
    } else if (offset % 3600 == 0 && offset / 3600 >= -23 && offset / 3600 <= 23) {
      zone.clear();
      zone += offset < 0 ? '-' : '+';
      AppendDigits(zone, (offset < 0 ? -offset : offset) / 3600, 2);
    } else {
      shown = t.UTC();
      zone = "UTC";
    }
  } else if (!OffsetWritable(t.offset_seconds())) {
    // The ±hhmm field cannot carry seconds (historic local mean times) nor a day or more; fall
    // back to UTC.
    shown = t.UTC();
    zone = "UTC";
  }
  if (!CivilYearWritable(shown)) {
    // In range in UTC but not in its own zone (the first or last hours of the range).
    shown = t.UTC();
    zone = "UTC";
  }
  std::string out;
  AppendDateTime(out, shown.ToCivil(), ' ');
  AppendFraction(out, shown.nanos());
  const int32_t offset = shown.offset_seconds();
  out += offset < 0 ? " -" : " +";
  const int32_t minutes = (offset < 0 ? -offset : offset) / 60;
  AppendDigits(out, minutes / 60, 2);
  AppendDigits(out, minutes % 60, 2);
  out += ' ';
  out += zone;
  return out;
}

Result<Time> ParseStoredTime(std::string_view text) {
  if (auto t = ReadWrittenUTC(text)) return *std::move(t);
  std::string_view zoned = text;
  if (size_t m = zoned.find("m="); m != std::string_view::npos) zoned = zoned.substr(0, m);
  if (auto t = ReadZonedText(TrimBlanks(zoned))) return *t;

  std::string_view plain = text;
  if (!plain.empty() && plain.back() == 'Z') plain.remove_suffix(1);
  if (auto t = ReadPlainStoredForm(plain)) return *t;
  return Fail(ParseError(text, "not a known time form"));
}

const Clock& SystemClock() {
  static const SystemClockImpl clock;
  return clock;
}

}  // namespace lh
