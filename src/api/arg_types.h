// Wire forms of bound-method arguments that carry a rule of their own. Each is a parameter type
// for Bind/BindService with its own conversion (FromWire) and converts implicitly to the plain
// type the services take, so binding a service operation stays one line:
//
//   OptionalId    text; "" (or null) means none            -> std::optional<std::string>
//   DateOnly      strict YYYY-MM-DD, midnight UTC           -> Time
//                 failure: "invalid date %q (expected YYYY-MM-DD): %w"
//   DateOrTime    RFC 3339, else YYYY-MM-DD (midnight UTC)  -> Time
//                 failure: the date parser's error
//   RfcTime       RFC 3339, required                        -> Time
//                 failure: the time parser's error
//   OptionalTime  "" (or null) means none, else RFC 3339    -> std::optional<Time>
//                 failure: the time parser's error
//   Base64Bytes   standard Base64 text                      -> std::string of the decoded bytes
//   IdList        JSON array of texts; null is empty        (a plain std::vector<std::string>)
//
// Free-form objects travel as lh::Json (a JSON object; null gives no map), see bind.h.
// Every wrapper travels as text (null reads as ""). A conversion failure rejects the call before
// the method runs: a value that is not text with "Object.Method: argument N: expected string, got
// ...", text that breaks the rule with the wrapper's own message as written above.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/crypto.h"
#include "common/error.h"
#include "common/json.h"
#include "common/strings.h"
#include "common/time.h"

namespace lh::api {

namespace wire_internal {

inline std::unexpected<Error> Mismatch(std::string_view expected, const Json& value) {
  return Fail(ErrorCode::kInvalid,
              "expected " + std::string(expected) + ", got " + std::string(value.type_name()));
}

// Text of a string argument; null reads as "".
inline Result<std::string> Text(const Json& v) {
  if (v.is_null()) return std::string();
  if (!v.is_string()) return Mismatch("string", v);
  return v.get<std::string>();
}

}  // namespace wire_internal

struct OptionalId {
  static constexpr std::string_view kTsName = "string";
  std::optional<std::string> value;

  operator const std::optional<std::string>&() const { return value; }

  static Result<OptionalId> FromWire(const Json& v) {
    LH_ASSIGN_OR_RETURN(std::string text, wire_internal::Text(v));
    if (text.empty()) return OptionalId{};
    return OptionalId{std::move(text)};
  }
};

struct DateOnly {
  static constexpr std::string_view kTsName = "string";
  Time value;

  operator const Time&() const { return value; }

  static Result<DateOnly> FromWire(const Json& v) {
    LH_ASSIGN_OR_RETURN(std::string text, wire_internal::Text(v));
    auto parsed = ParseDate(text);
    if (!parsed) {
      return Fail(ErrorCode::kInvalid, "invalid date " + Quote(text) +
                                           " (expected YYYY-MM-DD): " + parsed.error().message());
    }
    return DateOnly{*parsed};
  }
};

struct DateOrTime {
  static constexpr std::string_view kTsName = "string";
  Time value;

  operator const Time&() const { return value; }

  static Result<DateOrTime> FromWire(const Json& v) {
    LH_ASSIGN_OR_RETURN(std::string text, wire_internal::Text(v));
    auto full = ParseRFC3339(text);
    if (full) return DateOrTime{*full};
    // A text with a clock part is a time: its own error (such as a year out of range) says more
    // than the date reader's "extra text".
    if (text.find('T') != std::string::npos) return Fail(full.error());
    LH_ASSIGN_OR_RETURN(Time date, ParseDate(text));
    return DateOrTime{date};
  }
};

struct RfcTime {
  static constexpr std::string_view kTsName = "string";
  Time value;

  operator const Time&() const { return value; }

  static Result<RfcTime> FromWire(const Json& v) {
    LH_ASSIGN_OR_RETURN(std::string text, wire_internal::Text(v));
    LH_ASSIGN_OR_RETURN(Time t, ParseRFC3339(text));
    return RfcTime{t};
  }
};

struct OptionalTime {
  static constexpr std::string_view kTsName = "string";
  std::optional<Time> value;

  operator const std::optional<Time>&() const { return value; }

  static Result<OptionalTime> FromWire(const Json& v) {
    LH_ASSIGN_OR_RETURN(std::string text, wire_internal::Text(v));
    if (text.empty()) return OptionalTime{};
    LH_ASSIGN_OR_RETURN(Time t, ParseRFC3339(text));
    return OptionalTime{t};
  }
};

struct Base64Bytes {
  static constexpr std::string_view kTsName = "string";
  std::string bytes;

  operator const std::string&() const { return bytes; }

  static Result<Base64Bytes> FromWire(const Json& v) {
    LH_ASSIGN_OR_RETURN(std::string text, wire_internal::Text(v));
    LH_ASSIGN_OR_RETURN(std::string bytes, Base64Decode(text));
    return Base64Bytes{std::move(bytes)};
  }
};

using IdList = std::vector<std::string>;

// The wire form BindService uses for a service parameter when none is named: plain text and
// values as they are, a Time as required RFC 3339, optional text as an id where "" is none, an
// optional time as "" or RFC 3339. Dates name their wire form (DateOnly, DateOrTime) explicitly.
template <typename P>
struct WireOf {
  using type = P;
};
template <>
struct WireOf<Time> {
  using type = RfcTime;
};
template <>
struct WireOf<std::optional<std::string>> {
  using type = OptionalId;
};
template <>
struct WireOf<std::optional<Time>> {
  using type = OptionalTime;
};

}  // namespace lh::api
