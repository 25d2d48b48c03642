// Start-up as the desktop program and browser mode run it: settings, storage choice, bound
// objects and the reminder poller, with the environment pointed at a temporary home.
#include "app/application.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/json.h"
#include "settings/settings.h"
#include "support/temp_dir.h"

namespace lh::app {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
namespace stdfs = std::filesystem;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  stdfs::create_directories(stdfs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream ss(text);
  for (std::string line; std::getline(ss, line);) out.push_back(line);
  return out;
}

// A shell context that records the events it is given.
class RecordingShell : public api::ShellContext {
 public:
  void Emit(const std::string& event, const Json& payload) override {
    std::lock_guard<std::mutex> lock(mu_);
    events_.emplace_back(event, payload);
    cv_.notify_all();
  }
  Result<std::string> OpenFileDialog(const api::DialogOptions&) override { return ""; }
  Result<std::string> OpenDirectoryDialog(const api::DialogOptions&) override { return ""; }
  Result<std::string> SaveFileDialog(const api::DialogOptions&) override { return ""; }
  void Quit() override {}

  bool WaitFor(size_t n, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mu_);
    return cv_.wait_for(lock, timeout, [&] { return events_.size() >= n; });
  }
  std::vector<std::pair<std::string, Json>> events() {
    std::lock_guard<std::mutex> lock(mu_);
    return events_;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::pair<std::string, Json>> events_;
};

class ApplicationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("HOME", home_.path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", home_.Join("config").c_str(), 1);
    setenv("XDG_DATA_HOME", home_.Join("data").c_str(), 1);
  }
  std::string SettingsPath() const { return home_.Join("config/larkhaven/settings.json"); }
  std::string DataDir() const { return home_.Join("data/larkhaven"); }

  // Runs Create, keeping what it wrote to standard error.
  Result<std::unique_ptr<Application>> CreateCapturing(StartOptions options = {}) {
    ::testing::internal::CaptureStderr();
    auto app = Application::Create(options);
    stderr_ = ::testing::internal::GetCapturedStderr();
    return app;
  }

  lh::testing::TempDir home_;
  std::string stderr_;
};

TEST_F(ApplicationTest, FirstStartWritesDefaultsAndOpensTheJsonStore) {
  ASSERT_FALSE(stdfs::exists(SettingsPath()));
  auto app = CreateCapturing();
  ASSERT_TRUE(app.has_value()) << app.error().message();
  EXPECT_EQ(stderr_, "");

  auto saved = json::parse(ReadFile(SettingsPath()));
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ((*saved)["storageType"], "json");
  EXPECT_EQ((*saved)["jsonDataDir"], DataDir());
  EXPECT_EQ((*saved)["sqliteFile"], DataDir() + "/data.db");
  EXPECT_EQ((*saved)["backupsDir"], DataDir() + "-backups");
  EXPECT_TRUE(stdfs::is_directory(DataDir() + "/reminders"));
  EXPECT_FALSE(stdfs::exists(DataDir() + "/data.db"));

  api::Dispatcher& d = (*app)->dispatcher();
  for (const char* name :
       {"ProjectAPI.List", "NodeAPI.GetDefinitions", "ReminderAPI.ListPending",
        "ReminderAPI.ListAllUndismissed", "ReminderAPI.ListAll", "ReminderAPI.ListByProject",
        "ReminderAPI.ListAllByProject", "ReminderAPI.GetByID", "ReminderAPI.Dismiss",
        "ReminderAPI.Undismiss", "ReminderAPI.Delete", "MigrationAPI.NeedsMigration"}) {
    std::string n = name;
    auto dot = n.find('.');
    EXPECT_TRUE(d.Has(n.substr(0, dot), n.substr(dot + 1))) << name;
  }
  EXPECT_EQ(d.Call("MigrationAPI", "NeedsMigration", Json::array()).value(), Json(true));
  EXPECT_EQ(d.Call("ProjectAPI", "List", Json::array()).value(), Json(nullptr));
}

TEST_F(ApplicationTest, CompleteSettingsAreNotRewritten) {
  const std::string text = R"({"storageType":"json","jsonDataDir":")" + home_.Join("mine") +
                           R"(","sqliteFile":"/x/db","backupsDir":"/x/b","dataVersion":8})";
  WriteFile(SettingsPath(), text);
  auto app = CreateCapturing();
  ASSERT_TRUE(app.has_value()) << app.error().message();
  EXPECT_EQ(ReadFile(SettingsPath()), text);
  EXPECT_TRUE(stdfs::is_directory(home_.Join("mine/tasks")));
  EXPECT_EQ((*app)->dispatcher().Call("MigrationAPI", "NeedsMigration", Json::array()).value(),
            Json(false));
}

TEST_F(ApplicationTest, AnUnreadableSettingsFileIsKeptAsideBeforeDefaultsAreWritten) {
  const std::string broken = R"({"storageType": "sqlite", "slackToken": "xoxb-keep)";
  WriteFile(SettingsPath(), broken);
  auto app = CreateCapturing();
  ASSERT_TRUE(app.has_value()) << app.error().message();

  auto lines = Lines(stderr_);
  ASSERT_EQ(lines.size(), 2u) << stderr_;
  EXPECT_THAT(lines[0], MatchesRegex("[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} "
                                     "settings: .* \\(using defaults\\)"));
  // The token in the broken text must not be copied into the log.
  EXPECT_THAT(stderr_, ::testing::Not(HasSubstr("xoxb")));
  EXPECT_THAT(lines[1],
              HasSubstr("settings: kept the unreadable file as " + SettingsPath() + ".broken-"));

  std::vector<std::string> aside;
  for (const auto& e : stdfs::directory_iterator(stdfs::path(SettingsPath()).parent_path())) {
    std::string name = e.path().filename().string();
    if (name.starts_with("settings.json.broken-")) aside.push_back(e.path().string());
  }
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_THAT(aside[0], MatchesRegex(".*/settings\\.json\\.broken-[0-9]{8}-[0-9]{6}"));
  EXPECT_EQ(ReadFile(aside[0]), broken);
  // The defaults replaced it, so the next start reads a good file.
  auto saved = json::parse(ReadFile(SettingsPath()));
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ((*saved)["storageType"], "json");
}

// A settings file that is a FIFO or a link to a device is never read (that would block or never
// end); it is moved aside like any unreadable file and the defaults take its place.
TEST_F(ApplicationTest, ASettingsFileThatIsNotARegularFileIsMovedAsideUnread) {
  const stdfs::path dir = stdfs::path(SettingsPath()).parent_path();
  for (const bool fifo : {false, true}) {
    stdfs::create_directories(dir);
    stdfs::remove(SettingsPath());
    if (fifo) {
      ASSERT_EQ(::mkfifo(SettingsPath().c_str(), 0600), 0);
    } else {
      stdfs::create_symlink("/dev/zero", SettingsPath());
    }
    auto app = CreateCapturing();
    ASSERT_TRUE(app.has_value()) << app.error().message();
    EXPECT_TRUE(stdfs::is_regular_file(stdfs::symlink_status(SettingsPath()))) << fifo;
    int aside = 0;
    for (const auto& e : stdfs::directory_iterator(dir)) {
      if (!e.path().filename().string().starts_with("settings.json.broken-")) continue;
      ++aside;
      stdfs::remove(e.path());
    }
    EXPECT_EQ(aside, 1) << fifo;
  }
}

TEST_F(ApplicationTest, OnlyTheExactTextSqliteSelectsTheDatabase) {
  struct Case {
    std::string storage_type;
    bool sqlite;
  };
  for (const auto& c :
       {Case{"SQLite", false}, Case{"sqlite ", false}, Case{"", false}, Case{"sqlite", true}}) {
    SCOPED_TRACE("storageType \"" + c.storage_type + "\"");
    const std::string root = home_.Join("case" + std::to_string(c.sqlite) + c.storage_type);
    WriteFile(SettingsPath(), R"({"storageType":")" + c.storage_type + R"(","jsonDataDir":")" +
                                  root + R"(/json","sqliteFile":")" + root +
                                  R"(/db/data.db","backupsDir":"/x"})");
    auto app = CreateCapturing();
    ASSERT_TRUE(app.has_value()) << app.error().message();
    EXPECT_EQ(stdfs::exists(root + "/db/data.db"), c.sqlite);
    EXPECT_EQ(stdfs::exists(root + "/json/tasks"), !c.sqlite);
    // Either back end answers the same calls.
    EXPECT_EQ((*app)->dispatcher().Call("ReminderAPI", "ListAll", Json::array()).value(),
              Json(nullptr));
  }
}

// The services reach each other as start-up wires them, on either back end: a status change is
// recorded as activity under the status's name, a task read by id carries its attributes, and
// deleting a status or a group clears it from its tasks.
TEST_F(ApplicationTest, StartUpWiresTheEntityServicesToEachOther) {
  for (const std::string storage_type : {"json", "sqlite"}) {
    SCOPED_TRACE(storage_type);
    const std::string root = home_.Join("wired-" + storage_type);
    WriteFile(SettingsPath(), R"({"storageType":")" + storage_type + R"(","jsonDataDir":")" + root +
                                  R"(/json","sqliteFile":")" + root +
                                  R"(/data.db","backupsDir":"/x"})");
    auto app = CreateCapturing();
    ASSERT_TRUE(app.has_value()) << app.error().message();
    api::Dispatcher& d = (*app)->dispatcher();
    auto call = [&](const std::string& object, const std::string& method, Json args) {
      auto got = d.Call(object, method, args);
      EXPECT_TRUE(got.has_value()) << object << "." << method << ": " << got.error().message();
      return got.value_or(Json(nullptr));
    };

    Json status = call("StatusAPI", "Create", {"Waiting"});
    Json group = call("TaskGroupAPI", "Create", {"Later"});
    Json task = call("TaskAPI", "Create", {{"p1"}, "Call the bank", true});
    call("TaskAPI", "SetStatus", {task["id"], status["id"]});
    call("TaskAPI", "SetGroup", {task["id"], group["id"]});

    Json activity = call("ActivityAPI", "ListAll", Json::array());
    ASSERT_EQ(activity.size(), 1u) << activity.dump();
    EXPECT_EQ(activity[0]["kind"], "task-status-changed");
    EXPECT_EQ(activity[0]["snippet"], "Waiting");

    // The page reads a task's attributes by id: the SQLite store's lists leave them out.
    call("TaskAPI", "SetAttributes", {task["id"], {{"owner", "Ana"}}});
    EXPECT_EQ(call("TaskAPI", "GetByID", {task["id"]})["attributes"], (Json{{"owner", "Ana"}}));
    EXPECT_EQ(call("TaskAPI", "ListAll", Json::array())[0].contains("attributes"),
              storage_type == "json");

    call("StatusAPI", "Delete", {status["id"]});
    call("TaskGroupAPI", "Delete", {group["id"]});
    Json listed = call("TaskAPI", "ListByProject", {"p1"});
    ASSERT_EQ(listed.size(), 1u) << listed.dump();
    EXPECT_FALSE(listed[0].contains("statusId")) << listed.dump();
    EXPECT_FALSE(listed[0].contains("groupId")) << listed.dump();
    EXPECT_EQ(listed[0]["title"], "Call the bank");
  }
}

TEST_F(ApplicationTest, StorageThatCannotBeOpenedFailsWithOneLogLine) {
  struct Case {
    std::string name;
    std::string settings;
  };
  const std::string file = home_.Join("occupied");
  WriteFile(file, "a plain file");
  const std::vector<Case> cases = {
      {"json data dir is a file", R"({"jsonDataDir":")" + file + R"("})"},
      {"database path is a plain file",
       R"({"storageType":"sqlite","sqliteFile":")" + file + R"("})"},
      {"database folder is a file",
       R"({"storageType":"sqlite","sqliteFile":")" + file + R"(/data.db"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(SettingsPath(), c.settings);
    auto app = CreateCapturing();
    ASSERT_FALSE(app.has_value());
    auto lines = Lines(stderr_);
    ASSERT_EQ(lines.size(), 1u) << stderr_;
    EXPECT_THAT(lines[0], MatchesRegex("[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} "
                                       "storage:[^ ].*"));
    EXPECT_EQ(lines[0].substr(20), "storage:" + app.error().message());
  }
}

TEST_F(ApplicationTest, PollerEmitsEachPendingReminderAtOnceAndEveryIntervalUntilShutdown) {
  auto app = CreateCapturing({.poll_interval = 1s});
  ASSERT_TRUE(app.has_value()) << app.error().message();
  api::Dispatcher& d = (*app)->dispatcher();
  auto create = [&](const std::string& message, const std::string& when) {
    return d.Call("ReminderAPI", "Create", Json::array({"", "", "", "", message, when})).value();
  };
  Json first = create("first", "2020-01-01T00:00:00Z");
  create("second", "2020-01-02T00:00:00Z");
  create("future", "2999-01-01T00:00:00Z");

  auto shell = std::make_shared<RecordingShell>();
  (*app)->Startup(shell);
  // The check at start-up and the one on the next tick (the poller's own tests pin down that the
  // first check does not wait for a tick).
  ASSERT_TRUE(shell->WaitFor(4, 5s));
  auto events = shell->events();
  for (const auto& [name, payload] : events) {
    EXPECT_EQ(name, "reminder:due");
    EXPECT_NE(payload["message"], "future");
    EXPECT_EQ(payload["dismissed"], false);
  }
  std::set<std::string> in_first_check = {events[0].second["message"], events[1].second["message"]};
  EXPECT_EQ(in_first_check, (std::set<std::string>{"first", "second"}));
  EXPECT_EQ(events[0].second.size(), Json(first).size());  // the whole record is the payload

  // Dismissed reminders stop producing events. A check already running when the dismissal lands
  // may still emit it, so only checks that start later are looked at.
  ASSERT_TRUE(d.Call("ReminderAPI", "Dismiss", Json::array({first["id"]})).has_value());
  std::this_thread::sleep_for(500ms);
  size_t before = shell->events().size();
  ASSERT_TRUE(shell->WaitFor(before + 1, 3s));
  std::this_thread::sleep_for(100ms);
  for (size_t i = before; i < shell->events().size(); ++i) {
    EXPECT_EQ(shell->events()[i].second["message"], "second");
  }

  (*app)->Shutdown();
  size_t at_shutdown = shell->events().size();
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(shell->events().size(), at_shutdown);
}

TEST_F(ApplicationTest, NoPendingRemindersNoEvents) {
  auto app = CreateCapturing({.poll_interval = 1s});
  ASSERT_TRUE(app.has_value()) << app.error().message();
  auto shell = std::make_shared<RecordingShell>();
  (*app)->Startup(shell);
  EXPECT_FALSE(shell->WaitFor(1, 1500ms));
  app->reset();  // destroying the application stops the poller too
}

// Desktop notifications: once per reminder and trigger time, not again on later ticks or after a
// restart, and none while the setting is off.
TEST_F(ApplicationTest, NotifiesEachDueReminderOnceAcrossTicksAndRestarts) {
  std::mutex mu;
  std::vector<std::string> notified;
  auto notify = [&](const domain::Reminder& r) {
    std::lock_guard<std::mutex> lock(mu);
    notified.push_back(r.message);
  };
  // In the order notified, except that the first run's two (listed in no particular order by one
  // check) are sorted.
  auto notified_now = [&] {
    std::lock_guard<std::mutex> lock(mu);
    std::vector<std::string> out = notified;
    std::sort(out.begin(), out.begin() + std::min<size_t>(2, out.size()));
    return out;
  };
  // Runs the application until the poller has made `checks` checks that saw `pending` reminders.
  auto run = [&](size_t pending, size_t checks, const std::function<void(api::Dispatcher&)>& before) {
    auto app = CreateCapturing({.poll_interval = 1s});
    ASSERT_TRUE(app.has_value()) << app.error().message();
    (*app)->SetNotifier(notify, home_.Join("state"));
    if (before) before((*app)->dispatcher());
    auto shell = std::make_shared<RecordingShell>();
    (*app)->Startup(shell);
    ASSERT_TRUE(shell->WaitFor(pending * checks, 5s));
    (*app)->Shutdown();
  };
  auto create = [](api::Dispatcher& d, const std::string& message, const std::string& when) {
    ASSERT_TRUE(
        d.Call("ReminderAPI", "Create", Json::array({"", "", "", "", message, when})).has_value());
  };

  run(2, 2, [&](api::Dispatcher& d) {
    create(d, "first", "2020-01-01T00:00:00Z");
    create(d, "second", "2020-01-02T00:00:00Z");
    create(d, "future", "2999-01-01T00:00:00Z");
  });
  EXPECT_EQ(notified_now(), (std::vector<std::string>{"first", "second"}));

  run(2, 1, nullptr);  // a restart repeats nothing
  EXPECT_EQ(notified_now().size(), 2u);

  ASSERT_TRUE(settings::SetDesktopNotifications(false).has_value());
  run(3, 1, [&](api::Dispatcher& d) { create(d, "while off", "2020-01-03T00:00:00Z"); });
  EXPECT_EQ(notified_now().size(), 2u);

  // Turned on again: what came due while off is not brought up, a new one is.
  ASSERT_TRUE(settings::SetDesktopNotifications(true).has_value());
  run(4, 1, [&](api::Dispatcher& d) { create(d, "after", "2020-01-04T00:00:00Z"); });
  EXPECT_EQ(notified_now(), (std::vector<std::string>{"first", "second", "after"}));
}

TEST_F(ApplicationTest, OpenableRootsFollowTheBackEnd) {
  auto app = CreateCapturing();
  ASSERT_TRUE(app.has_value()) << app.error().message();
  EXPECT_EQ((*app)->OpenableRoots(), (std::vector<std::string>{DataDir()}));
}

}  // namespace
}  // namespace lh::app
