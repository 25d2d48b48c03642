// The real `larkhaven` program under Xvfb with a temporary home: it starts, shows its window with
// the page, which migrates the fresh data and shows the main layout, and ends with status 0 when
// the window is closed; storage that cannot be opened ends
// it with status 1 before any window.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/json.h"
#include "e2e/window_close.h"
#include "e2e/window_xvfb.h"
#include "e2e/process_util.h"
#include "support/temp_dir.h"

#ifndef LH_LARKHAVEN_BINARY
#error "LH_LARKHAVEN_BINARY must name the program under test"
#endif

namespace lh {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
namespace stdfs = std::filesystem;
using lh::testing::ReadFile;
using lh::testing::Capture;

// The program running with a prepared environment; its output goes to files.
class Program {
 public:
  Program(const std::map<std::string, std::string>& env, const std::string& out,
          const std::string& err) {
    std::vector<std::string> env_text;
    for (const auto& [k, v] : env) env_text.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::string path = LH_LARKHAVEN_BINARY;
    char* argv[] = {path.data(), nullptr};
    if (posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv, envp.data()) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Program() {
    if (pid_ > 0 && !status_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool started() const { return pid_ > 0; }
  // The exit status once the process ended within the timeout; -1 for a signal.
  std::optional<int> Wait(std::chrono::milliseconds timeout) {
    auto until = std::chrono::steady_clock::now() + timeout;
    while (!status_ && std::chrono::steady_clock::now() < until) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        break;
      }
      std::this_thread::sleep_for(50ms);
    }
    return status_;
  }

 private:
  pid_t pid_ = 0;
  std::optional<int> status_;
};

class WindowSmokeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { xvfb_ = new lh::testing::Xvfb(); }
  static void TearDownTestSuite() {
    delete xvfb_;
    xvfb_ = nullptr;
  }
  void SetUp() override {
    ASSERT_FALSE(xvfb_->display().empty()) << "Xvfb did not start";
    for (const char* d : {"home", "config", "data", "cache", "runtime"}) {
      stdfs::create_directories(home_.Join(d));
    }
    stdfs::permissions(home_.Join("runtime"), stdfs::perms::owner_all);
    env_ = {
        {"PATH", getenv("PATH") != nullptr ? getenv("PATH") : "/usr/bin:/bin"},
        {"HOME", home_.Join("home")},
        {"XDG_CONFIG_HOME", home_.Join("config")},
        {"XDG_DATA_HOME", home_.Join("data")},
        {"XDG_CACHE_HOME", home_.Join("cache")},
        {"XDG_RUNTIME_DIR", home_.Join("runtime")},
        {"DISPLAY", xvfb_->display()},
        {"WEBKIT_DISABLE_COMPOSITING_MODE", "1"},
        {"LIBGL_ALWAYS_SOFTWARE", "1"},
        {"GSETTINGS_BACKEND", "memory"},
        {"TZ", "UTC"},
    };
  }
  std::string X(const std::string& command) const {
    return "DISPLAY=" + xvfb_->display() + " " + command + " 2>/dev/null";
  }

  static lh::testing::Xvfb* xvfb_;
  lh::testing::TempDir home_;
  std::map<std::string, std::string> env_;
};

lh::testing::Xvfb* WindowSmokeTest::xvfb_ = nullptr;

TEST_F(WindowSmokeTest, FirstStartMigratesThenShowsTheMainLayoutAndClosingEndsWithStatusZero) {
  Program program(env_, home_.Join("out.log"), home_.Join("err.log"));
  ASSERT_TRUE(program.started());

  // The window appears under its title.
  std::string window;
  for (int i = 0; i < 300 && window.empty(); ++i) {
    if (auto found = Capture(X("xdotool search --onlyvisible --name '^Larkhaven$'")); found) {
      std::istringstream(*found) >> window;
    }
    if (window.empty()) std::this_thread::sleep_for(100ms);
  }
  ASSERT_FALSE(window.empty()) << "no window titled Larkhaven; stderr:\n"
                               << ReadFile(home_.Join("err.log"));

  // The page paints: a screenshot of the window holds more than the background colour.
  const std::string shot = home_.Join("shot.png");
  long colours = 0;
  for (int i = 0; i < 150 && colours <= 1; ++i) {
    std::this_thread::sleep_for(200ms);
    if (!Capture(X("import -window " + window + " " + shot))) continue;
    if (auto count = Capture("identify -format %k " + shot)) colours = std::stol(*count);
  }
  EXPECT_GT(colours, 1) << "the window stayed a single colour";

  // Fresh data starts below the current data version, so the page's start-up gate runs the
  // migration through the real bridge: the settings then record the version reached.
  bool migrated = false;
  for (int i = 0; i < 150 && !migrated; ++i) {
    auto saved = json::parse(ReadFile(home_.Join("config/larkhaven/settings.json")));
    migrated = saved.has_value() && saved->is_object() && (*saved)["dataVersion"] == 8;
    if (!migrated) std::this_thread::sleep_for(100ms);
  }
  EXPECT_TRUE(migrated) << "the page did not run the migration";

  // Then the main layout replaces the migration screen. Its frame has two lines across the whole
  // window at fixed rows: the top bar's lower border (row 43) and the dock's upper border (row
  // 744), both in the border colour, apart from the bar's background; the migration screen has
  // neither.
  bool framed = false;
  std::string probe;
  for (int i = 0; i < 100 && !framed; ++i) {
    std::this_thread::sleep_for(200ms);
    if (!Capture(X("import -window " + window + " " + shot))) continue;
    auto pixels = Capture("convert " + shot +
                          " -format '%[pixel:p{640,20}] %[pixel:p{640,43}] %[pixel:p{640,744}]'"
                          " info:");
    auto top_row = Capture("convert " + shot + " -crop 1280x1+0+43 +repage -format %k info:");
    auto dock_row = Capture("convert " + shot + " -crop 1280x1+0+744 +repage -format %k info:");
    if (!pixels || !top_row || !dock_row) continue;
    std::string bar, top_line, dock_line;
    std::istringstream(*pixels) >> bar >> top_line >> dock_line;
    probe = *pixels + " / row colours " + *top_row + ", " + *dock_row;
    framed = top_line == dock_line && top_line != bar && *top_row == "1" && *dock_row == "1";
  }
  EXPECT_TRUE(framed) << "no main layout frame in the window: " << probe;
  auto geometry = Capture(X("xdotool getwindowgeometry " + window));
  ASSERT_TRUE(geometry.has_value());
  EXPECT_THAT(*geometry, HasSubstr("Geometry: 1280x800"));
  // Program name and icon reach the window system (without a window manager GTK sets the icon
  // through WM_HINTS).
  auto props = Capture(X("xprop -id " + window + " WM_CLASS WM_HINTS"));
  ASSERT_TRUE(props.has_value());
  EXPECT_THAT(*props, HasSubstr("WM_CLASS(STRING) = \"larkhaven\", \"Larkhaven\""));
  EXPECT_THAT(*props, HasSubstr("bitmap id # to use for icon"));

  // Start-up wrote the settings with their defaults and created the JSON data directory.
  auto settings = json::parse(ReadFile(home_.Join("config/larkhaven/settings.json")));
  ASSERT_TRUE(settings.has_value());
  EXPECT_EQ((*settings)["storageType"], "json");
  EXPECT_EQ((*settings)["jsonDataDir"], home_.Join("data/larkhaven"));
  EXPECT_TRUE(stdfs::is_directory(home_.Join("data/larkhaven/tasks")));
  EXPECT_TRUE(stdfs::is_directory(home_.Join("data/larkhaven-webview")));

  ASSERT_TRUE(lh::testing::CloseWindow(xvfb_->display(), std::stoul(window)));
  auto status = program.Wait(30s);
  ASSERT_TRUE(status.has_value()) << "still running after the window was closed";
  EXPECT_EQ(*status, 0);
  EXPECT_THAT(ReadFile(home_.Join("err.log")), ::testing::Not(HasSubstr("Error:")));
}

TEST_F(WindowSmokeTest, StorageThatCannotBeOpenedEndsWithStatusOneBeforeAnyWindow) {
  // The data directory's path is taken by a plain file.
  std::ofstream(home_.Join("data/larkhaven")) << "not a folder";
  Program program(env_, home_.Join("out.log"), home_.Join("err.log"));
  ASSERT_TRUE(program.started());
  auto status = program.Wait(30s);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 1);
  std::string err = ReadFile(home_.Join("err.log"));
  EXPECT_THAT(err, MatchesRegex("[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} "
                                "storage:[^\n]+\n"));
  // The shell never started: it would have created the web view's storage.
  EXPECT_FALSE(stdfs::exists(home_.Join("data/larkhaven-webview")));
}

TEST_F(WindowSmokeTest, WithoutADisplayItSaysSoAndPointsToBrowserMode) {
  env_.erase("DISPLAY");
  Program program(env_, home_.Join("out.log"), home_.Join("err.log"));
  ASSERT_TRUE(program.started());
  auto status = program.Wait(30s);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 1);
  EXPECT_THAT(ReadFile(home_.Join("err.log")), HasSubstr("make serve"));
  EXPECT_FALSE(stdfs::exists(home_.Join("config/larkhaven/settings.json")));
}

}  // namespace
}  // namespace lh
