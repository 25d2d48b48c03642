/*
 * Runs RelaunchExecutable once with a generated shell script and once with a path that does not
 * exist, using a shell object that counts Quit calls. A successful start must lead to exactly one
 * quit; a failed start must return the system's reason and leave the count at zero.
 */
#include "api/relaunch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "support/temp_dir.h"

namespace lh::api {
namespace {

using namespace std::chrono_literals;

class QuitCounter : public ShellContext {
 public:
  void Emit(const std::string&, const Json&) override {}
  Result<std::string> OpenFileDialog(const DialogOptions&) override { return ""; }
  Result<std::string> OpenDirectoryDialog(const DialogOptions&) override { return ""; }
  Result<std::string> SaveFileDialog(const DialogOptions&) override { return ""; }
  void Quit() override { ++quits; }
  int quits = 0;
};

TEST(RelaunchTest, StartsTheExecutableWithoutArgumentsThenQuits) {
  lh::testing::TempDir dir;
  const std::string marker = dir.Join("marker");
  const std::string program = dir.Join("program.sh");
  // The script renames its finished output into place, so the wait below can't read a half-written
  // marker. The stream is a temporary, closed at the end of this statement, before the script is
  // started.
  std::ofstream(program) << "#!/bin/sh\necho \"args=$#\" > " << marker << ".tmp && mv " << marker
                         << ".tmp " << marker << "\n";
  chmod(program.c_str(), 0700);

  QuitCounter shell;
  auto st = RelaunchExecutable(program, &shell);
  ASSERT_TRUE(st.has_value()) << st.error().message();
  EXPECT_EQ(shell.quits, 1);
  // Waits up to 200 × 10 ms, two seconds. If the marker never appears, the text stays empty and
  // the comparison fails.
  for (int i = 0; i < 200 && !std::filesystem::exists(marker); ++i)
    std::this_thread::sleep_for(10ms);
  std::ifstream in(marker);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "args=0\n");
}

TEST(RelaunchTest, AnExecutableThatCannotStartIsReportedAndNothingQuits) {
  QuitCounter shell;
  auto st = RelaunchExecutable("/nonexistent/larkhaven", &shell);
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().message(),
            "relaunch: start /nonexistent/larkhaven: No such file or directory");
  EXPECT_EQ(shell.quits, 0);
}

}  // namespace
}  // namespace lh::api
