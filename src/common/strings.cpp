/*
 * Decodes, encodes, quotes, trims and compares text held as UTF-8 bytes. Validation, quoting and
 * trimming all walk the text through DecodeRune and advance by the length it returns. They
 * recognise a bad byte by length 1 together with U+FFFD, since a genuine U+FFFD in the text takes
 * three bytes. The ASCII case functions work byte by byte, which leaves multi-byte characters
 * intact because their bytes are all 0x80 or above.
 */
#include "common/strings.h"

namespace lh {

size_t DecodeRune(std::string_view text, size_t pos, char32_t* rune) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const size_t left = text.size() - pos;
  const unsigned char b0 = byte(pos);
  *rune = kReplacementChar;
  if (b0 < 0x80) {
    *rune = b0;
    return 1;
  }
  // The bound is tested before the byte is read, so a sequence cut off by the end of the text
  // fails here instead of reading past it.
  auto cont = [&](size_t i) { return i < left && (byte(pos + i) & 0xC0) == 0x80; };
  // Lead bytes C0 and C1 are left out because they could only encode values below 0x80 in overlong
  // form. C3 A9 gives 3 << 6 | 0x29 = 0xE9.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    if (!cont(1)) return 1;
    *rune = (char32_t(b0 & 0x1F) << 6) | (byte(pos + 1) & 0x3F);
    return 2;
  }
  if (b0 >= 0xE0 && b0 <= 0xEF) {
    if (!cont(1) || !cont(2)) return 1;
    char32_t r = (char32_t(b0 & 0x0F) << 12) | (char32_t(byte(pos + 1) & 0x3F) << 6) |
                 (byte(pos + 2) & 0x3F);
    if (r < 0x800 || (r >= 0xD800 && r <= 0xDFFF)) return 1;  // overlong or surrogate
    *rune = r;
    return 3;
  }
  if (b0 >= 0xF0 && b0 <= 0xF4) {
    if (!cont(1) || !cont(2) || !cont(3)) return 1;
    char32_t r = (char32_t(b0 & 0x07) << 18) | (char32_t(byte(pos + 1) & 0x3F) << 12) |
                 (char32_t(byte(pos + 2) & 0x3F) << 6) | (byte(pos + 3) & 0x3F);
    // F0 can start an overlong form and F4 can pass the limit: F4 90 80 80 decodes to 0x110000.
    if (r < 0x10000 || r > 0x10FFFF) return 1;
    *rune = r;
    return 4;
  }
  return 1;
}

// Surrogates are replaced as well, so the bytes appended always form a sequence that DecodeRune
// accepts.
void AppendRune(std::string& out, char32_t r) {
  if (r > 0x10FFFF || (r >= 0xD800 && r <= 0xDFFF)) r = kReplacementChar;
  if (r < 0x80) {
    out += static_cast<char>(r);
  } else if (r < 0x800) {
    out += static_cast<char>(0xC0 | (r >> 6));
    out += static_cast<char>(0x80 | (r & 0x3F));
  } else if (r < 0x10000) {
    out += static_cast<char>(0xE0 | (r >> 12));
    out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (r & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (r >> 18));
    out += static_cast<char>(0x80 | ((r >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (r & 0x3F));
  }
}

bool IsValidUTF8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    char32_t r;
    size_t n = DecodeRune(text, i, &r);
    if (r == kReplacementChar && n == 1) return false;
    i += n;
  }
  return true;
}

namespace {

constexpr char kHex[] = "0123456789abcdef";

// Non-ASCII code points that are not visible on their own: C1 controls, spaces other than U+0020,
// line and paragraph separators, format characters and non-characters.
bool IsInvisible(char32_t r) {
  // Every value listed fits in 16 bits, which Quote relies on when it writes exactly four hex
  // digits.
  return (r >= 0x80 && r <= 0xA0) || r == 0xAD || r == 0x1680 || (r >= 0x2000 && r <= 0x200F) ||
         (r >= 0x2028 && r <= 0x202F) || (r >= 0x205F && r <= 0x206F) || r == 0x3000 ||
         r == 0xFEFF || (r >= 0xFFF9 && r <= 0xFFFB) || r == 0xFFFE || r == 0xFFFF;
}

bool IsUnicodeSpace(char32_t r) {
  switch (r) {
    case ' ':
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return r >= 0x2000 && r <= 0x200A;
  }
}

}  // namespace

std::string Quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (size_t i = 0; i < text.size();) {
    char32_t r;
    size_t n = DecodeRune(text, i, &r);
    // Only the one bad byte is escaped, and decoding resumes at the next, so a broken sequence
    // cannot swallow valid text after it.
    if (n == 1 && r == kReplacementChar) {
      const auto b = static_cast<unsigned char>(text[i]);
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
      i += 1;
      continue;
    }
    switch (r) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\a':
        out += "\\a";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\v':
        out += "\\v";
        break;
      default:
        if (r < 0x20 || r == 0x7F) {
          out += "\\x";
          out += kHex[r >> 4];
          out += kHex[r & 0xF];
        } else if (IsInvisible(r)) {
          out += "\\u";
          // Takes the digits from the highest down: 0x2028 becomes "2028".
          for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(r >> shift) & 0xF];
        } else {
          out.append(text.substr(i, n));
        }
    }
    i += n;
  }
  out += '"';
  return out;
}

// The result is a view into the caller's text and is valid only as long as that text is. Text made
// up of white space alone gives an empty view.
std::string_view TrimSpace(std::string_view text) {
  size_t begin = 0;
  while (begin < text.size()) {
    char32_t r;
    size_t n = DecodeRune(text, begin, &r);
    if (!IsUnicodeSpace(r) || (n == 1 && r == kReplacementChar)) break;
    begin += n;
  }
  size_t end = text.size();
  while (end > begin) {
    // Step back to the start of the last character.
    size_t start = end - 1;
    // Skips back over at most three continuation bytes, the most a character can have, and never
    // past begin.
    while (start > begin && end - start < 4 &&
           (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
      --start;
    }
    char32_t r;
    size_t n = DecodeRune(text, start, &r);
    // The character found must end exactly at end. In "a " followed by a stray 0x80, the step back
    // reaches the space at 1, which ends at 2 and not 3, so trimming stops and both bytes stay.
    if (start + n != end || !IsUnicodeSpace(r)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

std::string ToLowerASCII(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool EqualFoldASCII(std::string_view a, std::string_view b) {
  // Folding never changes the length, so differing sizes settle the answer.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace lh
