// Small text helpers: UTF-8 decoding, Go-style quoting for messages, trimming and ASCII case.
// All functions are pure and thread-safe.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lh {

inline constexpr char32_t kReplacementChar = 0xFFFD;

// Decodes the UTF-8 sequence starting at text[pos] (pos < text.size()). Returns its length in
// bytes and stores the code point in *rune. A byte that does not start a valid sequence
// (truncated, overlong, surrogate, above U+10FFFF) yields length 1 and U+FFFD.
size_t DecodeRune(std::string_view text, size_t pos, char32_t* rune);
// Appends the UTF-8 encoding of a code point (U+FFFD for one outside the Unicode range).
void AppendRune(std::string& out, char32_t rune);
bool IsValidUTF8(std::string_view text);

// The value in double quotes with backslash escapes, as Go's %q writes it: \" \\ \a \b \f \n \r
// \t \v, \xNN for other control bytes and for bytes that are not UTF-8, \uNNNN for invisible
// Unicode characters (line/paragraph separators, format characters, non-ASCII spaces).
// Printable non-ASCII characters stay as they are.
std::string Quote(std::string_view text);

// Removes leading and trailing white space (ASCII and Unicode White_Space, as Go's TrimSpace).
std::string_view TrimSpace(std::string_view text);

// ASCII-only case mapping; other bytes are left as they are.
std::string ToLowerASCII(std::string_view text);
bool EqualFoldASCII(std::string_view a, std::string_view b);

}  // namespace lh
