// The two output channels: the standard logger on standard error, and plain lines on standard
// output for non-fatal failures inside an operation. Both are thread-safe; a line is written
// whole, never interleaved with another.
#pragma once

#include <string>
#include <string_view>

namespace lh {

// Writes "YYYY/MM/DD HH:MM:SS message\n" (local date and time) to standard error in one write.
// A message that already ends with a line break gets no second one.
void Log(std::string_view message);

// Writes line + "\n" to standard output and flushes it.
void Print(std::string_view line);

// The line Log writes for a moment given as seconds since 1970 (local zone), line break
// included.
std::string FormatLogLine(long long unix_seconds, std::string_view message);

}  // namespace lh
