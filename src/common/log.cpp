#include "common/log.h"

#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace lh {

std::string FormatLogLine(long long unix_seconds, std::string_view message) {
  time_t t = static_cast<time_t>(unix_seconds);
  struct tm tm {};
  localtime_r(&t, &tm);
  char stamp[96];  // room for any int fields, so the format can never truncate
  std::snprintf(stamp, sizeof stamp, "%04d/%02d/%02d %02d:%02d:%02d ", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  std::string line = stamp;
  line += message;
  if (line.back() != '\n') line += '\n';
  return line;
}

void Log(std::string_view message) {
  const std::string line = FormatLogLine(static_cast<long long>(::time(nullptr)), message);
  std::string_view rest = line;
  // One write for the whole line; the loop only finishes a short write.
  while (!rest.empty()) {
    ssize_t n = ::write(STDERR_FILENO, rest.data(), rest.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // nowhere left to report to
    }
    rest.remove_prefix(static_cast<size_t>(n));
  }
}

void Print(std::string_view line) {
  // stdio locks the stream per call; one locked sequence keeps the line whole.
  ::flockfile(stdout);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
  ::funlockfile(stdout);
}

}  // namespace lh
