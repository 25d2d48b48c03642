// The one JSON writer of the program, and a JSON reader that turns parse exceptions into
// lh::Error.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/error.h"

namespace lh {

// Dynamic values (node content, attributes). Object keys live in a std::map: byte order.
using Json = nlohmann::json;
// Records and the settings file: keys written in insertion order, i.e. the order of their table.
// Converting a Json into an OrderedJson keeps its (sorted) key order.
using OrderedJson = nlohmann::ordered_json;

namespace json {

enum class Style {
  kIndented,  // two spaces, "key": value, {} and [] inline, no trailing newline
  kCompact,   // no white space at all
};

// Serialises a JSON value. Escapes <, >, & as \u003c, \u003e, \u0026, U+2028/U+2029 as
// \u2028/\u2029, control characters as \n, \r, \t, \b, \f or \u00XX, and replaces invalid UTF-8
// with U+FFFD. Floats print in the shortest form that reads back to the same double; integers
// (signed and unsigned 64-bit) print exactly.
std::string write(const Json& value, Style style = Style::kIndented);
std::string write(const OrderedJson& value, Style style = Style::kIndented);

// One JSON string literal (with quotes) using the escaping above.
std::string quote(std::string_view text);

// write and quote appending to out, for text assembled piece by piece.
void append(std::string& out, const Json& value, Style style = Style::kCompact);
void append_quoted(std::string& out, std::string_view text);

// Deepest nesting of arrays and objects the reader accepts. Far above anything the page or the
// program writes; it keeps hostile input (a call body, a record file) from nesting so deep that
// recursive copies or comparisons of the value overflow the stack.
inline constexpr size_t kMaxDepth = 512;

// Parses JSON text; on failure an Error with code kParse whose message describes the problem
// ("nested deeper than 512 levels" past max_depth). Callers that know the source (a file, a
// call) wrap the error with its name.
Result<Json> parse(std::string_view text, size_t max_depth = kMaxDepth);
Result<OrderedJson> parse_ordered(std::string_view text, size_t max_depth = kMaxDepth);

}  // namespace json
}  // namespace lh
