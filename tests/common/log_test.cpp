/*
 * Checks how a log line is built and which descriptor each output call writes to. The first test
 * compares formatted text for a fixed instant under two zones. The second sends stderr and stdout
 * to files through Redirect, then reads them back once both guards are gone.
 */
#include "common/log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "support/temp_dir.h"

namespace lh {
namespace {

TEST(LogTest, LineHasLocalDateAndTime) {
  EXPECT_EQ(FormatLogLine(1741082400, "opened store"), "2025/03/04 10:00:00 opened store\n");
  EXPECT_EQ(FormatLogLine(1741082400, "ends\n"), "2025/03/04 10:00:00 ends\n");
  // POSIX offsets count westward, so "<-03>3" is three hours behind UTC and 10:00 becomes 07:00.
  setenv("TZ", "<-03>3", 1);
  tzset();
  EXPECT_EQ(FormatLogLine(1741082400, "x"), "2025/03/04 07:00:00 x\n");
  setenv("TZ", "UTC", 1);
  tzset();
}

// Points a standard descriptor at a file for the test's duration.
class Redirect {
 public:
  Redirect(int fd, const std::string& path) : fd_(fd), saved_(::dup(fd)) {
    std::fflush(nullptr);
    FILE* f = std::fopen(path.c_str(), "w");
    ::dup2(::fileno(f), fd);
    std::fclose(f);
  }
  ~Redirect() {
    // Buffered text must reach the file before the saved descriptor takes its place again.
    std::fflush(nullptr);
    ::dup2(saved_, fd_);
    ::close(saved_);
  }

 private:
  int fd_, saved_;
};

std::string Slurp(const std::string& path) {
  std::string out;
  FILE* f = std::fopen(path.c_str(), "r");
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  std::fclose(f);
  return out;
}

TEST(LogTest, ChannelsWriteWholeLines) {
  testing::TempDir dir;
  {
    Redirect err(STDERR_FILENO, dir.Join("err"));
    Redirect out(STDOUT_FILENO, dir.Join("out"));
    Log("settings: saved");
    Print("activity: Record x for task y: boom");
  }
  const std::string err = Slurp(dir.Join("err"));
  // The stamp varies, so only its length and separators are checked; stopping here keeps
  // substr(19) in range.
  ASSERT_EQ(err.size(), std::string("YYYY/MM/DD HH:MM:SS settings: saved\n").size()) << err;
  EXPECT_EQ(err.substr(4, 1) + err.substr(7, 1) + err.substr(10, 1) + err.substr(13, 1), "// :");
  EXPECT_EQ(err.substr(19), " settings: saved\n");
  EXPECT_EQ(Slurp(dir.Join("out")), "activity: Record x for task y: boom\n");
}

}  // namespace
}  // namespace lh
