// The desktop program among other programs, under Xvfb and a private session bus
// (dbus-run-session): a second start hands over to the running window; due reminders become
// desktop notifications once each, through a stand-in notification service
// (fake_notifications.py) that records the calls.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <sqlite3.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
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
namespace stdfs = std::filesystem;
using lh::testing::ReadFile;
using lh::testing::Capture;
using lh::testing::Eventually;

// A child process with a given environment and its output in files; killed if still running
// when the object dies.
class Process {
 public:
  Process(std::vector<std::string> argv, const std::map<std::string, std::string>& env,
          const std::string& out, const std::string& err) {
    std::vector<std::string> env_text;
    for (const auto& [k, v] : env) env_text.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Process() {
    if (pid_ > 0 && !status_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  std::optional<int> Wait(std::chrono::milliseconds timeout) {
    Eventually(
        [&] {
          int status = 0;
          if (waitpid(pid_, &status, WNOHANG) == pid_) {
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
          }
          return status_.has_value();
        },
        timeout);
    return status_;
  }

 private:
  pid_t pid_ = 0;
  std::optional<int> status_;
};

// A value of the web view's local storage file (SQLite, values as UTF-16LE), "" when missing.
std::string LocalStorageItem(const std::string& file, const std::string& key) {
  sqlite3* db = nullptr;
  std::string out;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT value FROM ItemTable WHERE key = ?", -1, &st, nullptr) ==
        SQLITE_OK) {
      sqlite3_bind_text(st, 1, key.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(st) == SQLITE_ROW) {
        const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(st, 0));
        int n = sqlite3_column_bytes(st, 0);
        // The navigation state is ASCII JSON (ids, section names).
        for (int i = 0; i + 1 < n; i += 2) out += static_cast<char>(bytes[i]);
      }
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return out;
}

class DesktopTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { xvfb_ = new lh::testing::Xvfb(); }
  static void TearDownTestSuite() {
    delete xvfb_;
    xvfb_ = nullptr;
  }
  void SetUp() override {
    ASSERT_FALSE(xvfb_->display().empty()) << "Xvfb did not start";
    const char* bus = getenv("DBUS_SESSION_BUS_ADDRESS");
    ASSERT_TRUE(bus != nullptr && *bus != '\0') << "run this test under dbus-run-session";
    for (const char* d : {"home", "config", "data", "cache", "runtime", "state"}) {
      stdfs::create_directories(home_.Join(d));
    }
    stdfs::permissions(home_.Join("runtime"), stdfs::perms::owner_all);
    env_ = {
        {"PATH", getenv("PATH") != nullptr ? getenv("PATH") : "/usr/bin:/bin"},
        {"HOME", home_.Join("home")},
        {"XDG_CONFIG_HOME", home_.Join("config")},
        {"XDG_DATA_HOME", home_.Join("data")},
        {"XDG_CACHE_HOME", home_.Join("cache")},
        {"XDG_STATE_HOME", home_.Join("state")},
        {"XDG_RUNTIME_DIR", home_.Join("runtime")},
        {"DBUS_SESSION_BUS_ADDRESS", bus},
        {"DISPLAY", xvfb_->display()},
        {"WEBKIT_DISABLE_COMPOSITING_MODE", "1"},
        {"LIBGL_ALWAYS_SOFTWARE", "1"},
        {"GSETTINGS_BACKEND", "memory"},
        {"NO_AT_BRIDGE", "1"},  // no accessibility bus started on the private session bus
        {"TZ", "UTC"},
    };
  }

  std::unique_ptr<Process> Start(const std::string& name,
                                 std::optional<std::map<std::string, std::string>> env = {}) {
    return std::make_unique<Process>(std::vector<std::string>{LH_LARKHAVEN_BINARY},
                                     env ? *env : env_, home_.Join(name + ".out"),
                                     home_.Join(name + ".err"));
  }

  // The id of the visible window titled Larkhaven, or "" after the timeout.
  std::string FindWindow(std::chrono::milliseconds timeout = 30s) {
    std::string window;
    Eventually(
        [&] {
          auto found = Capture("DISPLAY=" + xvfb_->display() +
                               " xdotool search --onlyvisible --name '^Larkhaven$' 2>/dev/null");
          if (found) std::istringstream(*found) >> window;
          return !window.empty();
        },
        timeout);
    return window;
  }

  // Closes the window and expects the program to end with status 0.
  void Close(Process& program, const std::string& window) {
    ASSERT_TRUE(lh::testing::CloseWindow(xvfb_->display(), std::stoul(window)));
    auto status = program.Wait(30s);
    ASSERT_TRUE(status.has_value()) << "still running after the window was closed";
    EXPECT_EQ(*status, 0);
  }

  void WriteReminder(const std::string& id, const std::string& message,
                     const std::string& trigger) {
    Json r = {{"id", id},           {"message", message},  {"triggerAt", trigger},
              {"dismissed", false}, {"createdAt", trigger}};
    stdfs::create_directories(home_.Join("data/larkhaven/reminders"));
    std::ofstream(home_.Join("data/larkhaven/reminders/" + id + ".json")) << r.dump();
  }

  static lh::testing::Xvfb* xvfb_;
  lh::testing::TempDir home_;
  std::string project_id_;
  std::string page_id_;
  std::map<std::string, std::string> env_;
};

lh::testing::Xvfb* DesktopTest::xvfb_ = nullptr;

TEST_F(DesktopTest, ASecondStartHandsOverToTheRunningWindowAndExits) {
  auto first = Start("first");
  const std::string window = FindWindow();
  ASSERT_FALSE(window.empty()) << ReadFile(home_.Join("first.err"));

  // With the session bus the second start asks the first to raise its window and ends with 0.
  auto second = Start("second");
  auto status = second->Wait(20s);
  ASSERT_TRUE(status.has_value()) << "the second start kept running";
  EXPECT_EQ(*status, 0) << ReadFile(home_.Join("second.err"));

  // Without one it says so and ends with 1.
  auto no_bus_env = env_;
  no_bus_env.erase("DBUS_SESSION_BUS_ADDRESS");
  auto third = Start("third", no_bus_env);
  status = third->Wait(20s);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 1);
  EXPECT_EQ(ReadFile(home_.Join("third.err")), "Larkhaven is already running\n");

  // Browser mode on the same data is refused as well.
  Process serve({LH_DEVSERVER_BINARY}, env_, home_.Join("serve.out"), home_.Join("serve.err"));
  status = serve.Wait(20s);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 1);
  EXPECT_EQ(ReadFile(home_.Join("serve.err")), "Larkhaven is already running\n");

  // Neither opened the data: the first one still runs with its window, and closes normally.
  EXPECT_EQ(FindWindow(5s), window);
  Close(*first, window);

  // Once it has gone, the next start runs.
  auto again = Start("again");
  const std::string next = FindWindow();
  ASSERT_FALSE(next.empty()) << ReadFile(home_.Join("again.err"));
  Close(*again, next);
}

TEST_F(DesktopTest, DueRemindersAreNotifiedOnceNotAfterARestartAndNotWhenTurnedOff) {
  const std::string calls = home_.Join("notify.jsonl");
  Process service({"/usr/bin/python3", LH_FAKE_NOTIFICATIONS, calls}, env_,
                  home_.Join("service.out"), home_.Join("service.err"));
  ASSERT_TRUE(Eventually([&] { return ReadFile(home_.Join("service.out")) == "ready\n"; }, 20s))
      << ReadFile(home_.Join("service.err"));
  auto lines = [&] {
    std::vector<Json> out;
    std::stringstream text(ReadFile(calls));
    for (std::string line; std::getline(text, line);) {
      if (auto j = json::parse(line)) out.push_back(*j);
    }
    return out;
  };
  WriteReminder("r-call", "Call the bank", "2020-01-01T09:00:00Z");
  WriteReminder("r-empty", "", "2020-01-02T09:00:00Z");
  WriteReminder("r-later", "Not yet", "2999-01-01T09:00:00Z");

  {
    auto program = Start("run1");
    const std::string window = FindWindow();
    ASSERT_FALSE(window.empty()) << ReadFile(home_.Join("run1.err"));
    ASSERT_TRUE(Eventually([&] { return lines().size() >= 2; }, 20s));
    std::this_thread::sleep_for(2s);  // nothing further arrives
    auto got = lines();
    ASSERT_EQ(got.size(), 2u);
    std::multiset<std::string> bodies;
    for (const Json& call : got) {
      EXPECT_EQ(call["summary"], "Reminder");
      EXPECT_EQ(call["app_icon"], "larkhaven");
      EXPECT_EQ(call["actions"][0], "default");
      bodies.insert(call["body"].get<std::string>());
    }
    EXPECT_EQ(bodies, (std::multiset<std::string>{"Call the bank", "No message"}));
    Close(*program, window);
  }

  {
    // A restart remembers what was announced: the start-up check runs once the window is up.
    auto program = Start("run2");
    const std::string window = FindWindow();
    ASSERT_FALSE(window.empty()) << ReadFile(home_.Join("run2.err"));
    std::this_thread::sleep_for(4s);
    EXPECT_EQ(lines().size(), 2u);
    Close(*program, window);
  }

  {
    // Turned off in the settings: a newly due reminder is not notified (the state file shows
    // the check saw it).
    auto settings = json::parse(ReadFile(home_.Join("config/larkhaven/settings.json")));
    ASSERT_TRUE(settings.has_value());
    (*settings)["desktopNotifications"] = false;
    std::ofstream(home_.Join("config/larkhaven/settings.json")) << settings->dump();
    WriteReminder("r-new", "Water the plants", "2020-01-03T09:00:00Z");
    auto program = Start("run3");
    const std::string window = FindWindow();
    ASSERT_FALSE(window.empty()) << ReadFile(home_.Join("run3.err"));
    ASSERT_TRUE(Eventually(
        [&] { return ReadFile(home_.Join("state/larkhaven/notified.json")).find("r-new") !=
                     std::string::npos; },
        20s));
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(lines().size(), 2u);
    Close(*program, window);
  }
}

// Clicking a notification raises the window and the page opens the reminder's source: here a
// block of a wiki page, so the project's wiki with that page. The page's navigation state, which
// it keeps in the web view's local storage, shows where it went.
TEST_F(DesktopTest, ClickingANotificationOpensTheRemindersSource) {
  // The records, made through browser mode (which then ends, releasing the data).
  std::string base;
  {
    Process serve({LH_DEVSERVER_BINARY, "--port", "0", "--token", "t0ken"}, env_,
                  home_.Join("serve.out"), home_.Join("serve.err"));
    ASSERT_TRUE(Eventually(
        [&] {
          std::string out = ReadFile(home_.Join("serve.out"));
          auto at = out.find("http://127.0.0.1:");
          if (at == std::string::npos) return false;
          base = out.substr(at, out.find('/', at + 7) - at);
          return true;
        },
        20s))
        << ReadFile(home_.Join("serve.err"));
    auto call = [&](const std::string& object, const std::string& method, const Json& args) {
      Json body = {{"object", object}, {"method", method}, {"args", args}};
      auto out = Capture("curl -s -H 'Authorization: Bearer t0ken' -H 'Content-Type: "
                         "application/json' --data '" + body.dump() + "' " + base + "/api/call");
      auto answer = json::parse(out.value_or(""));
      return answer && answer->contains("result") ? (*answer)["result"] : Json();
    };
    Json project = call("ProjectAPI", "Create", Json::array({"Apollo"}));
    ASSERT_TRUE(project.contains("id")) << project;
    Json page = call("WikiAPI", "Create", Json::array({project["id"], "", "Launch plan"}));
    ASSERT_TRUE(page.contains("id")) << page;
    Json reminder = call("ReminderAPI", "Create",
                         Json::array({project["id"], "block-1", page["id"], "wiki",
                                      "Check the launch plan", "2020-01-01T09:00:00Z"}));
    ASSERT_TRUE(reminder.contains("id")) << reminder;
    project_id_ = project["id"];
    page_id_ = page["id"];
    kill(serve.pid(), SIGTERM);
    ASSERT_EQ(serve.Wait(20s), std::optional<int>(0));
  }

  const std::string calls = home_.Join("notify.jsonl");
  Process service({"/usr/bin/python3", LH_FAKE_NOTIFICATIONS, calls}, env_,
                  home_.Join("service.out"), home_.Join("service.err"));
  ASSERT_TRUE(Eventually([&] { return ReadFile(home_.Join("service.out")) == "ready\n"; }, 20s));
  auto program = Start("run");
  const std::string window = FindWindow();
  ASSERT_FALSE(window.empty()) << ReadFile(home_.Join("run.err"));
  ASSERT_TRUE(Eventually([&] { return !ReadFile(calls).empty(); }, 20s));
  auto notified = json::parse(ReadFile(calls).substr(0, ReadFile(calls).find('\n')));
  ASSERT_TRUE(notified.has_value());
  EXPECT_EQ((*notified)["body"], "Check the launch plan");
  // The page first migrates the fresh data, then shows the main layout and listens for events.
  ASSERT_TRUE(Eventually(
      [&] {
        auto saved = json::parse(ReadFile(home_.Join("config/larkhaven/settings.json")));
        return saved && saved->is_object() && (*saved)["dataVersion"] == 8;
      },
      30s));
  std::this_thread::sleep_for(3s);

  // The notification service reports the click.
  auto emitted = Capture("gdbus emit --session --object-path /org/freedesktop/Notifications "
                         "--signal org.freedesktop.Notifications.ActionInvoked 'uint32 " +
                         std::to_string((*notified)["id"].get<int>()) + "' \"'default'\" 2>&1");
  ASSERT_TRUE(emitted.has_value());
  std::this_thread::sleep_for(3s);
  (void)Capture("DISPLAY=" + xvfb_->display() + " import -window " + window + " " +
                home_.Join("source.png"));
  // LH_KEEP_SCREENSHOT=<file.png> keeps the picture of the window after the click.
  if (const char* keep = getenv("LH_KEEP_SCREENSHOT")) {
    std::error_code ignored;
    stdfs::copy_file(home_.Join("source.png"), keep, stdfs::copy_options::overwrite_existing,
                     ignored);
  }
  Close(*program, window);

  auto nav = json::parse(
      LocalStorageItem(home_.Join("data/larkhaven-webview/localstorage/app_localhost_0.localstorage"),
                       "lh-navigation"));
  ASSERT_TRUE(nav.has_value() && nav->is_object());
  EXPECT_EQ((*nav)["selectedProjectId"], project_id_);
  EXPECT_EQ((*nav)["selectedSection"], "wiki");
  EXPECT_EQ((*nav)["selectedPageId"], page_id_);
}

// The window opens at the size it had when it was closed, kept within the minimum size and the
// screen (Xvfb's is 1280 x 1024).
TEST_F(DesktopTest, TheWindowKeepsItsSizeWithinTheMinimumAndTheScreen) {
  auto geometry = [&](const std::string& window) {
    auto out = Capture("DISPLAY=" + xvfb_->display() + " xdotool getwindowgeometry " + window);
    auto at = out ? out->find("Geometry: ") : std::string::npos;
    return at == std::string::npos ? std::string() : out->substr(at + 10, out->find('\n', at) - at - 10);
  };
  const std::string state = home_.Join("state/larkhaven/window.json");
  {
    auto program = Start("run1");
    const std::string window = FindWindow();
    ASSERT_FALSE(window.empty()) << ReadFile(home_.Join("run1.err"));
    EXPECT_EQ(geometry(window), "1280x800");
    (void)Capture("DISPLAY=" + xvfb_->display() + " xdotool windowsize " + window + " 1000 700");
    ASSERT_TRUE(Eventually([&] { return geometry(window) == "1000x700"; }, 10s));
    std::this_thread::sleep_for(500ms);
    Close(*program, window);
  }
  auto saved = json::parse(ReadFile(state));
  ASSERT_TRUE(saved.has_value()) << ReadFile(state);
  EXPECT_EQ(*saved, Json::parse(R"({"height": 700, "maximized": false, "width": 1000})"));

  struct Case {
    std::string stored;
    std::string want;
  };
  const Case cases[] = {
      {"", "1000x700"},  // as saved above
      {R"({"width": 5000, "height": 100, "maximized": false})", "1280x600"},
      {R"({"width": "wide"})", "1280x800"},  // unreadable: the default size
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    if (!c.stored.empty()) std::ofstream(state) << c.stored;
    auto program = Start("run2");
    const std::string window = FindWindow();
    ASSERT_FALSE(window.empty()) << ReadFile(home_.Join("run2.err"));
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(geometry(window), c.want);
    Close(*program, window);
  }
}

}  // namespace
}  // namespace lh
