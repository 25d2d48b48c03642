/*
 * Writes JSON values as text and parses text back into values, with one template per direction
 * serving both the sorted and the insertion-ordered value type. Write walks the value and passes
 * strings and keys to AppendQuoted and floats to AppendDouble, each adding to the same output
 * string. Parse feeds the library's event parser into DepthLimitedSax, which counts open
 * containers before forwarding events to the library's tree builder. Library exceptions and a
 * refused depth both leave Parse as kParse errors.
 */
#include "common/json.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

#include "common/strings.h"

namespace lh::json {

namespace {

constexpr char kHex[] = "0123456789abcdef";

void AppendQuoted(std::string& out, std::string_view text) {
  out += '"';
  size_t run = 0;  // start of the pending run of bytes copied as they are
  auto flush = [&](size_t end) { out.append(text.substr(run, end - run)); };
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      char32_t rune;
      const size_t n = DecodeRune(text, i, &rune);
      // A valid sequence starting at 0x80 or above takes at least two bytes, so a length of 1
      // means an invalid byte. Each such byte gets its own replacement, and decoding resumes at
      // the next one.
      if (n == 1 || rune == 0x2028 || rune == 0x2029) {
        flush(i);
        if (n == 1) {
          out += "\\ufffd";
        } else {
          out += rune == 0x2028 ? "\\u2028" : "\\u2029";
        }
        run = i + n;
      }
      i += n;
      continue;
    }
    const char* escape = nullptr;
    switch (c) {
      case '"':
        escape = "\\\"";
        break;
      case '\\':
        escape = "\\\\";
        break;
      case '\n':
        escape = "\\n";
        break;
      case '\r':
        escape = "\\r";
        break;
      case '\t':
        escape = "\\t";
        break;
      case '\b':
        escape = "\\b";
        break;
      case '\f':
        escape = "\\f";
        break;
      case '<':
        escape = "\\u003c";
        break;
      case '>':
        escape = "\\u003e";
        break;
      case '&':
        escape = "\\u0026";
        break;
      default:
        break;
    }
    if (escape != nullptr || c < 0x20) {
      flush(i);
      if (escape != nullptr) {
        out += escape;
      } else {
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
      }
      run = i + 1;
    }
    ++i;
  }
  // Copies what follows the last escape, or the whole text when nothing was escaped.
  flush(text.size());
  out += '"';
}

// Shortest text that reads back as the same double: plain notation for magnitudes in
// [1e-6, 1e21), exponent notation (e.g. 1e-7, 1.5e+21) outside. A value with neither a point nor
// an exponent gets ".0" so that it reads back as a float rather than an integer.
void AppendDouble(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";  // JSON has no NaN or infinity
    return;
  }
  // Plain notation is used only below 1e21, so the longest result stays well under 64 bytes and
  // result.ec needs no check.
  char buf[64];
  const double magnitude = std::fabs(value);
  // Zero is below 1e-6 too, but is kept in plain notation so that it prints as 0.0.
  const bool exponent = magnitude != 0 && (magnitude < 1e-6 || magnitude >= 1e21);
  auto result = std::to_chars(buf, buf + sizeof buf, value,
                              exponent ? std::chars_format::scientific : std::chars_format::fixed);
  std::string_view text(buf, static_cast<size_t>(result.ptr - buf));
  if (exponent) {
    // "1e-07" -> "1e-7": drop the exponent's leading zeros.
    const size_t e = text.find('e');
    // The exponent has a sign and at least two digits, so e + 2 is where the digits start: 1.5e+21
    // splits into "1.5e+" and "21".
    out.append(text.substr(0, e + 2));
    std::string_view digits = text.substr(e + 2);
    while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
    out.append(digits);
    return;
  }
  out.append(text);
  if (text.find('.') == std::string_view::npos) out += ".0";
}

void AppendNewline(std::string& out, Style style, size_t depth) {
  if (style != Style::kIndented) return;
  out += '\n';
  out.append(depth * 2, ' ');
}

// Writes iteratively (an explicit stack rather than recursion), so deeply nested values from
// outside cannot exhaust the thread's stack.
template <typename J>
void Write(std::string& out, const J& root, Style style) {
  // One open container and its next unwritten element. The pointers and iterators refer into root,
  // which must not change during the walk.
  struct Frame {
    const J* container;
    typename J::const_iterator next;
    bool first;
  };
  std::vector<Frame> stack;
  const J* value = &root;
  // Each pass writes the pending value, if there is one, then moves the innermost container one
  // step: it either closes or supplies the next value. For [1,2] the passes write "[", then "1,",
  // then "2]", and the last finds the stack empty.
  while (true) {
    if (value != nullptr) {
      switch (value->type()) {
        case nlohmann::json::value_t::object:
        case nlohmann::json::value_t::array: {
          const bool object = value->is_object();
          // An empty container gets no frame; otherwise the indented style would put a line break
          // between its brackets.
          if (value->empty()) {
            out += object ? "{}" : "[]";
            break;
          }
          out += object ? '{' : '[';
          stack.push_back(Frame{value, value->cbegin(), true});
          break;
        }
        case nlohmann::json::value_t::string:
          AppendQuoted(out, value->template get_ref<const std::string&>());
          break;
        case nlohmann::json::value_t::boolean:
          out += value->template get<bool>() ? "true" : "false";
          break;
        case nlohmann::json::value_t::number_integer:
          out += std::to_string(value->template get<int64_t>());
          break;
        case nlohmann::json::value_t::number_unsigned:
          out += std::to_string(value->template get<uint64_t>());
          break;
        case nlohmann::json::value_t::number_float:
          AppendDouble(out, value->template get<double>());
          break;
        case nlohmann::json::value_t::binary: {
          // Never produced by the reader; written as an array of byte values.
          const auto& bytes = value->get_binary();
          out += '[';
          for (size_t i = 0; i < bytes.size(); ++i) {
            if (i > 0) out += ',';
            out += std::to_string(bytes[i]);
          }
          out += ']';
          break;
        }
        case nlohmann::json::value_t::null:
        case nlohmann::json::value_t::discarded:
          out += "null";
          break;
      }
      // Marks the value as written; without this, the pass after a closing bracket would write it
      // again.
      value = nullptr;
    }
    if (stack.empty()) return;
    Frame& top = stack.back();
    const bool object = top.container->is_object();
    if (top.next == top.container->cend()) {
      // The closing container is still on the stack, so its bracket is indented one level less
      // than its elements.
      AppendNewline(out, style, stack.size() - 1);
      out += object ? '}' : ']';
      stack.pop_back();
      continue;
    }
    if (!top.first) out += ',';
    top.first = false;
    AppendNewline(out, style, stack.size());
    if (object) {
      AppendQuoted(out, top.next.key());
      out += style == Style::kIndented ? ": " : ":";
    }
    value = &*top.next;
    ++top.next;
  }
}

// nlohmann's messages start with "[json.exception.parse_error.101] "; keep the readable part.
std::string ParseMessage(const std::exception& e) {
  std::string_view what = e.what();
  if (!what.empty() && what.front() == '[') {
    if (size_t end = what.find("] "); end != std::string_view::npos) what.remove_prefix(end + 2);
  }
  return std::string(what);
}

// The DOM builder of the library with a depth count in front: parsing stops at the first
// container opened past the limit, so hostile nesting cannot exhaust the stack of whatever later
// copies, compares or walks the value recursively.
template <typename J>
class DepthLimitedSax {
 public:
  using number_integer_t = typename J::number_integer_t;
  using number_unsigned_t = typename J::number_unsigned_t;
  using number_float_t = typename J::number_float_t;
  using string_t = typename J::string_t;
  using binary_t = typename J::binary_t;

  // The builder fills root through a reference, so root must outlive this object. The true lets
  // the builder throw on a parse error instead of returning false.
  DepthLimitedSax(J& root, size_t max_depth) : dom_(root, true), max_depth_(max_depth) {}

  bool null() { return dom_.null(); }
  bool boolean(bool v) { return dom_.boolean(v); }
  bool number_integer(number_integer_t v) { return dom_.number_integer(v); }
  bool number_unsigned(number_unsigned_t v) { return dom_.number_unsigned(v); }
  bool number_float(number_float_t v, const string_t& s) { return dom_.number_float(v, s); }
  bool string(string_t& v) { return dom_.string(v); }
  bool binary(binary_t& v) { return dom_.binary(v); }
  // Enter runs first, so the builder never sees a container past the limit; the false result stops
  // the parser.
  bool start_object(std::size_t n) { return Enter() && dom_.start_object(n); }
  bool key(string_t& v) { return dom_.key(v); }
  bool end_object() {
    --depth_;
    return dom_.end_object();
  }
  bool start_array(std::size_t n) { return Enter() && dom_.start_array(n); }
  bool end_array() {
    --depth_;
    return dom_.end_array();
  }
  template <class Exception>
  bool parse_error(std::size_t position, const std::string& token, const Exception& ex) {
    return dom_.parse_error(position, token, ex);  // throws
  }

  bool too_deep() const { return too_deep_; }

 private:
  bool Enter() {
    // Counts containers open at once, not in total: [[],[]] reaches 2, because each end event
    // takes one off. With a limit of 512 the 512th level is accepted and the 513th refused; with 0
    // only plain values pass.
    if (++depth_ > max_depth_) {
      too_deep_ = true;
      return false;
    }
    return true;
  }

  nlohmann::detail::json_sax_dom_parser<J> dom_;
  size_t max_depth_;
  size_t depth_ = 0;
  bool too_deep_ = false;
};

template <typename J>
Result<J> Parse(std::string_view text, size_t max_depth) {
  try {
    J root;
    DepthLimitedSax<J> sax(root, max_depth);
    const bool ok = J::sax_parse(text.begin(), text.end(), &sax);
    // Tested before ok, since a depth stop also makes sax_parse return false and would get the
    // vaguer message.
    if (sax.too_deep()) {
      return Fail(ErrorCode::kParse,
                  "nested deeper than " + std::to_string(max_depth) + " levels");
    }
    if (!ok) return Fail(ErrorCode::kParse, "unreadable JSON");
    return root;
  } catch (const nlohmann::json::exception& e) {
    return Fail(ErrorCode::kParse, ParseMessage(e));
  }
}

}  // namespace

std::string write(const Json& value, Style style) {
  std::string out;
  Write(out, value, style);
  return out;
}

std::string write(const OrderedJson& value, Style style) {
  std::string out;
  Write(out, value, style);
  return out;
}

void append(std::string& out, const Json& value, Style style) { Write(out, value, style); }

// The text must not be a view into out, because appending can move the buffer of out.
void append_quoted(std::string& out, std::string_view text) { AppendQuoted(out, text); }

std::string quote(std::string_view text) {
  std::string out;
  // Room for the text and its two quotes; escapes may still make the string grow.
  out.reserve(text.size() + 2);
  AppendQuoted(out, text);
  return out;
}

Result<Json> parse(std::string_view text, size_t max_depth) {
  return Parse<Json>(text, max_depth);
}

Result<OrderedJson> parse_ordered(std::string_view text, size_t max_depth) {
  return Parse<OrderedJson>(text, max_depth);
}

}  // namespace lh::json
